#ifndef SHAPING_MAKE_SOUNDS_H
#define SHAPING_MAKE_SOUNDS_H

#include <string>
#include <vector>

/// The rate a made sound is written at: the rate the game opens its device at, so that a
/// first play needs no conversion.
const int kMadeSoundRate = 44100;

/// The longest a card's sound may be made: tavrino-pack's --length goes up to it.
const double kLongestSoundSeconds = 60;

/// What `MakeSound` did to a sound file of any kind FFmpeg's libraries read.
struct MadeSound
{
    std::string error;            ///< why the file was left out; empty when it went in
    std::vector<float> samples;   ///< mono, at kMadeSoundRate
    double loudnessBefore = 0;    ///< LUFS of the part kept, as it was
    double loudnessAfter = 0;     ///< LUFS as written
    double truePeakAfter = 0;     ///< dBTP as written
    double sourceSeconds = 0;     ///< how long the source is (as far as it was listened to)
    double from = 0, to = 0;      ///< the stretch of the source taken, in seconds
    bool cut = false;             ///< something is heard after the stretch: it was cut off
    bool chosenLoudest = false;   ///< a later stretch, clearly louder than the start, was taken
    bool chosenByHand = false;    ///< the stretch starts where the person chose
    bool limited = false;         ///< too peaky for the loudness: its peaks were limited
    int damagedSamples = 0;       ///< samples that were not numbers, played as silence

    double Seconds() const { return double(samples.size()) / kMadeSoundRate; }
};

/// Decodes the file open at `fd` (the caller's), named `name`, mixes it to mono and
/// takes `maxSeconds` of it: from `startAt` seconds when that is 0 or more, else from where
/// its sound starts, or from its clearly loudest stretch when it is longer. A part not
/// chosen starts and ends in a pause near its ends, when there is one, and may go on to
/// LongestPart(maxSeconds) to finish a sentence. Trims silence,
/// fades its ends, resamples it to kMadeSoundRate and sets it to `loudness` LUFS with true
/// peaks at or under `truePeak` dBTP. Memory stays bounded however long the recording.
MadeSound MakeSound(int fd, const std::string& name, double maxSeconds, double loudness, double truePeak,
                    double startAt = -1);

/// How long an automatic part of a card of `maxSeconds` may grow to finish a sentence.
double LongestPart(double maxSeconds);

/// The outline of the recording open on `fd` (the caller's, named `name`) for drawing it:
/// the loudest sample of each of `points` equal stretches of its first 10 minutes, and its
/// length in seconds. Empty when it cannot be read.
std::vector<float> SoundOutline(int fd, const std::string& name, size_t points, double& seconds);

/// Sets samples at kMadeSoundRate to `loudness` with true peaks at or under `truePeak`,
/// limiting the peaks where the gain alone would pass it; fills the "after" figures.
void SetLoudness(MadeSound& sound, double loudness, double truePeak);

/// Integrated loudness of mono samples at kMadeSoundRate as it is measured for a package:
/// a sound shorter than one 400 ms gating block is measured over one block.
double MadeLoudness(const std::vector<float>& samples);

#endif
