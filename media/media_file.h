#ifndef MEDIA_MEDIA_FILE_H
#define MEDIA_MEDIA_FILE_H

#include <string>

struct AVFormatContext;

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
    /// who gave the file.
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
