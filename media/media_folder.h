#ifndef MEDIA_MEDIA_FOLDER_H
#define MEDIA_MEDIA_FOLDER_H

#include <string>

/// The folder of sounds and pictures make reads, held open from the start: every file is
/// opened beneath that descriptor one name at a time, never through a link, so nothing
/// outside it can be reached however the tree under its name changes while make runs.
class MediaFolder
{
public:
    MediaFolder() = default;
    MediaFolder(const MediaFolder&) = delete;
    MediaFolder& operator=(const MediaFolder&) = delete;
    ~MediaFolder();

    /// Opens the folder at `path` (itself reached as named, a link included); false, with
    /// errno, when it is no folder that can be read.
    bool Open(const std::string& path);

    /// A new descriptor of the regular file `name` ("cow.ogg", "png/background.png")
    /// beneath the folder, read-only, for the caller to close; -1, with errno, when a part
    /// of the name is a link, "." or "..", or it is no regular file. From any thread.
    int OpenFile(const std::string& name) const;
    /// The same for a folder beneath it; "" is the folder itself.
    int OpenFolder(const std::string& name) const;

private:
    int Walk(const std::string& name, bool folder) const;

    int m_fd = -1;
};

#endif
