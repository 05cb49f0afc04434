/*
 * Puts asset packages into a user's data home, takes them out again and lists them beside the
 * game's own. An install builds a full copy in a staging folder next to the target, swaps it in
 * with a rename and writes the menu entry last, so the entry points at a package already in place.
 * The object keeps three strings and no list; what is installed is read from the disk on each
 * call. Names become parts of paths, so Install and Uninstall check them before touching anything,
 * and List uses the same check to pass over staging folders.
 */
#include "tools/pack/package_install.h"

#include "assets/asset_store.h"

#include <wx/string.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
const char* const kEntryPrefix = "org.tavrino.Tavrino.";

// A value of a desktop entry: one line, backslashes doubled.
std::string EntryValue(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        // Control characters other than newline and tab are dropped. The cast matters where char
        // is signed: without it the bytes of UTF-8 letters would be negative and fail the 0x20
        // test.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            out += c;
    }
    return out;
}

// The Exec key's one argument: quoted, with ", `, $ and \ escaped inside the quotes (and
// that backslash doubled again by the string syntax), and % doubled.
std::string ExecArgument(const std::string& path)
{
    std::string quoted;
    for (const char c : path)
    {
        // A reader undoes two rounds of escaping, so a $ becomes two backslashes and $, and one
        // backslash becomes four: three added here and the character itself below.
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return "\"" + quoted + "\"";
}

bool Fail(std::string& error, const std::string& what)
{
    error = what;
    return false;
}

// Writes a file under a temporary name beside it and renames it into place.
bool WriteWhole(const std::string& path, const std::string& text, std::string& error)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return Fail(error, path + ": " + strerror(errno));
    // mkstemp creates the file for its owner alone, hence the mode change. The data is synced
    // before the rename so that after a crash the final name does not stand for a half-written
    // file; a short write counts as failed.
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fchmod(fd, 0644) == 0 &&
                         fsync(fd) == 0;
    // close runs first whatever happened before, so the descriptor is released, and the rename is
    // reached only when everything else succeeded.
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0)
    {
        const std::string why = strerror(errno);
        unlink(temporary.c_str());
        return Fail(error, path + ": " + why);
    }
    return true;
}
}

std::string PackageTitle(const std::string& folder)
{
    AssetStore store(wxString(folder.c_str(), *wxConvFileName), wxString(), 0);
    wxString title = store.GetDefinition("definitions", 1005);
    title.Replace("\\n", " ");
    title.Replace("\\t", " ");
    const wxScopedCharBuffer utf8 = title.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

PackageInstall::PackageInstall(const std::string& dataHome, const std::string& game, const std::string& systemFolder)
    : m_dataHome(dataHome), m_game(game), m_systemFolder(systemFolder)
{
}

bool PackageInstall::IsValidName(const std::string& name)
{
    // With no dot or slash allowed, a name cannot lead out of the packages folder or match a
    // staging folder, whose name starts with a dot.
    if (name.empty() || name.size() > 64 || !isalnum(static_cast<unsigned char>(name[0])))
        return false;
    for (const char c : name)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

std::string PackageInstall::PackageFolder(const std::string& name) const
{
    return m_dataHome + "/tavrino/" + name;
}

std::string PackageInstall::EntryPath(const std::string& name) const
{
    return m_dataHome + "/applications/" + kEntryPrefix + name + ".desktop";
}

bool PackageInstall::Install(const std::string& packageFolder, const std::string& name, const std::string& title,
                             std::string& error) const
{
    if (!IsValidName(name))
        return Fail(error, "\"" + name + "\" is not a package name: use letters, digits, _ and -");
    std::error_code failure;
    const std::string packages = m_dataHome + "/tavrino";
    fs::create_directories(packages, failure);
    fs::create_directories(m_dataHome + "/applications", failure);
    if (failure)
        return Fail(error, m_dataHome + ": " + failure.message());

    // Copied beside its place, then swapped in: a package of that name is replaced whole.
    std::string staging = packages + "/." + name + ".XXXXXX";
    // mkdtemp makes the folder private to its owner, so it is opened to others below. It lies in
    // the same folder as the target because a rename cannot cross file systems.
    if (!mkdtemp(&staging[0]))
        return Fail(error, packages + ": " + strerror(errno));
    const auto discard = [&staging] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    };
    fs::create_directories(staging + "/rsrc", failure);
    for (const char* part : {"res", "res.zip"})
    {
        const fs::path from = fs::path(packageFolder) / "rsrc" / part;
        if (fs::exists(from, failure))
            fs::copy(from, fs::path(staging) / "rsrc" / part, fs::copy_options::recursive, failure);
        if (failure)
        {
            discard();
            return Fail(error, from.string() + ": " + failure.message());
        }
    }
    chmod(staging.c_str(), 0755);
    const std::string target = PackageFolder(name);
    // With RENAME_NOREPLACE an existing target, even an empty folder, gives EEXIST and takes the
    // exchange, which leaves the name present throughout.
    if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
    {
        // There is one already: exchange the two, then remove the old one from the staging name.
        if (errno != EEXIST || renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        {
            const std::string why = strerror(errno);
            discard();
            return Fail(error, target + ": " + why);
        }
        // After the exchange the staging name holds the old package, so this removes that one.
        discard();
    }

    // Exec does not depend on the package; Path, the working folder the game starts in, is what
    // selects it.
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=" + EntryValue(title.empty() ? name : title) + "\n"
                              "Comment=A Tavrino memory game by ear\n"
                              "Icon=org.tavrino.Tavrino\n"
                              "StartupWMClass=org.tavrino.Tavrino\n"
                              "Exec=" + ExecArgument(m_game) + "\n"
                              "Path=" + EntryValue(target) + "\n"
                              "Terminal=false\n"
                              "Categories=Game;BoardGame;\n";
    return WriteWhole(EntryPath(name), entry, error);
}

bool PackageInstall::Uninstall(const std::string& name, std::string& error) const
{
    // This comes before any removal: an empty name would make the folder below the one that holds
    // all the user's packages.
    if (!IsValidName(name))
        return Fail(error, "\"" + name + "\" is not a package name");
    std::error_code failure;
    const bool folder = fs::remove_all(PackageFolder(name), failure) > 0;
    const bool entry = fs::remove(EntryPath(name), failure);
    if (failure)
        return Fail(error, failure.message());
    rmdir((m_dataHome + "/tavrino").c_str());  // only when it is left empty
    // Either half counts as installed, so a leftover folder or entry can still be removed.
    if (!folder && !entry)
        return Fail(error, name + " is not installed");
    return true;
}

std::vector<PackageInstall::Installed> PackageInstall::List() const
{
    std::vector<Installed> found;
    std::error_code failure;
    if (!m_systemFolder.empty() && fs::exists(m_systemFolder + "/rsrc", failure))
        found.push_back({"default", PackageTitle(m_systemFolder), m_systemFolder, false});
    // The game's other packages, each in a folder of its own beside the default one.
    std::vector<Installed> system;
    // An iterator that cannot be opened or advanced sets `failure` and ends the walk, so a missing
    // folder just adds nothing.
    for (fs::directory_iterator it(m_systemFolder, failure), end; !m_systemFolder.empty() && !failure && it != end;
         it.increment(failure))
    {
        const std::string name = it->path().filename().string();
        if (name != "rsrc" && IsValidName(name) && fs::exists(it->path() / "rsrc", failure))
            system.push_back({name, PackageTitle(it->path().string()), it->path().string(), false});
    }
    std::sort(system.begin(), system.end(), [](const Installed& a, const Installed& b) { return a.name < b.name; });
    found.insert(found.end(), system.begin(), system.end());
    failure.clear();
    std::vector<Installed> own;
    for (fs::directory_iterator it(m_dataHome + "/tavrino", failure), end; !failure && it != end; it.increment(failure))
    {
        const std::string name = it->path().filename().string();
        if (IsValidName(name) && it->is_directory(failure))
            own.push_back({name, PackageTitle(it->path().string()), it->path().string(), true});
    }
    std::sort(own.begin(), own.end(), [](const Installed& a, const Installed& b) { return a.name < b.name; });
    // A name may appear twice, as nothing here drops a system package that the user also has.
    found.insert(found.end(), own.begin(), own.end());
    return found;
}
