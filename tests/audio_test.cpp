#include "assets/audio_output.h"
#include "tests/test_package.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// The disk driver's capture: 16-bit stereo frames at the device's rate.
std::vector<int16_t> Capture()
{
    std::vector<int16_t> samples;
    FILE* file = fopen(getenv("SDL_DISKAUDIOFILE"), "rb");
    if (!file)
        return samples;
    int16_t frame[2];
    while (fread(frame, sizeof frame, 1, file) == 1)
        samples.push_back(frame[0]);  // left channel
    fclose(file);
    return samples;
}

void Wait(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Frequency from the zero crossings of a stretch of samples.
double Frequency(const std::vector<int16_t>& s, size_t from, size_t to, int rate)
{
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    return crossings * rate / 2.0 / double(to - from);
}

bool Silent(const std::vector<int16_t>& s, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < s.size(); ++i)
        if (std::abs(s[i]) > 100)
            return false;
    return true;
}
}

TEST(AudioTest, NewSoundCutsOffTheOneStillPlayingAndUnplayableDataPlaysNothing)
{
    AudioOutput& audio = AudioOutput::Get();
    ASSERT_TRUE(audio.IsAvailable());
    EXPECT_LE(audio.GetBufferFrames(), 512);
    const int rate = 44100;

    const std::string long440 = ToneWav(440, 1.0), short880 = ToneWav(880, 0.3);
    audio.Play(std::vector<unsigned char>(long440.begin(), long440.end()));
    Wait(300);
    audio.Play(std::vector<unsigned char>(short880.begin(), short880.end()));
    Wait(700);
    const size_t before = Capture().size();
    const std::string junk = "RIFF this is not a wave at all";
    audio.Play(std::vector<unsigned char>(junk.begin(), junk.end()));
    Wait(400);

    const std::vector<int16_t> s = Capture();
    size_t start = 0;
    while (start < s.size() && std::abs(s[start]) <= 100)
        ++start;
    size_t end = start;
    while (end < s.size() && !Silent(s, end, end + 200))
        end += 200;
    ASSERT_LT(start, s.size());
    const double seconds = double(end - start) / rate;
    EXPECT_GT(seconds, 0.45);  // the first sound alone would last a second
    EXPECT_LT(seconds, 0.8);
    EXPECT_NEAR(Frequency(s, start + rate / 20, start + rate / 5, rate), 440, 30);
    EXPECT_NEAR(Frequency(s, end - rate / 5, end - rate / 20, rate), 880, 40);
    EXPECT_TRUE(Silent(s, before, s.size()));
    EXPECT_GT(s.size(), before + rate / 10);
}
