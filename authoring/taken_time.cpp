/*
 * Works out when a picture or recording was taken by trying sources in order of trust: embedded
 * metadata first, then a date in the file name, then the file's modification time. OfPicture and
 * OfRecording are the entries; each reads its own kind of metadata and falls back to
 * NameOrFileTime when that gives no known time. The parsers FromExif, FromCreationTime and
 * FromName turn text into calendar fields, which Plausible must accept before they become seconds.
 * A step that fails returns a default TakenTime, whose source is None, and that is what sends the
 * caller on to the next source.
 */
#include "authoring/taken_time.h"

#include "media/ffmpeg_library.h"
#include "media/heif_library.h"
#include "media/media_file.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libheif/heif.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A JPEG's EXIF is in its first segments, each at most 64 KB.
const size_t kExifHead = 256 << 10;
// A HEIC's EXIF block, beyond which it is not read.
const size_t kMaxHeifExif = 1 << 20;

// Times before this are a recorder's unset clock (1904, 1970), not a day it recorded.
const int kEarliestYear = 1990;

// Checked before mktime or timegm, since both carry out-of-range fields over instead of refusing
// them: month 13 would quietly become January of the next year. Second 60 is let through for a
// leap second.
bool Plausible(const std::tm& t)
{
    return t.tm_year + 1900 >= kEarliestYear && t.tm_year + 1900 <= 2999 && t.tm_mon >= 0 && t.tm_mon <= 11 &&
           t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour >= 0 && t.tm_hour <= 23 && t.tm_min >= 0 && t.tm_min <= 59 &&
           t.tm_sec >= 0 && t.tm_sec <= 60;
}

// Takes `t` by value because mktime rewrites the fields it is given; FromName still compares its
// own copy with the file's date afterwards.
TakenTime Local(std::tm t, TakenTime::Source source)
{
    TakenTime taken;
    if (!Plausible(t))
        return taken;
    // Negative lets the library decide whether summer time applied on that date; the zero of a
    // cleared tm would claim that it did not.
    t.tm_isdst = -1;
    const time_t at = mktime(&t);
    // Here -1 can only mean failure: as a real instant it lies next to 1970, which Plausible has
    // already turned away.
    if (at == time_t(-1))
        return taken;
    taken.seconds = at;
    taken.source = source;
    return taken;
}

std::string BaseName(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A missing tag gives an empty string, which FromExif refuses as a date and reads as "no offset"
// for a zone. Values are cut to the 64-byte buffer, ample for both.
std::string ExifText(ExifData* data, ExifTag tag)
{
    ExifEntry* entry = exif_data_get_entry(data, tag);
    if (!entry)
        return std::string();
    char value[64] = {};
    exif_entry_get_value(entry, value, sizeof value);
    return value;
}

// Takes over the caller's reference to `data` and drops it once the texts are copied out, so
// callers must not use or free it afterwards. The digitized time is tried only when the original
// one is missing or unusable, each with the offset tag that belongs to it.
TakenTime FromExifData(ExifData* data)
{
    if (!data)
        return TakenTime();
    TakenTime taken = TakenTime::FromExif(ExifText(data, EXIF_TAG_DATE_TIME_ORIGINAL),
                                          ExifText(data, EXIF_TAG_OFFSET_TIME_ORIGINAL));
    if (!taken.Known())
        taken = TakenTime::FromExif(ExifText(data, EXIF_TAG_DATE_TIME_DIGITIZED),
                                    ExifText(data, EXIF_TAG_OFFSET_TIME_DIGITIZED));
    exif_data_unref(data);
    return taken;
}

// libheif reads the container through our own descriptor, box by box: the pictures
// themselves are skipped, never decoded.
int64_t HeifPosition(void* fd)
{
    return lseek(*static_cast<int*>(fd), 0, SEEK_CUR);
}

// read may return fewer bytes than asked for, so it is repeated until `size` is met. The end of
// the file or an error before that is a failure, reported as 1.
int HeifRead(void* data, size_t size, void* fd)
{
    auto* at = static_cast<char*>(data);
    while (size > 0)
    {
        const ssize_t got = read(*static_cast<int*>(fd), at, size);
        if (got <= 0)
            return 1;
        at += got;
        size -= size_t(got);
    }
    return 0;
}

int HeifSeek(int64_t position, void* fd)
{
    return lseek(*static_cast<int*>(fd), off_t(position), SEEK_SET) < 0 ? 1 : 0;
}

// The file is already whole, so there is nothing to wait for: a size is either within it or beyond
// its end.
heif_reader_grow_status HeifWait(int64_t size, void* fd)
{
    struct stat info;
    return fstat(*static_cast<int*>(fd), &info) == 0 && size <= info.st_size ? heif_reader_grow_status_size_reached
                                                                                : heif_reader_grow_status_size_beyond_eof;
}

TakenTime HeifExif(int fd)
{
    const HeifLibrary* heif = HeifLibrary::Get();
    if (!heif)
        return TakenTime();
    // The callbacks get the address of `fd` as their user data. That points at this function's
    // parameter, so the context must not outlive the call; its unique_ptr frees it on each return.
    static const heif_reader reader = {1, HeifPosition, HeifRead, HeifSeek, HeifWait};
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif->heif_context_alloc(), heif->heif_context_free);
    heif_image_handle* raw = nullptr;
    if (!context || heif->heif_context_read_from_reader(context.get(), &reader, &fd, nullptr).code != heif_error_Ok ||
        heif->heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok)
        return TakenTime();
    // Declared after the context so that it is released before it.
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(raw, heif->heif_image_handle_release);
    heif_item_id id = 0;
    if (heif->heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) != 1)
        return TakenTime();
    const size_t size = heif->heif_image_handle_get_metadata_size(handle.get(), id);
    // Fewer than four bytes cannot hold the offset read below, and the upper bound limits what is
    // allocated on the file's word.
    if (size < 4 || size > kMaxHeifExif)
        return TakenTime();
    std::string block(size, '\0');
    if (heif->heif_image_handle_get_metadata(handle.get(), id, &block[0]).code != heif_error_Ok)
        return TakenTime();
    // Four bytes that say where in the rest the TIFF header starts.
    const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(block[i])); };
    // The offset counts from after its own four bytes: 0 0 0 6 gives 4 + 6 = 10, passing over a
    // six-byte "Exif" header. It comes from the file, hence the check against `size` before
    // substr.
    const size_t tiff = 4 + size_t(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
    if (tiff >= size)
        return TakenTime();
    // libexif expects this header before the TIFF data, so it is put back whether or not the block
    // had one. The length 6 is needed to keep the two zero bytes, at which a plain C string would
    // end.
    const std::string exif = std::string("Exif\0\0", 6) + block.substr(tiff);
    return FromExifData(exif_data_new_from_data(reinterpret_cast<const unsigned char*>(exif.data()), exif.size()));
}

// Tells the format by its first bytes, not by the file's extension: "ftyp" at offset 4 goes to
// libheif, FF D8 is a JPEG. A file shorter than 12 bytes, or of another kind, has no known time
// here.
TakenTime PictureMetadata(int fd)
{
    unsigned char head[12] = {};
    if (pread(fd, head, sizeof head, 0) != ssize_t(sizeof head))
        return TakenTime();
    if (memcmp(head + 4, "ftyp", 4) == 0)
        return HeifExif(fd);
    if (head[0] != 0xff || head[1] != 0xd8)
        return TakenTime();
    std::unique_ptr<ExifLoader, decltype(&exif_loader_unref)> loader(exif_loader_new(), exif_loader_unref);
    unsigned char block[16384];
    size_t read = 0;
    ssize_t got = 0;
    // pread takes its own offset, so the descriptor's position does not matter or change. The
    // loader returns 0 once it wants no more, which usually ends the loop well before kExifHead.
    while (loader && read < kExifHead && (got = pread(fd, block, sizeof block, off_t(read))) > 0)
    {
        read += size_t(got);
        if (!exif_loader_write(loader.get(), block, unsigned(got)))
            break;
    }
    return loader ? FromExifData(exif_loader_get_data(loader.get())) : TakenTime();
}

// The date and time found in a name; hour -1 for a date alone.
struct NamedTime
{
    int year = 0, month = 0, day = 0, hour = -1, minute = 0, second = 0;
};

// Reads exactly `count` digits. `at` and `value` change only on success, so a caller can try a
// field and carry on from the same place when it is not there.
bool Digits(const std::string& text, size_t& at, size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    int read = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (!isdigit(static_cast<unsigned char>(text[at + i])))
            return false;
        read = read * 10 + (text[at + i] - '0');
    }
    value = read;
    at += count;
    return true;
}

bool EndsNumber(const std::string& text, size_t at)
{
    return at >= text.size() || !isdigit(static_cast<unsigned char>(text[at]));
}

// Passes at most one separator, and none is fine too, which is how 20241224 and 2024-12-24 share
// one path. The zero test is needed because strchr also finds the string's terminator.
void Skip(const std::string& text, size_t& at, const char* separators)
{
    if (at < text.size() && text[at] != '\0' && strchr(separators, text[at]))
        ++at;
}

// A time after a date: "_183012", "-1830", " at 18.30.12", Pixel's "_101500123"; false
// when none ends there.
bool TimeAt(const std::string& text, size_t at, NamedTime& found)
{
    if (text.compare(at, 4, " at ") == 0 || text.compare(at, 4, "_at_") == 0)
        at += 4;
    else if (at < text.size() && strchr(" _T-", text[at]))
        ++at;
    else
        return false;
    int hour = 0, minute = 0, second = 0;
    if (!Digits(text, at, 2, hour))
        return false;
    Skip(text, at, "-_.:h");
    if (!Digits(text, at, 2, minute))
        return false;
    // Tried on a copy of the position, so that a separator with no seconds behind it is given
    // back: in "_1830-edited" the "-" is passed, "ed" is not a number, and the time stays
    // 18:30:00.
    size_t seconds = at;
    Skip(text, seconds, "-_.:m");
    if (Digits(text, seconds, 2, second))
        at = seconds;
    else
        second = 0;
    // Up to three further digits are milliseconds and dropped: "101500123" is 10:15:00 and 123.
    // Digits left after that mean a longer number, not a time.
    for (int milliseconds = 0; milliseconds < 3 && !EndsNumber(text, at); ++milliseconds)
        ++at;
    if (!EndsNumber(text, at))
        return false;
    // Written only once the whole time has matched; until then the caller's hour stays -1, the
    // mark of a date alone.
    found.hour = hour, found.minute = minute, found.second = second;
    return true;
}

// A date (20241224, 2024-12-24) that is not part of a longer number, then perhaps a time.
bool DateIn(const std::string& stem, NamedTime& found)
{
    for (size_t start = 0; start + 8 <= stem.size(); ++start)
    {
        // A digit just before would make this the middle of a longer number, and a year must begin
        // with 19 or 20.
        if ((start > 0 && isdigit(static_cast<unsigned char>(stem[start - 1]))) ||
            (stem.compare(start, 2, "19") != 0 && stem.compare(start, 2, "20") != 0))
            continue;
        size_t at = start;
        NamedTime date;
        if (!Digits(stem, at, 4, date.year))
            continue;
        Skip(stem, at, "-_.");
        if (!Digits(stem, at, 2, date.month))
            continue;
        Skip(stem, at, "-_.");
        if (!Digits(stem, at, 2, date.day))
            continue;
        // TimeAt has to come first: in "20241224_183012" the date already ends at "_", so asking
        // EndsNumber first would accept it and lose the time.
        if (TimeAt(stem, at, date) || EndsNumber(stem, at))
        {
            found = date;
            return true;
        }
    }
    return false;
}

TakenTime NameOrFileTime(const std::string& fileName, int fd)
{
    struct stat info;
    const bool stated = fd >= 0 && fstat(fd, &info) == 0;
    // INT64_MIN stands for "no file time" when there is no descriptor or fstat fails.
    TakenTime taken = TakenTime::FromName(BaseName(fileName), stated ? int64_t(info.st_mtime) : INT64_MIN);
    NamedTime found;
    const std::string stem = BaseName(fileName).substr(0, BaseName(fileName).rfind('.'));
    // A name whose date the file's time does not agree with is a copy's time, not the taking's.
    if (!taken.Known() && stated && !DateIn(stem, found))
    {
        taken.seconds = info.st_mtime;
        taken.source = TakenTime::FileTime;
    }
    return taken;
}
}

TakenTime TakenTime::FromName(const std::string& fileName, int64_t fileTime)
{
    NamedTime found;
    const std::string stem = fileName.substr(0, fileName.rfind('.'));
    if (!DateIn(stem, found))
        return TakenTime();
    std::tm t{};
    t.tm_year = found.year - 1900;
    t.tm_mon = found.month - 1;
    t.tm_mday = found.day;
    if (found.hour >= 0)
    {
        t.tm_hour = found.hour;
        t.tm_min = found.minute;
        t.tm_sec = found.second;
        return Local(t, Name);
    }
    // A date alone: the file's own time, where it agrees.
    const TakenTime day = Local(t, Name);
    // `day` only proves that the date is a usable one; its midnight is not returned, as it would
    // look like a real time of day.
    if (!day.Known() || fileTime == INT64_MIN)
        return TakenTime();
    const time_t at = time_t(fileTime);
    std::tm file{};
    if (!localtime_r(&at, &file) || file.tm_year != t.tm_year || file.tm_mon != t.tm_mon || file.tm_mday != t.tm_mday)
        return TakenTime();
    TakenTime taken;
    taken.seconds = fileTime;
    taken.source = Name;
    return taken;
}

TakenTime TakenTime::FromExif(const std::string& dateTime, const std::string& offset)
{
    std::tm t{};
    char end = 0;
    // The seventh conversion catches trailing text: a clean value fills six, and anything after
    // the seconds makes it seven and is refused.
    if (sscanf(dateTime.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
               &t.tm_sec, &end) != 6)
        return TakenTime();
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    char sign = 0;
    int hours = 0, minutes = 0;
    // An offset that is absent, malformed or out of range does not discard the date, which is then
    // read in this computer's zone.
    if (sscanf(offset.c_str(), "%c%2d:%2d%c", &sign, &hours, &minutes, &end) != 3 || (sign != '+' && sign != '-') ||
        hours > 14 || minutes > 59)
        return Local(t, Metadata);
    TakenTime taken;
    if (!Plausible(t))
        return taken;
    // Local time is ahead of UTC by a positive offset, so it is subtracted: 18:30:12 at "+01:00"
    // becomes 17:30:12 UTC.
    taken.seconds = int64_t(timegm(&t)) - (sign == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    taken.source = Metadata;
    return taken;
}

TakenTime TakenTime::FromCreationTime(const std::string& text)
{
    std::tm t{};
    int used = 0;
    // One "T" or space is passed without being stored, and %n notes where the seconds end; neither
    // counts towards the six.
    if (sscanf(text.c_str(), "%4d-%2d-%2d%*1[T ]%2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
               &t.tm_sec, &used) != 6)
        return TakenTime();
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    TakenTime taken;
    if (!Plausible(t))
        return taken;
    taken.seconds = timegm(&t);
    // QuickTime keeps UTC; a writer that gave its offset is taken at its word.
    const std::string rest = text.substr(size_t(used));
    const size_t zone = rest.find_first_of("+-");
    int hours = 0, minutes = 0;
    // In ".000000Z" there is no sign and the time stays as UTC. With "+0100" the hour alone is
    // read, which is enough to take off 3600 seconds.
    if (zone != std::string::npos && sscanf(rest.c_str() + zone + 1, "%2d:%2d", &hours, &minutes) >= 1)
        taken.seconds -= (rest[zone] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    taken.source = Metadata;
    return taken;
}

TakenTime TakenTime::OfPicture(int fd, const std::string& fileName)
{
    TakenTime taken = fd >= 0 ? PictureMetadata(fd) : TakenTime();
    return taken.Known() ? taken : NameOrFileTime(fileName, fd);
}

TakenTime TakenTime::OfRecording(int fd, const std::string& fileName)
{
    TakenTime taken;
    {
        // An empty string from Open means it succeeded. The container's own creation_time is
        // preferred; otherwise the first stream that has one supplies it.
        MediaFile media;
        if (fd >= 0 && media.Open(fd, fileName).empty())
        {
            const AVDictionaryEntry* entry = Ffmpeg().av_dict_get(media.Format()->metadata, "creation_time", nullptr, 0);
            for (unsigned i = 0; !entry && i < media.Format()->nb_streams; ++i)
                entry = Ffmpeg().av_dict_get(media.Format()->streams[i]->metadata, "creation_time", nullptr, 0);
            if (entry && entry->value)
                taken = FromCreationTime(entry->value);
        }
    }
    if (taken.Known())
        return taken;
    return NameOrFileTime(fileName, fd);
}
