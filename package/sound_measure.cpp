/*
 * Measures interleaved float samples: their loudness, what a high-pass takes from it, their peak
 * and where the sound starts. MeasureSound takes the loudness first, because both the
 * small-speaker loss and the onset are worked out from it. No state is kept between calls.
 */
#include "package/sound_measure.h"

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
    if (samples.empty())
        return -std::numeric_limits<double>::infinity();
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I);
    if (!state)
        return -std::numeric_limits<double>::infinity();
    // libebur128 counts frames, not samples; the division drops an incomplete last frame.
    ebur128_add_frames_float(state, samples.data(), samples.size() / size_t(channels));
    // Stays at minus infinity if the library sets no value.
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
    // These sum to zero, so a constant offset in the samples fades out of the result.
    const double b0 = norm, b1 = -2 * norm, b2 = norm;
    const double a1 = 2 * (k * k - 1) * norm, a2 = (1 - k / q + k * k) * norm;
    std::vector<float> out(samples.size());
    for (int c = 0; c < channels; ++c)
    {
        // Each channel starts with its own empty history, or one channel would leak into the next.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = size_t(c); i < samples.size(); i += size_t(channels))
        {
            const double x = samples[i];
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            out[i] = float(y);
        }
    }
    return out;
}

double SoundOnset(const std::vector<float>& samples, int channels, int rate, double loudness)
{
    if (channels <= 0 || rate <= 0 || samples.empty())
        return 0;
    // A loudness of -18 gives a floor of -38; one of -40 would give -60 and is held at -50.
    const double floor = std::isfinite(loudness) ? std::max(-50.0, loudness - 20) : -50.0;
    // Whole frames: 48,000 Hz stereo gives 240 frames, 480 samples. The minimum of 1 keeps the
    // loop moving at rates below 200.
    const size_t block = std::max<size_t>(1, size_t(rate) / 200) * size_t(channels);
    for (size_t at = 0; at < samples.size(); at += block)
    {
        double sum = 0;
        const size_t end = std::min(samples.size(), at + block);
        for (size_t i = at; i < end; ++i)
            sum += double(samples[i]) * samples[i];
        // The tiny lower bound keeps the logarithm finite for a silent block, at -200 dB.
        const double level = 10 * std::log10(std::max(sum / double(end - at), 1e-20));
        if (level >= floor)
        {
            // Within the block, from its first sample at that level.
            const float least = float(std::pow(10.0, floor / 20));
            size_t first = at;
            // The block's mean reached the floor, so some sample should too; stopping at the last
            // one covers rounding.
            while (first + 1 < end && std::fabs(samples[first]) < least)
                ++first;
            return double(first / size_t(channels)) / rate;
        }
    }
    // No block reached the floor, so the whole length counts as silence.
    return double(samples.size() / size_t(channels)) / rate;
}

SoundFigures MeasureSound(const std::vector<float>& samples, int channels, int rate)
{
    SoundFigures figures;
    figures.loudness = IntegratedLoudness(samples, channels, rate);
    // When both values are minus infinity, the difference is NaN.
    figures.smallSpeakerLoss = figures.loudness - IntegratedLoudness(SmallSpeaker(samples, channels, rate), channels, rate);
    float top = 0;
    for (const float sample : samples)
        top = std::max(top, std::fabs(sample));
    figures.peak = top > 0 ? 20 * std::log10(top) : -std::numeric_limits<double>::infinity();
    figures.clips = top >= 0.999f;
    figures.leadingSilence = SoundOnset(samples, channels, rate, figures.loudness);
    return figures;
}
