#include "package/package_install.h"

#include "assets/asset_store.h"
#include "assets/regular_file.h"
#include "package/package_writer.h"
#include "package/staging.h"

#include <wx/string.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// An archive larger than this is not copied: far more than a deck of cards holds.
const uint64_t kMaxArchiveBytes = uint64_t(1) << 30;
const char* const kEntryPrefix = "org.tavrino.Tavrino.";

// A value of a desktop entry: one line, backslashes doubled.
std::string EntryValue(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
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

// The Exec key's one argument: as it is when it holds no character that Exec reserves
// (xdg-open without a desktop keeps quotes in the program's name); otherwise quoted, with
// ", `, $ and \ escaped inside the quotes (and that backslash doubled again by the string
// syntax), and % doubled.
std::string ExecArgument(const std::string& path)
{
    if (!path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
            return isalnum(static_cast<unsigned char>(c)) || (c && strchr("/._+,:@=-", c));
        }))
        return path;
    std::string quoted;
    for (const char c : path)
    {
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

// Writes a file under a temporary name beside `path`, for Commit to rename into place.
bool WriteBeside(const std::string& path, const std::string& text, std::string& temporary, std::string& error)
{
    temporary = path + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return Fail(error, path + ": " + strerror(errno));
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fchmod(fd, 0644) == 0 &&
                         fsync(fd) == 0;
    const int why = errno ? errno : ENOSPC;
    if (close(fd) != 0 || !written)
    {
        unlink(temporary.c_str());
        return Fail(error, path + ": " + strerror(written ? errno : why));
    }
    return true;
}

// Copies a regular file of at most `maxBytes` to a new file `to`, readable by all and
// with no special bits, whatever the source's modes were.
bool CopyFile(const wxString& from, const std::string& to, uint64_t maxBytes, std::string& error)
{
    wxString fault;
    std::unique_ptr<wxInputStream> in(OpenRegularFile(from, maxBytes, &fault));
    if (!in)
        return Fail(error, std::string(from.fn_str()) + ": " + std::string(fault.utf8_str()));
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail(error, to + ": " + strerror(errno));
    char buffer[65536];
    bool written = true;
    uint64_t total = 0;
    while (written && in->CanRead())
    {
        const size_t got = in->Read(buffer, sizeof buffer).LastRead();
        total += got;
        written = total <= maxBytes && write(fd, buffer, got) == ssize_t(got);
        if (got == 0)
            break;
    }
    const int why = errno ? errno : ENOSPC;
    if (close(fd) != 0 || !written || in->GetLastError() == wxSTREAM_READ_ERROR)
        return Fail(error, to + ": " + (total > maxBytes ? std::string(LargerThan(maxBytes).utf8_str()) : strerror(why)));
    return true;
}

// Whether `path`, with every link in it followed, lies inside the folder `inside` (itself canonical).
bool Within(const std::string& path, const std::string& inside)
{
    std::error_code failure;
    const std::string real = fs::canonical(path, failure).string();
    return !failure && real.compare(0, inside.size() + 1, inside + "/") == 0;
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
                             std::string& error, std::vector<PackageCheck::Finding>* checkErrors) const
{
    if (!IsValidName(name))
        return Fail(error, "\"" + name + "\" is not a package name: use letters, digits, _ and -");
    // Only a package that plays.
    PackageCheck check(wxString(packageFolder.c_str(), *wxConvFileName));
    check.Run();
    if (check.Count(PackageCheck::Error) > 0)
    {
        std::string first;
        for (const PackageCheck::Finding& finding : check.GetFindings())
            if (finding.level == PackageCheck::Error)
            {
                if (first.empty())
                    first = std::string(finding.asset.utf8_str()) + ": " + std::string(finding.message.utf8_str());
                if (checkErrors)
                    checkErrors->push_back(finding);
            }
        return Fail(error, "the package has errors (" + first + ")");
    }
    // A desktop entry's Exec is one line: a program path that breaks it would start
    // something else, or nothing.
    if (std::any_of(m_game.begin(), m_game.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return Fail(error, "the game's path holds a line break or another control character, which a menu entry "
                           "cannot hold: install the game in another folder");
    std::error_code failure;
    const std::string packages = m_dataHome + "/tavrino";
    fs::create_directories(packages, failure);
    fs::create_directories(m_dataHome + "/applications", failure);
    if (failure)
        return Fail(error, m_dataHome + ": " + failure.message());

    // Copied beside its place under the rules of build: no link out of the package, only
    // regular files within the asset bound. Then swapped in: a package of that name is
    // replaced whole.
    std::string package = fs::canonical(packageFolder, failure).string();
    if (failure)
        return Fail(error, packageFolder + ": " + failure.message());
    const std::string tree = packageFolder + "/rsrc/res", archive = packageFolder + "/rsrc/res.zip";
    const bool hasTree = fs::exists(fs::symlink_status(tree, failure));
    const bool hasArchive = fs::exists(fs::symlink_status(archive, failure));
    for (const auto& [path, present] : {std::make_pair(tree, hasTree), std::make_pair(archive, hasArchive)})
        if (present && !Within(path, package))
            return Fail(error, path + ": is a link out of the package folder");
    PackageWriter files;
    wxString refusal;
    if (hasTree && !files.AddTree(wxString(tree.c_str(), *wxConvFileName), refusal))
        return Fail(error, std::string(refusal.utf8_str()));

    std::unique_ptr<Staging> staging = Staging::Make(packages, "." + name + ".");
    if (!staging)
        return Fail(error, packages + ": " + strerror(errno));
    const std::string copy = staging->Path() + "/rsrc";
    if (mkdir(copy.c_str(), 0755) != 0)
        return Fail(error, copy + ": " + strerror(errno));
    for (const auto& [relative, from] : files.GetPaths())
    {
        const std::string to = copy + "/res/" + relative;
        fs::create_directories(fs::path(to).parent_path(), failure);
        if (failure)
            return Fail(error, to + ": " + failure.message());
        if (!CopyFile(from, to, kMaxAssetBytes, error))
            return false;
    }
    if (hasArchive && !CopyFile(wxString(archive.c_str(), *wxConvFileName), copy + "/res.zip", kMaxArchiveBytes, error))
        return false;

    // The entry is written first and put in place last, so that a failure at any step
    // leaves the old package and its entry as they were.
    const std::string target = PackageFolder(name);
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=" + EntryValue(title.empty() ? name : title) + "\n"
                              "Comment=A Tavrino memory game by ear\n"
                              "Icon=org.tavrino.Tavrino\n"
                              "StartupWMClass=org.tavrino.Tavrino\n"
                              "TryExec=" + EntryValue(m_game) + "\n"  // out of the menu once the game is gone
                              "Exec=" + ExecArgument(m_game) + "\n"
                              "Path=" + EntryValue(target) + "\n"
                              "Terminal=false\n"
                              "Categories=Game;BoardGame;\n";
    std::string entryFile;
    if (!WriteBeside(EntryPath(name), entry, entryFile, error))
        return false;
    const bool fresh = renameat2(AT_FDCWD, staging->Path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    if (!fresh && (errno != EEXIST ||
                   renameat2(AT_FDCWD, staging->Path().c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0))
    {
        const std::string why = strerror(errno);
        unlink(entryFile.c_str());
        return Fail(error, target + ": " + why);
    }
    if (rename(entryFile.c_str(), EntryPath(name).c_str()) != 0)
    {
        // Back as it was: the old package in its place, or none.
        const std::string why = strerror(errno);
        unlink(entryFile.c_str());
        if (fresh)
            renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, staging->Path().c_str(), RENAME_NOREPLACE);
        else
            renameat2(AT_FDCWD, staging->Path().c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
        return Fail(error, EntryPath(name) + ": " + why);
    }
    if (fresh)
        staging->Release();
    return true;
}

bool PackageInstall::Uninstall(const std::string& name, std::string& error) const
{
    if (!IsValidName(name))
        return Fail(error, "\"" + name + "\" is not a package name");
    // The entry first: a package half removed must not stay in the menu.
    std::error_code entryFailure, folderFailure;
    const bool entry = fs::remove(EntryPath(name), entryFailure);
    if (entryFailure)
        return Fail(error, EntryPath(name) + ": " + entryFailure.message());
    const bool folder = fs::remove_all(PackageFolder(name), folderFailure) > 0;
    if (folderFailure)
        return Fail(error, PackageFolder(name) + ": " + folderFailure.message() + "; it is partly removed");
    rmdir((m_dataHome + "/tavrino").c_str());  // only when it is left empty
    if (!folder && !entry)
        return Fail(error, name + " is not installed");
    return true;
}

PackageInstall PackageInstall::ForThisProgram()
{
    std::error_code failure;
    const fs::path here = fs::read_symlink("/proc/self/exe", failure).parent_path();
    // Installed, the programs share games/; in the build tree they lie side by side.
    const fs::path installed = here / ".." / "games" / "tavrino";
    const std::string game =
        fs::weakly_canonical(fs::exists(installed, failure) ? installed : here / "tavrino", failure).string();
    const fs::path shared = here / ".." / "share" / "tavrino";
    const std::string system = fs::weakly_canonical(fs::exists(shared / "rsrc", failure) ? shared : here, failure).string();
    return PackageInstall(DataHome(), game, system);
}

std::string PackageInstall::DataHome()
{
    const char* data = getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return data;
    const char* home = getenv("HOME");
    return std::string(home ? home : "") + "/.local/share";
}

std::vector<PackageInstall::Installed> PackageInstall::List() const
{
    std::vector<Installed> found;
    std::error_code failure;
    if (!m_systemFolder.empty() && fs::exists(m_systemFolder + "/rsrc", failure))
        found.push_back({"default", PackageTitle(m_systemFolder), m_systemFolder, false});
    // The game's other packages, each in a folder of its own beside the default one.
    std::vector<Installed> system;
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
    found.insert(found.end(), own.begin(), own.end());
    return found;
}
