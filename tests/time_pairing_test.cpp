// Recordings and the photos taken nearest to them.
#include "authoring/time_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// In the tables below, marks a recording that is expected to get no photo.
const size_t _ = TimePairing::kNone;

// Times in minutes; a file's own time (a copy's) where the minute is marked with 'f'.
struct At
{
    // Counted from the fixed base time in Times; it may be negative or fractional.
    double minutes;
    TakenTime::Source source = TakenTime::Metadata;
};
// Times still turns the 0 into the base time, so only the source tells this from a real {0}.
const At kUnknown{0, TakenTime::None};

std::vector<TakenTime> Times(const std::vector<At>& times)
{
    std::vector<TakenTime> out;
    for (const At& at : times)
    {
        TakenTime t;
        // The cast applies to the whole product, so half a minute becomes 30 s and not 0.
        t.seconds = 1735060000 + int64_t(at.minutes * 60);
        t.source = at.source;
        out.push_back(t);
    }
    return out;
}
}

// With recordings at 0 and 4 and photos at 3 and -5, the pair one minute apart (4 and 3) is
// settled first. Recording 0 is nearer to that photo too, but is left with the one five minutes
// away, hence {1, 0}.
TEST(TimePairingTest, EachRecordingGetsTheNearestFreePhotoNearestPairsFirst)
{
    const TakenTime::Source file = TakenTime::FileTime, name = TakenTime::Name;
    const struct
    {
        const char* what;
        std::vector<At> recordings, photos;
        // One entry for each recording, in order: the index of its photo in photos.
        std::vector<size_t> chosen;
    } cases[] = {
        {"the nearest of two", {{0}}, {{-3}, {1}}, {1}},
        {"a photo nearer to another recording is that one's", {{0}, {4}}, {{3}, {-5}}, {1, 0}},
        {"ten minutes apart, but not more", {{0}, {30}}, {{10}, {40.5}}, {0, _}},
        {"far from every photo", {{0}}, {{-60}, {60}}, {_}},
        {"one photo for two equally near: the first recording", {{-2}, {2}}, {{0}}, {0, _}},
        {"two photos equally near: the first photo", {{0}}, {{-2}, {2}}, {0}},
        {"each photo once", {{0}, {0.5}, {1}}, {{0.5}}, {_, 0, _}},
        {"no time, no photo", {kUnknown, {0}}, {{0}, kUnknown}, {_, 0}},
        {"two copies' times never pair", {{0, file}, {20, file}}, {{0, file}, {20}}, {_, 1}},
        {"a copy's time pairs with a photo's own", {{0, file}}, {{1, name}}, {0}},
        {"nothing to pair", {{0}}, {}, {_}},
        {"no recordings", {}, {{0}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimePairing::Pair(Times(c.recordings), Times(c.photos)), c.chosen) << c.what;
}

TEST(TimePairingTest, WhyAPhotoWasChosen)
{
    const struct
    {
        // In seconds, negative when the photo came first. The rows pin the rounding: 59 s stays in
        // seconds, 89 s becomes 1 min and 90 s becomes 2 min.
        int64_t photoMinusRecording;
        const char* why;
    } cases[] = {
        {-60, "photo taken 1 min before"},    {0, "photo taken at the same moment"},
        {20, "photo taken 20 s after"},       {-59, "photo taken 59 s before"},
        {-89, "photo taken 1 min before"},    {90, "photo taken 2 min after"},
        {600, "photo taken 10 min after"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimePairing::Why(1735060000 + c.photoMinusRecording, 1735060000), c.why) << c.photoMinusRecording;
}
