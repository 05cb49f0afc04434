#ifndef PACKAGE_SOUND_MEASURE_H
#define PACKAGE_SOUND_MEASURE_H

#include <vector>

/// The loudness every element sound of a package is set to (integrated, LUFS), and the
/// highest true peak a made sound may have (dBTP): the default package's, so that cards
/// of a made package sound as loud as the game's own.
const double kPackageLoudness = -18.0;
const double kPackageTruePeak = -1.0;

/// What a player hears of a sound: loudness as EBU R128 measures it (ITU-R BS.1770-4,
/// K-weighted and gated, with libebur128), what a small speaker leaves of it, its peak
/// and the silence before it starts.
struct SoundFigures
{
    double loudness = 0;          ///< integrated loudness, LUFS; -inf for silence
    double smallSpeakerLoss = 0;  ///< LU lost through a 250 Hz high-pass (2nd-order Butterworth)
    double peak = 0;              ///< sample peak, dBFS
    double leadingSilence = 0;    ///< seconds before the sound starts (see SoundOnset)
    bool clips = false;           ///< a sample at full scale
};

/// Integrated loudness of interleaved samples in -1..1, in LUFS; -inf for silence, NaN
/// for a rate outside what a sound device plays.
double IntegratedLoudness(const std::vector<float>& samples, int channels, int rate);

/// The samples through a 250 Hz 2nd-order Butterworth high-pass: about what a laptop's
/// or a tablet's speakers give back.
std::vector<float> SmallSpeaker(const std::vector<float>& samples, int channels, int rate);

/// Seconds of interleaved samples before the sound starts: the first 5 ms block whose level
/// comes within 20 dB of the sound's `loudness` (LUFS) and above -50 dBFS, so that a hiss
/// or hum before the sound counts as silence, as it does for the loudness's own gate.
double SoundOnset(const std::vector<float>& samples, int channels, int rate, double loudness);

SoundFigures MeasureSound(const std::vector<float>& samples, int channels, int rate);

#endif
