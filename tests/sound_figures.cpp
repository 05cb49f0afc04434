/*
 * Reduces WAV bytes to figures that tests can compare. Decoded samples go down one of two paths: a
 * click counter that high-pass filters them in time, or an envelope that runs windowed frames
 * through an FFT into mel bands, and two such envelopes then give one mean difference. Nothing is
 * kept between calls, so the rate set by decoding has to travel with the samples: filter, block
 * length and band limits all derive from it.
 */
#include "tests/sound_figures.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
// A block's share above 4 kHz this many times the share around it is a click. Measured:
// the earlier default package's laser, bubbles, phone, coin, rain, owl and horn reach
// 2.3 to 12.7; clean sounds stay under 2.
const double kClickRatio = 2.2;
// The in-place FFT needs a power of two for kFrame. An envelope holds kFrames * kBands = 1280
// values whatever the sound's length.
const int kFrame = 512, kHop = 256, kBands = 32, kFrames = 40;

void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Bit-reversal order: j counts with its carry running from the top bit down, so for n = 8, i =
    // 1 pairs with j = 4 and i = 3 with j = 6. Swapping only when i < j keeps a pair from being
    // swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(length));
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> wn(1);
            for (size_t k = 0; k < length / 2; ++k, wn *= w)
            {
                const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * wn;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
        }
    }
}

double Mel(double hz)
{
    return 2595 * std::log10(1 + hz / 700);
}
}

std::vector<float> MonoSamples(const std::string& wav, int& rate)
{
    // The writer's layout: a 44-byte header, then 16-bit mono samples.
    std::vector<float> samples;
    // The size test must come first, since compare throws when its start lies past the end. On
    // failure rate keeps its old value.
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(36, 4, "data") != 0)
        return samples;
    // Little-endian; without the uint8_t casts a byte of 0x80 or more could sign-extend and spoil
    // the higher bits.
    rate = int(uint8_t(wav[24]) | uint8_t(wav[25]) << 8 | uint8_t(wav[26]) << 16 | uint8_t(wav[27]) << 24);
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        samples.push_back(float(int16_t(uint16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8))) / 32768.0f);
    return samples;
}

int CountClicks(const std::vector<float>& samples, int rate)
{
    // 2nd-order Butterworth high-pass at 4 kHz.
    const double k = std::tan(M_PI * 4000.0 / rate), q = M_SQRT1_2, norm = 1 / (1 + k / q + k * k);
    const double a1 = 2 * (k * k - 1) * norm, a2 = (1 - k / q + k * k) * norm;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // 2.5 ms of samples: 55 at 22050 Hz. A last, incomplete block is never judged.
    const size_t block = size_t(rate / 400);
    std::vector<double> high, whole;
    double h = 0, w = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double x = samples[i], y = norm * (x - 2 * x1 + x2) - a1 * y1 - a2 * y2;
        // The older value moves first; the other way round both delays would hold the same sample.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        h = std::max(h, std::fabs(y));
        w = std::max(w, std::fabs(x));
        if ((i + 1) % block == 0)
            high.push_back(h), whole.push_back(w), h = w = 0;
    }
    // The share of a block's level above 4 kHz: a step shows as a share far above the
    // sound's own around it.
    const auto median = [](std::vector<double> v) {
        // Works on a copy because nth_element reorders, while share must stay in time order. An
        // even count gives the upper middle value.
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    // -1 marks blocks too quiet for a meaningful ratio, so they count in no median.
    std::vector<double> share(high.size(), -1), all;
    for (size_t b = 0; b < high.size(); ++b)
        if (whole[b] > 0.01)
            all.push_back(share[b] = high[b] / whole[b]);
    if (all.empty())
        return 0;
    const double overall = median(all);
    int clicks = 0;
    const size_t around = 20;  // 50 ms each side
    for (size_t b = 0; b < high.size(); ++b)
    {
        if (high[b] < 0.01)
            continue;
        std::vector<double> others;
        // The block and its direct neighbours are left out, as a step's filtered tail can spill
        // over: block 30 is compared with 10 to 28 and 32 to 50.
        for (size_t o = b >= around ? b - around : 0; o < std::min(high.size(), b + around + 1); ++o)
            if ((o + 1 < b || o > b + 1) && share[o] >= 0)
                others.push_back(share[o]);
        const double typical = others.size() >= 4 ? median(others) : overall;
        const double mine = high[b] / std::max(whole[b], 0.01);
        // With a typical share of 0.1 a block needs more than 0.22. The 0.05 minimum keeps sounds
        // with almost nothing above 4 kHz from counting tiny changes.
        clicks += mine > kClickRatio * typical && mine > 0.05;
    }
    return clicks;
}

std::vector<double> MelEnvelope(const std::vector<float>& samples, int rate)
{
    std::vector<std::vector<double>> frames;
    for (size_t start = 0; start + kFrame <= samples.size(); start += kHop)
    {
        // The Hann window fades both frame ends, otherwise the cut edges would smear energy over
        // all bands.
        std::vector<std::complex<double>> a(kFrame);
        for (int i = 0; i < kFrame; ++i)
            a[size_t(i)] = samples[start + size_t(i)] * (0.5 - 0.5 * std::cos(2 * M_PI * i / kFrame));
        Fft(a);
        // The tiny start value keeps log10 finite: an empty band reads -100 dB, later raised to
        // -60.
        std::vector<double> bands(kBands, 1e-10);
        const double top = Mel(rate / 2.0);
        for (int bin = 1; bin < kFrame / 2; ++bin)
        {
            const int band = std::min(kBands - 1, int(Mel(double(bin) * rate / kFrame) / top * kBands));
            bands[size_t(band)] += std::norm(a[size_t(bin)]);
        }
        for (double& b : bands)
            b = 10 * std::log10(b);
        frames.push_back(bands);
    }
    std::vector<double> envelope;
    for (int f = 0; f < kFrames; ++f)
    {
        // Picks frames by proportion: of 80 frames every second one is used, of 20 each one twice.
        const std::vector<double>& frame = frames[std::min(frames.size() - 1, size_t(f) * frames.size() / kFrames)];
        for (double b : frame)
            envelope.push_back(std::max(b, -60.0));  // below that, silence is silence
    }
    return envelope;
}

double EnvelopeDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::fabs(a[i] - b[i]);
    return a.empty() ? 0 : sum / double(a.size());
}
