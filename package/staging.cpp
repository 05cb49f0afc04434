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
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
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
    if (m_lock >= 0)
        close(m_lock);
    errno = why;
}
