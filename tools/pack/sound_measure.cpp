/*
 * Works out a sound's figures: its integrated loudness, how much of that a high-pass filter at 250
 * Hz takes away, its sample peak, clipping and the silence before it starts. MeasureSound calls
 * the other two functions. Samples are interleaved, so counts and positions are divided by the
 * channel count to give frames.
 */
#include "tools/pack/sound_measure.h"

#include "assets/asset_limits.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

double IntegratedLoudness(const std::vector<float>& samples, int channels, int rate)
{
    // libebur128 frees memory it does not own at rates of a few hertz: it never sees a
    // rate that no sound device plays.
    if (rate < kMinSoundRate || rate > kMaxSoundRate || channels <= 0 || channels > 64)
        return std::numeric_limits<double>::quiet_NaN();
    // Minus infinity means nothing to measure, where not-a-number above means a rate or channel
    // count out of range.
    if (samples.empty())
        return -std::numeric_limits<double>::infinity();
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I);
    if (!state)
        return -std::numeric_limits<double>::infinity();
    ebur128_add_frames_float(state, samples.data(), samples.size() / size_t(channels));
    double loudness = -std::numeric_limits<double>::infinity();
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

std::vector<float> SmallSpeaker(const std::vector<float>& samples, int channels, int rate)
{
    // Bilinear-transformed Butterworth, Q = 1/sqrt(2).
    const double k = std::tan(M_PI * 250.0 / rate), q = M_SQRT1_2;
    const double norm = 1 / (1 + k / q + k * k);
    // The three sum to zero, so a constant level is removed; at 44100 Hz k is about 0.018 and b0
    // about 0.975.
    const double b0 = norm, b1 = -2 * norm, b2 = norm;
    const double a1 = 2 * (k * k - 1) * norm, a2 = (1 - k / q + k * k) * norm;
    std::vector<float> out(samples.size());
    for (int c = 0; c < channels; ++c)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = size_t(c); i < samples.size(); i += size_t(channels))
        {
            const double x = samples[i];
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // Oldest first, or x1 and y1 would be lost before they are passed on.
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            out[i] = float(y);
        }
    }
    return out;
}

SoundFigures MeasureSound(const std::vector<float>& samples, int channels, int rate)
{
    SoundFigures figures;
    figures.loudness = IntegratedLoudness(samples, channels, rate);
    figures.smallSpeakerLoss = figures.loudness - IntegratedLoudness(SmallSpeaker(samples, channels, rate), channels, rate);
    float top = 0;
    // The size stands for not found: a sound that never passes the threshold counts as silent for
    // its whole length.
    size_t first = samples.size();
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const float magnitude = std::fabs(samples[i]);
        top = std::max(top, magnitude);
        if (first == samples.size() && magnitude > 0.00316f)  // -50 dBFS
            first = i;
    }
    figures.peak = top > 0 ? 20 * std::log10(top) : -std::numeric_limits<double>::infinity();
    figures.clips = top >= 0.999f;
    figures.leadingSilence = channels > 0 && rate > 0 ? double(first / size_t(channels)) / rate : 0;
    return figures;
}
