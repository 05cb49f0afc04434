/*
 * Opens files and folders beneath one held directory descriptor. OpenFile and OpenFolder both go
 * through Walk, which steps down the name part by part and returns a new descriptor or -1 with
 * errno set.
 */
#include "media/media_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

MediaFolder::~MediaFolder()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool MediaFolder::Open(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The old folder is closed after the new one has opened, so a failed Open keeps it.
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
    return true;
}

int MediaFolder::OpenFile(const std::string& name) const
{
    return Walk(name, false);
}

int MediaFolder::OpenFolder(const std::string& name) const
{
    return Walk(name, true);
}

int MediaFolder::Walk(const std::string& name, bool folder) const
{
    if (m_fd < 0)
    {
        errno = EBADF;
        return -1;
    }
    // Each part opened beneath the one before, none of them a link: a folder swapped for
    // a link on the way fails here instead of being followed.
    int at = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    for (size_t start = 0; at >= 0 && start < name.size();)
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        const bool last = end == name.size();
        start = end + 1;
        int next = -1;
        // An empty part comes from a leading or doubled slash.
        if (part.empty() || part == "." || part == "..")
            errno = EINVAL;
        else
            next = openat(at, part.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last && !folder ? O_NONBLOCK : O_DIRECTORY));
        // close may overwrite the errno that tells why the step failed.
        const int why = errno;
        close(at);
        errno = why;
        at = next;
    }
    struct stat info;
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer; here it is refused.
    if (at >= 0 && !folder && (fstat(at, &info) != 0 || !S_ISREG(info.st_mode)))
    {
        close(at);
        errno = EINVAL;
        return -1;
    }
    return at;
}
