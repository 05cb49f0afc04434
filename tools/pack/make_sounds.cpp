#include "tools/pack/make_sounds.h"

#include "tools/pack/sound_measure.h"

#include <ebur128.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace
{
const float kSilence = 0.00316f;       // -50 dBFS: below it a sound has not started or has ended
const double kMaxLeadSeconds = 30;     // silence read before a sound that starts late is given up on
const double kPreRollSeconds = 0.005;  // kept before the first sound, so its attack is whole
const double kTailSeconds = 0.05;      // kept after the last sound, for its ring
const double kCutFadeSeconds = 0.1;    // the fade where a long sound is cut
const double kEdgeFadeSeconds = 0.002;

std::string Plural(int n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

double TruePeak(const std::vector<float>& samples)
{
    ebur128_state* state = ebur128_init(1, kMadeSoundRate, EBUR128_MODE_TRUE_PEAK);
    if (!state)
        return 0;
    ebur128_add_frames_float(state, samples.data(), samples.size());
    double peak = 0;
    ebur128_true_peak(state, 0, &peak);
    ebur128_destroy(&state);
    return peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

void FadeIn(std::vector<float>& s, size_t length)
{
    length = std::min(length, s.size());
    for (size_t i = 0; i < length; ++i)
        s[i] *= float(0.5 - 0.5 * std::cos(M_PI * double(i) / double(length)));
}

void FadeOut(std::vector<float>& s, size_t length)
{
    length = std::min(length, s.size());
    for (size_t i = 0; i < length; ++i)
        s[s.size() - 1 - i] *= float(0.5 - 0.5 * std::cos(M_PI * double(i) / double(length)));
}

// A look-ahead peak limiter: the gain comes down over `attack` before a peak, so that no
// sample passes `ceiling`, and goes back up over about `release`.
std::vector<float> Limit(const std::vector<float>& in, float ceiling)
{
    const size_t n = in.size();
    const size_t attack = size_t(0.002 * kMadeSoundRate);
    const double release = std::exp(-1.0 / (0.08 * kMadeSoundRate));
    std::vector<float> need(n), ahead(n);
    for (size_t i = 0; i < n; ++i)
    {
        const float magnitude = std::fabs(in[i]);
        need[i] = magnitude > ceiling ? ceiling / magnitude : 1.0f;
    }
    // The least gain needed over the next `attack` samples, then averaged over the last
    // `attack`: at a peak every term of the average is at most the gain the peak needs.
    for (size_t i = 0; i < n; ++i)
    {
        float least = 1;
        for (size_t j = i; j < std::min(n, i + attack + 1); ++j)
            least = std::min(least, need[j]);
        ahead[i] = least;
    }
    std::vector<float> out(n);
    double sum = 0, gain = 1;
    for (size_t i = 0; i < n; ++i)
    {
        sum += ahead[i];
        if (i > attack)
            sum -= ahead[i - attack - 1];
        const double smooth = sum / double(std::min(i + 1, attack + 1));
        gain = std::min(smooth, 1 - (1 - gain) * release);
        out[i] = float(in[i] * gain);
    }
    return out;
}

std::vector<float> Resample(const std::vector<float>& in, int rate)
{
    if (rate == kMadeSoundRate || in.empty())
        return in;
    std::vector<float> out(size_t(std::ceil(double(in.size()) * kMadeSoundRate / rate)) + 16);
    size_t done = 0;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    if (soxr_oneshot(rate, kMadeSoundRate, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, nullptr,
                     &quality, nullptr))
        return {};
    out.resize(done);
    return out;
}
}

double MadeLoudness(const std::vector<float>& samples)
{
    // A sound shorter than a gating block is measured over one, silence after it.
    std::vector<float> block;
    const std::vector<float>* measured = &samples;
    const size_t least = size_t(0.4 * kMadeSoundRate);
    if (samples.size() < least)
    {
        block = samples;
        block.resize(least, 0.0f);
        measured = &block;
    }
    ebur128_state* state = ebur128_init(1, kMadeSoundRate, EBUR128_MODE_I);
    if (!state)
        return -std::numeric_limits<double>::infinity();
    ebur128_add_frames_float(state, measured->data(), measured->size());
    double loudness = -std::numeric_limits<double>::infinity();
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

void SetLoudness(MadeSound& sound, double loudness, double truePeak)
{
    const std::vector<float> source = sound.samples;
    const double before = MadeLoudness(source);
    double gainDb = loudness - before;
    // Quantising to 16 bits and the limiter's own overshoot move a true peak a little.
    double ceilingDb = truePeak - 0.3;
    for (int round = 0; round < 12; ++round)
    {
        const float gain = float(std::pow(10.0, gainDb / 20));
        std::vector<float> out(source.size());
        for (size_t i = 0; i < source.size(); ++i)
            out[i] = source[i] * gain;
        const bool limit = TruePeak(out) > truePeak - 0.2;
        if (limit)
            out = Limit(out, float(std::pow(10.0, ceilingDb / 20)));
        // As written: 16-bit samples.
        for (float& v : out)
            v = float(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)) / 32767.0f;
        const double reached = MadeLoudness(out), peak = TruePeak(out);
        sound.samples = out;
        sound.limited = limit;
        sound.loudnessAfter = reached;
        sound.truePeakAfter = peak;
        const bool loudEnough = std::fabs(reached - loudness) < 0.1;
        if (peak > truePeak)
            ceilingDb -= peak - truePeak + 0.1;
        else if (loudEnough)
            return;
        if (!loudEnough)
            gainDb += loudness - reached;
    }
}

MadeSound MakeSound(const std::string& path, double maxSeconds, double loudness, double truePeak)
{
    MadeSound made;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        made.error = "cannot be read";
        return made;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file)
    {
        made.error = std::string("is not a sound this tool reads (") + sf_strerror(nullptr) + ")";
        return made;
    }
    if (info.channels < 1 || info.channels > 64 || info.samplerate < 1000 || info.samplerate > 384000)
    {
        sf_close(file);
        made.error = "has " + Plural(info.channels, "channel") + " at " + std::to_string(info.samplerate) +
                     " Hz: sounds of 1 to 64 channels at 1 to 384 kHz are made";
        return made;
    }

    // Mono, read a block at a time until the sound has started and `maxSeconds` of it
    // (and a little more, to tell whether it goes on) is in hand.
    const int channels = info.channels, rate = info.samplerate;
    const size_t leadLimit = size_t(kMaxLeadSeconds * rate), wanted = size_t((maxSeconds + 0.5) * rate);
    std::vector<float> block(size_t(4096) * size_t(channels)), mono;
    size_t start = std::string::npos;
    while (start == std::string::npos ? mono.size() < leadLimit : mono.size() < start + wanted)
    {
        const sf_count_t frames = sf_readf_float(file, block.data(), 4096);
        if (frames <= 0)
            break;
        for (sf_count_t f = 0; f < frames; ++f)
        {
            double sum = 0;
            for (int c = 0; c < channels; ++c)
            {
                float v = block[size_t(f) * size_t(channels) + size_t(c)];
                if (!std::isfinite(v))
                {
                    v = 0;
                    ++made.damagedSamples;
                }
                sum += std::clamp(v, -16.0f, 16.0f);
            }
            const float v = float(sum / channels);
            if (start == std::string::npos && std::fabs(v) > kSilence)
                start = mono.size();
            mono.push_back(v);
        }
    }
    sf_close(file);
    if (mono.empty())
    {
        made.error = "holds no samples";
        return made;
    }
    if (start == std::string::npos && size_t(made.damagedSamples) >= mono.size() * size_t(channels))
    {
        made.error = "is damaged: its samples are not numbers";
        return made;
    }
    if (start == std::string::npos)
    {
        made.error = mono.size() >= leadLimit ? "is silent for its first 30 s (nothing above -50 dBFS)"
                                              : "is silent (nothing above -50 dBFS)";
        return made;
    }

    // A hiss or hum before the sound is silence too, measured as the checker measures it.
    const std::vector<float> heard(mono.begin() + long(start), mono.end());
    start += size_t(SoundOnset(heard, 1, rate, IntegratedLoudness(heard, 1, rate)) * rate);
    const size_t preRoll = std::min(start, size_t(kPreRollSeconds * rate));
    const size_t first = start - preRoll;
    made.leadTrimmed = double(first) / rate;
    const size_t keep = size_t(maxSeconds * rate);
    size_t end = mono.size();
    if (end - first > keep)
    {
        // Only a cut when something is heard after the cut.
        for (size_t i = first + keep; i < end; ++i)
            if (std::fabs(mono[i]) > kSilence)
            {
                made.cut = true;
                break;
            }
        end = first + keep;
    }
    size_t last = end;
    while (last > first && std::fabs(mono[last - 1]) <= kSilence)
        --last;
    const size_t tailEnd = std::min(end, last + size_t(kTailSeconds * rate));
    if (!made.cut)
        made.tailTrimmed = double(end - tailEnd) / rate;
    std::vector<float> kept(mono.begin() + long(first), mono.begin() + long(made.cut ? end : tailEnd));
    mono.clear();
    mono.shrink_to_fit();
    FadeIn(kept, preRoll);
    FadeOut(kept, made.cut ? size_t(kCutFadeSeconds * rate) : size_t(kEdgeFadeSeconds * rate));

    made.samples = Resample(kept, rate);
    if (made.samples.empty())
    {
        made.error = "could not be resampled";
        return made;
    }
    made.loudnessBefore = MadeLoudness(made.samples);
    if (!std::isfinite(made.loudnessBefore) || made.loudnessBefore < -70)
    {
        made.error = "is too quiet to hear (below -70 LUFS)";
        return made;
    }
    SetLoudness(made, loudness, truePeak);
    return made;
}
