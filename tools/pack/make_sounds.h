#ifndef TOOLS_PACK_MAKE_SOUNDS_H
#define TOOLS_PACK_MAKE_SOUNDS_H

#include <string>
#include <vector>

/// The rate a made sound is written at: the rate the game opens its device at, so that a
/// first play needs no conversion.
const int kMadeSoundRate = 44100;

/// What `MakeSound` did to a file of any format libsndfile reads.
struct MadeSound
{
    std::string error;            ///< why the file was left out; empty when it went in
    std::vector<float> samples;   ///< mono, at kMadeSoundRate
    double loudnessBefore = 0;    ///< LUFS of the part kept, as it was
    double loudnessAfter = 0;     ///< LUFS as written
    double truePeakAfter = 0;     ///< dBTP as written
    double leadTrimmed = 0;       ///< seconds of silence taken from the start
    double tailTrimmed = 0;       ///< seconds of silence taken from the end (of what was read)
    bool cut = false;             ///< longer than the length asked for: cut, with a fade
    bool limited = false;         ///< too peaky for the loudness: its peaks were limited
    int damagedSamples = 0;       ///< samples that were not numbers, played as silence

    double Seconds() const { return double(samples.size()) / kMadeSoundRate; }
};

/// Decodes `path` (opened as a regular file by the caller's checks), mixes it to mono,
/// trims its silence, cuts it to `maxSeconds` with a fade, resamples it to kMadeSoundRate
/// and sets it to `loudness` LUFS with true peaks at or under `truePeak` dBTP. Reads only
/// as much of the file as that needs.
MadeSound MakeSound(const std::string& path, double maxSeconds, double loudness, double truePeak);

/// Sets samples at kMadeSoundRate to `loudness` with true peaks at or under `truePeak`,
/// limiting the peaks where the gain alone would pass it; fills the "after" figures.
void SetLoudness(MadeSound& sound, double loudness, double truePeak);

/// Integrated loudness of mono samples at kMadeSoundRate as it is measured for a package:
/// a sound shorter than one 400 ms gating block is measured over one block.
double MadeLoudness(const std::vector<float>& samples);

#endif
