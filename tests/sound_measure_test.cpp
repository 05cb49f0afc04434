// The loudness measure against the published reference figures.
#include "package/sound_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Stereo sine segments: (seconds, dBFS in both channels) at 1 kHz, 48 kHz.
std::vector<float> Segments(const std::vector<std::pair<double, double>>& parts, double frequency = 1000)
{
    const int rate = 48000;
    std::vector<float> samples;
    size_t n = 0;
    for (const auto& [seconds, level] : parts)
    {
        const double amplitude = std::pow(10.0, level / 20);
        for (int i = 0; i < int(seconds * rate); ++i, ++n)
        {
            const float v = float(amplitude * std::sin(2 * M_PI * frequency * double(n) / rate));
            samples.push_back(v);
            samples.push_back(v);
        }
    }
    return samples;
}
}

TEST(SoundMeasureTest, LoudnessMatchesTheReferenceFigures)
{
    // ITU-R BS.1770: a 997 Hz sine at 0 dBFS in one channel reads -3.01 LKFS.
    std::vector<float> mono;
    for (int i = 0; i < 48000 * 5; ++i)
        mono.push_back(float(std::sin(2 * M_PI * 997 * i / 48000.0)));
    EXPECT_NEAR(IntegratedLoudness(mono, 1, 48000), -3.01, 0.1);
    // EBU Tech 3341, cases 1 to 4: steady tones and the gates.
    EXPECT_NEAR(IntegratedLoudness(Segments({{20, -23}}), 2, 48000), -23.0, 0.1);
    EXPECT_NEAR(IntegratedLoudness(Segments({{20, -33}}), 2, 48000), -33.0, 0.1);
    EXPECT_NEAR(IntegratedLoudness(Segments({{10, -36}, {60, -23}, {10, -36}}), 2, 48000), -23.0, 0.1);
    EXPECT_NEAR(IntegratedLoudness(Segments({{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}), 2, 48000),
                -23.0, 0.1);
}

TEST(SoundMeasureTest, SmallSpeakersLoseTheLowEndAndLeadingSilenceIsTimed)
{
    const auto tone = [](double frequency, double lead) {
        std::vector<float> s(size_t(lead * 22050), 0.0f);
        for (int i = 0; i < 22050; ++i)
            s.push_back(float(0.5 * std::sin(2 * M_PI * frequency * i / 22050.0)));
        return s;
    };
    EXPECT_LT(MeasureSound(tone(1000, 0), 1, 22050).smallSpeakerLoss, 0.5);
    EXPECT_GT(MeasureSound(tone(90, 0), 1, 22050).smallSpeakerLoss, 10);
    const SoundFigures late = MeasureSound(tone(440, 0.2), 1, 22050);
    EXPECT_NEAR(late.leadingSilence, 0.2, 0.002);
    EXPECT_NEAR(late.peak, 20 * std::log10(0.5), 0.01);
    EXPECT_FALSE(late.clips);
}

TEST(SoundMeasureTest, RatesNoDevicePlaysAreNotMeasured)
{
    // libebur128 frees memory it does not own at 16 and 17 Hz; such rates never reach it.
    for (const int rate : {1, 16, 17, 999, 400000})
    {
        const std::vector<float> ramp(200, 0.5f);
        EXPECT_TRUE(std::isnan(IntegratedLoudness(ramp, 1, rate))) << rate;
        EXPECT_TRUE(std::isnan(MeasureSound(ramp, 1, rate).loudness)) << rate;
    }
}
