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
