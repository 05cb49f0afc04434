#ifndef AUTHORING_TAKEN_TIME_H
#define AUTHORING_TAKEN_TIME_H

#include <cstdint>
#include <string>

/// When a photo, recording or video was taken, as an instant (seconds since 1970, UTC).
/// Phones write their own local time into EXIF and into file names, and UTC into a
/// QuickTime creation_time: a local time is read in this computer's time zone (EXIF's
/// OffsetTimeOriginal where the phone wrote one), since a family's computer is nearly
/// always where its phones are; times that differ by the zone's offset would otherwise
/// never pair.
class TakenTime
{
public:
    enum Source
    {
        None,      ///< no time known
        Metadata,  ///< EXIF DateTimeOriginal, or a recording's creation_time
        Name,      ///< the date and time in a phone's name for it
        FileTime,  ///< the file's modification time
    };

    /// A picture's time: EXIF (JPEG, HEIC), else its name, else the file's time. `fd`
    /// (the caller's) is read; `fileName` is the name it was given by.
    static TakenTime OfPicture(int fd, const std::string& fileName);
    /// A recording's or video's time: its creation_time (M4A, MP4, MOV, ...), else its
    /// name, else the file's time.
    static TakenTime OfRecording(int fd, const std::string& fileName);

    /// The date and time in a phone's file name, in local time ("IMG_20241224_183012.jpg",
    /// "PXL_20250101_101500123.jpg", "Recording_20250203_0915.m4a"). A name with a date
    /// alone ("PTT-20241224-WA0003.opus") gives `fileTime` when that falls on its date,
    /// and nothing otherwise: a copy's time would pair it with the wrong photo.
    static TakenTime FromName(const std::string& fileName, int64_t fileTime);
    /// EXIF's "2024:12:24 18:30:12" and OffsetTimeOriginal's "+01:00" (may be empty).
    static TakenTime FromExif(const std::string& dateTime, const std::string& offset);
    /// FFmpeg's creation_time, "2024-12-24T18:31:00.000000Z", in UTC.
    static TakenTime FromCreationTime(const std::string& text);

    bool Known() const { return source != None; }

    int64_t seconds = 0;
    Source source = None;
};

#endif
