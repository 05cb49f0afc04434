#ifndef PACKAGE_STAGING_H
#define PACKAGE_STAGING_H

#include <memory>
#include <string>

/// A folder that a tool fills beside its target before moving it into place. It is
/// removed with whatever it holds when it goes, unless it was released (it became the
/// target), so a failed or unwound run leaves nothing behind. It is locked while it lives,
/// so that the next run removes only the folders of runs that were killed, and marked as
/// a staging folder from the start, so that a folder of the same name that is not one stays.
class Staging
{
public:
    /// A new folder `parent`/`prefix`XXXXXX, with the modes the umask gives a new folder;
    /// nullptr (errno set) when it cannot be made. The leftovers of killed runs with the
    /// same prefix go first.
    static std::unique_ptr<Staging> Make(const std::string& parent, const std::string& prefix);
    ~Staging();

    const std::string& Path() const { return m_path; }
    /// It is the target now: it stays.
    void Release() { m_released = true; }

private:
    explicit Staging(const std::string& path);
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    std::string m_path;
    int m_lock = -1;
    bool m_released = false;
};

#endif
