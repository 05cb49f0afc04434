#include "package/staging.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Written first into each staging folder: a folder of the same pattern without it is
// someone else's, and stays.
const char kMarker[] = ".tavrino-staging";

std::string MarkerText(const std::string& folder)
{
    return "staging folder " + folder + " of tavrino\n";
}

bool Marked(int folder, const std::string& name)
{
    const int fd = openat(folder, kMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    char text[512];
    const ssize_t got = fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? read(fd, text, sizeof text) : -1;
    if (fd >= 0)
        close(fd);
    return got >= 0 && std::string(text, size_t(got)) == MarkerText(name);
}

// Removes the folders that runs since killed left: each live one holds its lock.
void RemoveLeftovers(const std::string& parent, const std::string& prefix)
{
    std::error_code failure;
    for (fs::directory_iterator it(parent, failure), end; !failure && it != end; it.increment(failure))
    {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int fd = open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::error_code ignored;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && Marked(fd, name))
            fs::remove_all(it->path(), ignored);
        close(fd);
    }
}
}

std::unique_ptr<Staging> Staging::Make(const std::string& parent, const std::string& prefix)
{
    RemoveLeftovers(parent, prefix);
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (!mkdtemp(&pattern[0]))
        return nullptr;
    std::unique_ptr<Staging> staging(new Staging(pattern));
    if (staging->m_lock < 0 || flock(staging->m_lock, LOCK_EX) != 0)
        return nullptr;
    // mkdtemp keeps it to its owner; the package is for whoever the umask lets play it.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(staging->m_lock, 0777 & ~mask) != 0)
        return nullptr;
    const std::string marker = MarkerText(fs::path(pattern).filename().string());
    const int fd = openat(staging->m_lock, kMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && write(fd, marker.data(), marker.size()) == ssize_t(marker.size());
    if (fd >= 0 && close(fd) != 0)
        return nullptr;
    if (!written)
        return nullptr;
    return staging;
}

Staging::Staging(const std::string& path)
    : m_path(path), m_lock(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
{
}

Staging::~Staging()
{
    const int why = errno;
    std::error_code ignored;
    if (!m_released)
        fs::remove_all(m_path, ignored);
    // Moved into place (renamed, or exchanged with the old one), the folder took its
    // marker along: it goes from wherever the folder is now.
    if (m_lock >= 0)
    {
        unlinkat(m_lock, kMarker, 0);
        close(m_lock);
    }
    errno = why;
}
