#ifndef MEDIA_MEDIA_FILE_H
#define MEDIA_MEDIA_FILE_H

#include <cstdint>
#include <string>

struct AVFormatContext;

/// The most pixels a video's frame or a cover may have to be decoded: at the 8 bytes a
/// pixel of the widest format a decoder gives, 96 MB. A 4K video is within it.
const long long kMaxFramePixels = 12LL << 20;

/// A recording or video opened with FFmpeg's libraries, read through a descriptor the
/// caller opened (never a path). Only containers that hold their media in themselves are
/// opened, and nothing they name besides themselves is ever read.
class MediaFile
{
public:
    MediaFile() = default;
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;
    ~MediaFile();

    /// Empty when the file open at `fd` (named `name`, for its extension) opened as a
    /// container, else why not, in words for the person who gave the file; `fd` stays the
    /// caller's, and -1 says it could not be opened (errno). It is read at its own offsets,
    /// so that other readers of the same descriptor do not disturb it.
    std::string Open(int fd, const std::string& name);

    AVFormatContext* Format() const { return m_format; }
    /// The file's extension with its dot (".m4a"), for what is said of it.
    const std::string& Extension() const { return m_extension; }

    /// Its own descriptor and where it reads in it, for FFmpeg's callbacks.
    struct Reading
    {
        int fd = -1;
        int64_t offset = 0;
    };

private:
    void Close();

    Reading m_reading;
    AVFormatContext* m_format = nullptr;
    std::string m_extension;
};

#endif
