#ifndef AUTHORING_MEDIA_FILE_H
#define AUTHORING_MEDIA_FILE_H

#include <string>

struct AVFormatContext;

/// The most pixels a video's frame or a cover may have to be decoded: at the 8 bytes a
/// pixel of the widest format a decoder gives, 96 MB. A 4K video is within it.
const long long kMaxFramePixels = 12LL << 20;

/// A recording or video opened with FFmpeg's libraries, read through its own descriptor
/// (never through a link). Only containers that hold their media in themselves are
/// opened, and nothing they name besides themselves is ever read.
class MediaFile
{
public:
    MediaFile() = default;
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;
    ~MediaFile();

    /// Empty when `path` opened as a container, else why not, in words for the person
    /// who gave the file. Its streams are looked into with no frame above kMaxFramePixels
    /// decoded.
    std::string Open(const std::string& path);

    AVFormatContext* Format() const { return m_format; }
    /// The file's extension with its dot (".m4a"), for what is said of it.
    const std::string& Extension() const { return m_extension; }

private:
    void Close();

    int m_fd = -1;
    AVFormatContext* m_format = nullptr;
    std::string m_extension;
};

#endif
