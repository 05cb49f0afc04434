// When a photo or recording was taken: phones' names, EXIF and creation_time, read in a
// fixed time zone so that local times mean the same on every machine.
#include "authoring/taken_time.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/time.h>
#include <unistd.h>

namespace
{
// "2024-12-24 17:30:12" in UTC as seconds; 0 for "".
int64_t Utc(const std::string& text)
{
    if (text.empty())
        return 0;
    std::tm t{};
    EXPECT_EQ(sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec), 6);
    // tm counts years from 1900 and months from 0, so 2024-12 becomes 124 and 11. timegm ignores
    // TZ; mktime would read the text as Berlin time and shift each expected value.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return timegm(&t);
}

// Sets the process-wide time zone to Berlin for each test and puts the previous one back, so other
// tests in the same process are unaffected. Berlin is one hour ahead of UTC in winter and two in
// summer, which the expected values in the tables rely on.
class TakenTimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* zone = getenv("TZ");
        // Copied into a string, because the pointer from getenv may no longer be valid after
        // setenv.
        m_zone = zone ? zone : "";
        // An unset TZ and an empty one both leave m_zone empty but mean different things to the C
        // library, so the flag decides between unsetenv and setenv.
        m_hadZone = zone != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override
    {
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_zone;
    bool m_hadZone = false;
};

// A JPEG's start and an EXIF block whose only time is DateTimeOriginal: enough for a reader
// of EXIF, no picture needed.
std::string JpegWithExif(const std::string& dateTime)
{
    // The explicit length keeps the zero bytes, at which a plain literal would end. The header
    // says little-endian and puts the first directory at offset 8.
    std::string tiff = std::string("II*\0\x08\0\0\0", 8);
    const auto u16 = [&](int v) { tiff += char(v & 0xff), tiff += char(v >> 8 & 0xff); };
    const auto u32 = [&](int v) { u16(v & 0xffff), u16(v >> 16 & 0xffff); };
    // Offsets are counted from the start of the TIFF header. A directory with one entry takes 2 +
    // 12 + 4 = 18 bytes, so the first runs from 8 to 26, the second from 26 to 44, and the text
    // starts at 44. Adding an entry moves all that follows.
    u16(1), u16(0x8769), u16(4), u32(1), u32(26), u32(0);        // IFD0: where the EXIF IFD is
    u16(1), u16(0x9003), u16(2), u32(20), u32(44), u32(0);       // EXIF IFD: DateTimeOriginal
    // The entry promises 20 bytes: 19 characters and a closing zero. An empty date becomes 20
    // zeros, a block that is present but gives no time. Longer text than 20 is not allowed.
    tiff += dateTime + std::string(20 - dateTime.size(), '\0');
    const std::string app1 = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment's length includes its own two bytes but not the marker, and is big-endian,
    // unlike the TIFF data inside. Here 6 + 64 bytes give 72.
    const size_t length = app1.size() + 2;
    return std::string("\xff\xd8\xff\xe1", 4) + char(length >> 8) + char(length & 0xff) + app1 + "\xff\xd9";
}

std::string Write(const std::string& name, const std::string& bytes, time_t modified)
{
    const std::string path = testing::TempDir() + name;
    // The temporary stream is closed at the end of this statement. That has to happen before
    // utimes, since a later flush would set the modification time to now.
    std::ofstream(path, std::ios::binary) << bytes;
    const timeval times[2] = {{modified, 0}, {modified, 0}};
    utimes(path.c_str(), times);
    return path;
}
}

TEST_F(TakenTimeTest, PhoneNamesGiveTheirLocalDateAndTime)
{
    // One file time falls on the day that most names carry, the other two weeks later. They show
    // when a name with only a date may borrow the file's time of day.
    const int64_t sameDay = Utc("2024-12-24 15:00:00"), otherDay = Utc("2025-01-07 15:00:00");
    const struct
    {
        const char* name;
        int64_t fileTime;
        const char* utc;  // "" for none
    } cases[] = {
        {"IMG_20241224_183012.jpg", otherDay, "2024-12-24 17:30:12"},
        {"IMG_20240704_120000.jpg", otherDay, "2024-07-04 10:00:00"},  // summer time
        {"PXL_20250101_101500123.jpg", otherDay, "2025-01-01 09:15:00"},
        {"PXL_20250101_101500123.MP.jpg", otherDay, "2025-01-01 09:15:00"},
        {"VID_20241224_183500.mp4", otherDay, "2024-12-24 17:35:00"},
        {"Recording_20250203_0915.m4a", otherDay, "2025-02-03 08:15:00"},
        {"Screenshot_20241224-183012.png", otherDay, "2024-12-24 17:30:12"},
        {"20241224_183012.jpg", otherDay, "2024-12-24 17:30:12"},
        {"Screenshot 2024-12-24 at 18.30.12.png", otherDay, "2024-12-24 17:30:12"},
        {"AUD-20241224-WA0003.opus", sameDay, "2024-12-24 15:00:00"},  // a date alone: the file's time
        {"PTT-20241224-WA0003.opus", sameDay, "2024-12-24 15:00:00"},
        {"PTT-20241224-WA0003.opus", otherDay, ""},  // a copy's time says nothing
        {"IMG-20241224-WA0012.jpg", INT64_MIN, ""},
        {"IMG_4711.HEIC", sameDay, ""},
        {"Oma singt.m4a", sameDay, ""},
        {"IMG_20241324_183012.jpg", otherDay, ""},  // no 13th month
        {"IMG_20241224_253012.jpg", sameDay, ""},  // no such hour
        {"clip_120241224_183012.jpg", otherDay, ""},
    };
    for (const auto& c : cases)
    {
        const TakenTime taken = TakenTime::FromName(c.name, c.fileTime);
        // An empty expectation means the name must be rejected; only accepted names have seconds
        // and a source to compare.
        EXPECT_EQ(taken.Known(), *c.utc != '\0') << c.name;
        if (taken.Known())
        {
            EXPECT_EQ(taken.seconds, Utc(c.utc)) << c.name;
            EXPECT_EQ(taken.source, TakenTime::Name) << c.name;
        }
    }
}

TEST_F(TakenTimeTest, ExifIsLocalUnlessItGivesItsOffsetAndCreationTimeIsUtc)
{
    // Without an offset the text is Berlin time; with one, the offset is subtracted: 18:30:12 at
    // +05:30 is 13:00:12 UTC. Zeroed or blank dates must come out as unknown, not as some very
    // early time.
    const struct
    {
        const char* dateTime;
        const char* offset;
        const char* utc;
    } exif[] = {
        {"2024:12:24 18:30:12", "", "2024-12-24 17:30:12"},
        {"2024:07:04 12:00:00", "", "2024-07-04 10:00:00"},
        {"2024:12:24 18:30:12", "+05:30", "2024-12-24 13:00:12"},
        {"2024:12:24 18:30:12", "-03:00", "2024-12-24 21:30:12"},
        {"0000:00:00 00:00:00", "", ""},
        {"    :  :     :  :  ", "", ""},
        {"", "", ""},
    };
    for (const auto& c : exif)
    {
        const TakenTime taken = TakenTime::FromExif(c.dateTime, c.offset);
        EXPECT_EQ(taken.Known(), *c.utc != '\0') << c.dateTime << " " << c.offset;
        if (taken.Known())
        {
            EXPECT_EQ(taken.seconds, Utc(c.utc)) << c.dateTime << " " << c.offset;
        }
    }
    // Unlike EXIF, text without a zone is taken as UTC here, so the Berlin setting must not shift
    // it. An explicit +01:00 still takes an hour off. The 1904 and 1970 rows are the zero points
    // of common clocks and count as no time.
    const struct
    {
        const char* text;
        const char* utc;
    } created[] = {
        {"2024-12-24T18:31:00.000000Z", "2024-12-24 18:31:00"},
        {"2024-12-24T18:31:00Z", "2024-12-24 18:31:00"},
        {"2024-12-24 18:31:00", "2024-12-24 18:31:00"},
        {"2024-12-24T18:31:00+01:00", "2024-12-24 17:31:00"},
        {"1904-01-01T00:00:00.000000Z", ""},  // a recorder's clock never set
        {"1970-01-01T00:00:00.000000Z", ""},
        {"yesterday", ""},
    };
    for (const auto& c : created)
    {
        const TakenTime taken = TakenTime::FromCreationTime(c.text);
        EXPECT_EQ(taken.Known(), *c.utc != '\0') << c.text;
        if (taken.Known())
        {
            EXPECT_EQ(taken.seconds, Utc(c.utc)) << c.text;
        }
    }
}

TEST_F(TakenTimeTest, APictureIsTakenByItsExifThenItsNameThenItsFile)
{
    // The file time differs from the times in names and EXIF, so the resulting seconds show which
    // source won.
    const time_t modified = Utc("2025-03-01 08:00:00");
    // The name says 2020 and the EXIF block 2024, so a wrong order of precedence would be off by
    // years.
    const std::string withExif = Write("IMG_20200101_000000.jpg", JpegWithExif("2024:12:24 18:30:12"), modified);
    // The EXIF block is there but its date is blank, so the name has to step in: 19:00 in Berlin
    // is 18:00 UTC.
    const std::string named = Write("IMG_20241224_190000.jpg", JpegWithExif(""), modified);
    const std::string plain = Write("Opa.jpg", "\xff\xd8\xff\xd9", modified);
    const struct
    {
        std::string path;
        TakenTime::Source source;
        int64_t seconds;
    } cases[] = {
        {withExif, TakenTime::Metadata, Utc("2024-12-24 17:30:12")},
        {named, TakenTime::Name, Utc("2024-12-24 18:00:00")},
        {plain, TakenTime::FileTime, modified},
    };
    for (const auto& c : cases)
    {
        const int fd = open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
        // The picture is read through the descriptor, while the name is passed without its
        // directories, so that digits in the temporary path cannot pass for a date.
        const TakenTime taken = TakenTime::OfPicture(fd, c.path.substr(c.path.rfind('/') + 1));
        close(fd);
        EXPECT_EQ(taken.source, c.source) << c.path;
        EXPECT_EQ(taken.seconds, c.seconds) << c.path;
        remove(c.path.c_str());
    }
}
