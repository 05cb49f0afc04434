#include "assets/audio_output.h"
#include "assets/wav_reader.h"
#include "tests/test_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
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
    const auto played = std::chrono::steady_clock::now();
    Wait(300);
    // However long the wait took on a busy machine: the second sound is held to it.
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - played).count();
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
    // The wait and the short sound when the second sound cuts the first (about 0.6 s);
    // 1.3 s if it waited for the first to end.
    EXPECT_GT(seconds, 0.45);
    if (waited < 0.9)
        EXPECT_LT(seconds, waited + 0.3 + 0.1) << "the second sound waited for the first";
    EXPECT_NEAR(Frequency(s, start + rate / 20, start + rate / 5, rate), 440, 30);
    EXPECT_NEAR(Frequency(s, end - rate / 5, end - rate / 20, rate), 880, 40);
    EXPECT_TRUE(Silent(s, before, s.size()));
    EXPECT_GT(s.size(), before + rate / 10);
}

namespace
{
// A WAV file of `frames` frames of a ramp, in any PCM or float layout.
std::string Wav(int format, int bits, int channels, int frames, int rate = 22050, int claimedData = -1)
{
    std::string data;
    for (int i = 0; i < frames * channels; ++i)
        for (int b = 0; b < bits / 8; ++b)
            data += char((i * 13 + b * 7) & 0x7f);
    return RawWav(format, bits, channels, rate, data, claimedData);
}

bool Plays(const std::string& bytes)
{
    return AudioOutput::Get().Play(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}
}

TEST(AudioTest, EveryCommonWavLayoutPlaysAndBrokenOnesAreRefusedQuietly)
{
    ASSERT_TRUE(AudioOutput::Get().IsAvailable());
    struct Case
    {
        const char* what;
        std::string bytes;
        bool plays;
    };
    const Case cases[] = {
        {"8-bit", Wav(1, 8, 1, 2000), true},
        {"16-bit", Wav(1, 16, 1, 2000), true},
        {"24-bit", Wav(1, 24, 2, 2000), true},
        {"float", Wav(3, 32, 1, 2000), true},
        {"6 channels", Wav(1, 16, 6, 2000), true},
        {"data size larger than the file", Wav(1, 16, 1, 2000, 22050, 0x7ffffff0), true},  // truncated to what is there
        {"data size zero", Wav(1, 16, 1, 2000, 22050, 0), false},
        {"rate zero", Wav(1, 16, 1, 2000, 0), false},
        {"no channels", Wav(1, 16, 0, 2000), false},
        {"header only", Wav(1, 16, 1, 2000).substr(0, 30), false},
        {"one byte", "R", false},
        {"text", "this is no wav", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plays(c.bytes), c.plays) << c.what;
    Plays("");  // stop whatever still plays
}

namespace
{
std::string FloatWav(const std::vector<float>& samples, int rate = 22050)
{
    std::string wav = Wav(3, 32, 1, int(samples.size()), rate);
    memcpy(&wav[44], samples.data(), samples.size() * sizeof(float));
    return wav;
}

std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The largest sample the game would hand the device, in 16-bit steps.
int LoudestPrepared(const std::string& wav)
{
    const std::vector<unsigned char> bytes = Bytes(wav);
    PreparedSound prepared;
    if (!AudioOutput::Get().Prepare(bytes, prepared))
        return -1;
    std::vector<unsigned char> room;
    size_t count = 0;
    const unsigned char* samples = prepared.DeviceBytes(room, count);
    int loudest = 0;
    for (size_t i = 0; i + 1 < count; i += 2)
        loudest = std::max(loudest, std::abs(int(int16_t(samples[i] | samples[i + 1] << 8))));
    return loudest;
}
}

TEST(AudioTest, DamagedSamplesAndUnplayableRatesNeverReachTheDevice)
{
    ASSERT_TRUE(AudioOutput::Get().IsAvailable());
    std::vector<float> tone(22050), nanTone(22050), nan(22050, std::nanf("")), huge(22050);
    for (size_t i = 0; i < tone.size(); ++i)
    {
        tone[i] = nanTone[i] = float(0.1 * std::sin(i * 0.1));
        huge[i] = i % 2 ? 1e30f : -1e30f;
    }
    for (size_t i = 0; i < nanTone.size(); i += 100)
        nanTone[i] = i % 200 ? std::numeric_limits<float>::infinity() : std::nanf("");
    struct Case
    {
        const char* what;
        std::string wav;
        int loudest;          // -1: nothing to play
        size_t damaged;       // samples the checker reports
        const char* refusal;  // why Examine refuses, or nullptr
    };
    const Case cases[] = {
        {"a quiet float tone", FloatWav(tone), 3300, 0, nullptr},
        {"NaN and infinity in every 100th sample: silence there, no spikes", FloatWav(nanTone), 3300, 221, nullptr},
        {"nothing but NaN: silence, not full-scale noise", FloatWav(nan), 0, 22050, nullptr},
        {"samples of 1e30: held at full scale", FloatWav(huge), 32767, 22050, nullptr},
        {"1 Hz", Wav(1, 16, 1, 3000, 1), -1, 0, "a sample rate of 1 Hz"},
        {"17 Hz", Wav(1, 16, 1, 100, 17), -1, 0, "a sample rate of 17 Hz"},
        {"400 kHz", Wav(1, 16, 1, 4000, 400000), -1, 0, "a sample rate of 400000 Hz"},
        {"longer than five minutes", Wav(1, 8, 1, 1000 * 301, 1000), -1, 0, "301 s long"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int loudest = LoudestPrepared(c.wav);
        if (c.loudest <= 0)
            EXPECT_EQ(loudest, c.loudest);
        else  // resampling rings a little around a silenced sample; a spike is full scale
            EXPECT_TRUE(loudest > c.loudest * 2 / 3 && loudest <= std::min(c.loudest * 3 / 2, 32768)) << loudest;
        WavFormat format;
        std::string why;
        EXPECT_EQ(WavReader::Examine(Bytes(c.wav), format, why), c.refusal == nullptr);
        EXPECT_EQ(format.damagedSamples, c.damaged);
        if (c.refusal)
        {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        }
    }

    // The stored width, not the one SDL widens it to.
    WavFormat format;
    std::string why;
    ASSERT_TRUE(WavReader::Examine(Bytes(Wav(1, 24, 2, 2000)), format, why));
    EXPECT_EQ(format.bits, 24);
}

TEST(AudioTest, SixteenBitMonoAtTheDeviceRateReachesTheDeviceSampleForSample)
{
    // The kind of sound the game's packages hold: kept as it is, with no copy, and both
    // channels carry it unchanged, after a longer sound too.
    ASSERT_TRUE(AudioOutput::Get().IsAvailable());
    const std::vector<int16_t> mono = {0, 1, -1, 12345, -12345, 32767, -32768, 7};
    std::string data(mono.size() * sizeof(int16_t), '\0');
    memcpy(&data[0], mono.data(), data.size());
    const std::vector<unsigned char> wav = Bytes(RawWav(1, 16, 1, 44100, data));
    PreparedSound prepared;
    ASSERT_TRUE(AudioOutput::Get().Prepare(wav, prepared));
    EXPECT_TRUE(prepared.converted.empty());
    EXPECT_TRUE(prepared.mono >= wav.data() && prepared.mono + prepared.monoBytes <= wav.data() + wav.size());
    std::vector<unsigned char> room(1000, 0x55);
    size_t bytes = 0;
    const unsigned char* samples = prepared.DeviceBytes(room, bytes);
    ASSERT_EQ(bytes, mono.size() * 2 * sizeof(int16_t));
    std::vector<int16_t> stereo(mono.size() * 2);
    memcpy(stereo.data(), samples, bytes);
    for (size_t i = 0; i < mono.size(); ++i)
        EXPECT_TRUE(stereo[2 * i] == mono[i] && stereo[2 * i + 1] == mono[i]) << i;

    // A data chunk that claims more than the file holds: no more than the file holds.
    const std::vector<unsigned char> claims = Bytes(RawWav(1, 16, 1, 44100, data, 4000));
    if (AudioOutput::Get().Prepare(claims, prepared))
    {
        prepared.DeviceBytes(room, bytes);
        EXPECT_LE(bytes, data.size() * 2);
    }

    // Any other layout is converted for the device, mono kept mono at half the memory.
    ASSERT_TRUE(AudioOutput::Get().Prepare(Bytes(RawWav(1, 16, 2, 44100, data)), prepared));
    EXPECT_EQ(prepared.mono, nullptr);
    EXPECT_FALSE(prepared.convertedMono);
    EXPECT_EQ(prepared.converted.size(), data.size());
    const std::string slow(4000 * sizeof(int16_t), '\x10');
    ASSERT_TRUE(AudioOutput::Get().Prepare(Bytes(RawWav(1, 16, 1, 22050, slow)), prepared));
    EXPECT_TRUE(prepared.convertedMono);
    EXPECT_NEAR(double(prepared.converted.size()), 2.0 * slow.size(), 16);
    prepared.DeviceBytes(room, bytes);
    EXPECT_EQ(bytes, 2 * prepared.converted.size());
}
