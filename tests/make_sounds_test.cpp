// A card's sound cut from a recording made by the test: where its part starts and ends.
#include "shaping/make_sounds.h"
#include "package/package_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace
{
// A soft 300 Hz tone of `seconds`, with a loud burst of noise of `length` at `at`, as a WAV
// file of its own; removed with the object.
struct KnockRecording
{
    std::string path;

    KnockRecording(double seconds, double at, double length)
    {
        const int rate = 44100;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
        std::vector<float> samples(size_t(seconds * rate));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.02 * std::sin(2 * M_PI * 300 * double(i) / rate));
        for (size_t i = size_t(at * rate); i < size_t((at + length) * rate); ++i)
            samples[i] = noise(random);
        char pattern[] = "/tmp/tavrino-knock-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        path = pattern;
        std::ofstream(path, std::ios::binary) << PackageWriter::EncodeWav(samples, rate);
    }
    ~KnockRecording() { remove(path.c_str()); }
};

struct ShortSound
{
    double seconds, at, length;  ///< the recording, and where its loud sound lies in it
    double keep;                 ///< the card's length
};
}

TEST(MakeSoundsTest, AShortLoudSoundIsInThePartAndItsStart)
{
    const ShortSound cases[] = {
        {14, 8.00, 0.06, 3.0},   // a knock in a soft tone
        {14, 2.07, 0.03, 0.5},   // a click, on short cards
        {14, 5.00, 0.12, 1.0},   // a bark
        {30, 20.00, 0.05, 0.1},  // the shortest card
    };
    for (const ShortSound& c : cases)
    {
        SCOPED_TRACE("a " + std::to_string(c.length) + " s sound at " + std::to_string(c.at) + " s, cards of " +
                     std::to_string(c.keep) + " s");
        const KnockRecording recording(c.seconds, c.at, c.length);
        const int fd = open(recording.path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const MadeSound made = MakeSound(fd, recording.path, c.keep, -18, -1);
        close(fd);
        ASSERT_EQ(made.error, "");
        EXPECT_TRUE(made.chosenLoudest);
        // It starts just before the sound, and the sound is in it whole when it fits.
        EXPECT_GE(made.from, c.at - 0.015);
        EXPECT_LE(made.from, c.at);
        EXPECT_GE(made.to, std::min(c.at + c.length, made.from + c.keep - 1e-6));
        // The loud sound sets the card's loudness: the soft tone is not raised to it.
        EXPECT_LT(made.loudnessAfter - made.loudnessBefore, 6);
    }
}

namespace
{
// A word: a voice of 150 Hz and its overtones for `seconds`, at `level`, after `gap`
// seconds of near silence; its ends rise and fall over 20 ms and it swells like syllables.
struct Word
{
    double gap, seconds, level;
    double rise = 1;  ///< the share of its level it starts at, rising to the whole
};

// Speech made by the test, where each word starts and ends known to the sample.
struct SpeechRecording
{
    std::string path;
    std::vector<std::pair<double, double>> words;  ///< where each word is, in seconds

    SpeechRecording(const std::vector<Word>& said, double after)
    {
        const int rate = 44100;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> hiss(-0.0005f, 0.0005f);
        std::vector<float> samples;
        for (const Word& w : said)
        {
            samples.resize(samples.size() + size_t(w.gap * rate));
            const size_t begin = samples.size(), length = size_t(w.seconds * rate), ramp = size_t(0.02 * rate);
            words.emplace_back(double(begin) / rate, double(begin + length) / rate);
            for (size_t i = 0; i < length; ++i)
            {
                const double t = double(i) / rate;
                double voice = 0;
                for (int k = 1; k <= 10; ++k)
                    voice += std::sin(2 * M_PI * 150 * k * t) / k;
                const double edge = std::min({1.0, double(i) / ramp, double(length - i) / ramp});
                const double swell = (0.75 + 0.25 * std::cos(2 * M_PI * 4 * t)) * (w.rise + (1 - w.rise) * double(i) / length);
                samples.push_back(float(w.level * 0.5 * voice * edge * swell));
            }
        }
        samples.resize(samples.size() + size_t(after * rate));
        for (float& v : samples)
            v += hiss(random);
        char pattern[] = "/tmp/tavrino-speech-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        path = pattern;
        std::ofstream(path, std::ios::binary) << PackageWriter::EncodeWav(samples, rate);
    }
    ~SpeechRecording() { remove(path.c_str()); }
};

struct SpeechCase
{
    const char* what;
    std::vector<Word> said;
    double keep;                 ///< the card's length
    double holdFrom, holdTo;     ///< what the part must hold whole, in seconds
};
}

TEST(MakeSoundsTest, AnAutomaticPartNeitherStartsNorEndsInsideAWord)
{
    const SpeechCase cases[] = {
        {"a soft sentence, then a louder one that goes on past the card",
         {{1.0, 0.30, 0.10}, {0.10, 0.25, 0.12}, {0.10, 0.25, 0.12}, {0.10, 0.90, 0.60, 0.1},
          {0.50, 0.30, 0.30}, {0.12, 0.35, 0.30}, {0.12, 0.40, 0.30}, {0.12, 0.40, 0.30}, {0.12, 0.50, 0.30},
          {0.12, 0.40, 0.30}, {0.12, 0.40, 0.30}},
         3.0, 1e9, -1},
        {"a laugh after silence, then a loud sentence",
         {{2.0, 0.12, 0.15}, {0.06, 0.12, 0.10}, {0.06, 0.12, 0.20}, {0.06, 0.12, 0.30}, {0.06, 0.12, 0.30},
          {0.40, 0.40, 0.70}, {0.10, 0.30, 0.70}, {0.10, 0.45, 0.70}},
         3.0, 2.001, 3.5},
        {"a doorbell, then a sentence that ends just after the card",
         {{0.2, 0.45, 0.60}, {0.05, 0.60, 0.50}, {0.45, 0.40, 0.30}, {0.10, 0.30, 0.30}, {0.10, 0.65, 0.30}},
         3.0, 0.2, 3.3},
        {"a sentence longer than the card",
         {{0.5, 0.40, 0.30}, {0.10, 0.30, 0.30}, {0.10, 0.50, 0.30}, {0.10, 0.40, 0.30}, {0.10, 0.35, 0.30},
          {0.10, 0.40, 0.30}, {0.10, 0.45, 0.30}, {0.10, 0.40, 0.30}, {1.00, 0.40, 0.10}},
         3.0, 0.5, 4.4},
    };
    for (const SpeechCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const SpeechRecording recording(c.said, 1.0);
        const int fd = open(recording.path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const MadeSound made = MakeSound(fd, recording.path, c.keep, -18, -1);
        close(fd);
        ASSERT_EQ(made.error, "");
        for (const auto& [begin, end] : recording.words)
        {
            SCOPED_TRACE("the part " + std::to_string(made.from) + " to " + std::to_string(made.to) +
                         " s, a word " + std::to_string(begin) + " to " + std::to_string(end) + " s");
            EXPECT_FALSE(made.from > begin + 0.001 && made.from < end - 0.001);
            EXPECT_FALSE(made.to > begin + 0.001 && made.to < end - 0.001);
        }
        EXPECT_LE(made.from, c.holdFrom);
        EXPECT_GE(made.to, c.holdTo);
        EXPECT_LE(made.Seconds(), c.keep + 2.0 + 1e-6);
    }
}

TEST(MakeSoundsTest, SpeechWithNoPauseWithinReachIsCutToTheLengthWithAFade)
{
    // Words that run into each other for 9 s: no pause anywhere to end in.
    std::vector<Word> said = {{1.0, 9.0, 0.3}};
    const SpeechRecording recording(said, 1.0);
    const int fd = open(recording.path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const MadeSound made = MakeSound(fd, recording.path, 3.0, -18, -1);
    close(fd);
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.cut);
    EXPECT_NEAR(made.to - made.from, 3.0, 1e-3);
    // It fades to nothing: its last sample is far under its loudest.
    float peak = 0;
    for (const float v : made.samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(std::fabs(made.samples.back()), 0.01f * peak);
}
