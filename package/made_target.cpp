/*
 * Decides whether a package folder may be written over by the names and kinds of what it holds;
 * contents count only for the contact sheet and the start of the definitions. Refusal checks these
 * two first, then goes through rsrc/ and hands the folder res to ForeignInPackage, which goes one
 * level further down. MarkSheet puts into a PNG the chunk that IsOwnSheet later compares, so the
 * two have to agree on its bytes and its place.
 */
#include "package/made_target.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>

// Refusal reads just as many bytes as this text has, so the line break after it plays no part.
const char* const MadeTarget::kMark = "// Made by tavrino-pack make.";
const char* const MadeTarget::kSheet = "preview.png";

namespace
{
const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
const size_t kHeaderEnd = 8 + 8 + 13 + 4;  // the signature and the IHDR chunk
// A text chunk right after the header: "Software", then who made the sheet.
const char kSheetKeyword[] = "Software";
// Part of the comparison in IsOwnSheet: a change here makes sheets with the former text count as
// foreign.
const char kSheetText[] = "tavrino-pack make, contact sheet";

struct Closer
{
    void operator()(DIR* dir) const { closedir(dir); }
};

// The CRC covers the type and the data but not the length, and the length counts the data alone: a
// tEXt chunk with 41 bytes of data is 4 + 4 + 41 + 4 = 53 bytes long.
std::string Chunk(const char* type, const std::string& data)
{
    std::string out;
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(length >> shift & 0xff);
    const std::string body = std::string(type, 4) + data;
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    out += body;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(crc >> shift & 0xff);
    return out;
}

std::string SheetChunk()
{
    // The length is given so that the keyword's closing zero goes along, as the separator before
    // the text.
    return Chunk("tEXt", std::string(kSheetKeyword, sizeof kSheetKeyword) + kSheetText);
}

// Reads up to `bytes` bytes of a regular file at `at` under the folder `dir`, not following a link.
std::string ReadStart(int dir, const char* at, size_t bytes)
{
    const int fd = openat(dir, at, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    struct stat info;
    std::string out(bytes, '\0');
    // The kind is asked of the open descriptor, not of the name, so it is that of the very file
    // being read.
    const ssize_t got = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? read(fd, &out[0], bytes) : -1;
    close(fd);
    out.resize(got > 0 ? size_t(got) : 0);
    return out;
}

// Empty when the folder `fd` (named `shown`) holds only what make writes into rsrc/res:
// definitions.txt, and GIF and WAV files in png/, wav/ and fields/; otherwise what is not.
std::string ForeignInPackage(int fd, const std::string& shown, bool top)
{
    // From here the stream owns the descriptor; when fdopendir fails it is still this function's
    // to close.
    std::unique_ptr<DIR, Closer> dir(fdopendir(fd));
    if (!dir)
    {
        close(fd);
        return shown + ": cannot be read (" + strerror(errno) + ")";
    }
    while (const dirent* entry = readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        if (fstatat(dirfd(dir.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return shown + "/" + name + ": cannot be read (" + strerror(errno) + ")";
        const std::string path = shown + "/" + name;
        // Folders are accepted at the top only: res/png/a.gif passes, while a folder res/png/old
        // is refused.
        if (top && S_ISDIR(info.st_mode) && (name == "png" || name == "wav" || name == "fields"))
        {
            const int sub = openat(dirfd(dir.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const std::string inner = sub < 0 ? path + ": cannot be read" : ForeignInPackage(sub, path, false);
            if (!inner.empty())
                return inner;
            continue;
        }
        const size_t dot = name.rfind('.');
        // Taken from the last dot and compared with its case: a.b.gif counts as .gif, COW.WAV is
        // refused.
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        const bool made = S_ISREG(info.st_mode) && (top ? name == "definitions.txt" : extension == ".gif" || extension == ".wav");
        if (!made)
            return path + ": is not a file that make writes there";
    }
    return std::string();
}
}

// A missing target may be written to. Otherwise the sheet, the package's mark and the entries of
// rsrc/ are checked in turn until one gives a refusal.
std::string MadeTarget::Refusal(const std::string& target)
{
    const int folder = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT ? std::string() : target + ": is not a folder make can write into (" + strerror(errno) + ")";
    std::string refusal;
    struct stat info;
    if (fstatat(folder, kSheet, &info, AT_SYMLINK_NOFOLLOW) == 0 && !IsOwnSheet(target + "/" + kSheet))
        refusal = target + "/" + kSheet + ": is not a contact sheet that make wrote, and make would write its own there";
    const int rsrc = refusal.empty() ? openat(folder, "rsrc", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (refusal.empty() && rsrc < 0 && errno != ENOENT)
        refusal = target + "/rsrc: is not a folder that make made";
    if (rsrc >= 0)
    {
        // The stream takes over rsrc, which can still be used for the calls below as long as `dir`
        // lives.
        std::unique_ptr<DIR, Closer> dir(fdopendir(rsrc));
        const bool hasPackage = fstatat(rsrc, "res", &info, AT_SYMLINK_NOFOLLOW) == 0;
        const std::string definitions = ReadStart(rsrc, "res/definitions.txt", strlen(kMark));
        if (!dir)
            refusal = target + "/rsrc: cannot be read";
        else if (hasPackage && definitions != kMark)
            refusal = target + "/rsrc/res: holds a package that make did not make";
        while (refusal.empty() && dir)
        {
            const dirent* entry = readdir(dir.get());
            if (!entry)
                break;
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // What make writes there: the package, its archive, and the archive's
            // temporary file while it is written.
            const bool ownTemporary = name.compare(0, 9, ".res.zip.") == 0 && name.size() == 15;
            // Fills `info` for the tests after it. res.zip passes only beside a res, whose
            // definitions were checked above; an archive alone is refused.
            if (fstatat(rsrc, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                refusal = target + "/rsrc/" + name + ": cannot be read";
            else if (name == "res" && S_ISDIR(info.st_mode))
                refusal = ForeignInPackage(openat(rsrc, "res", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                                           target + "/rsrc/res", true);
            else if (name == "res.zip" && S_ISREG(info.st_mode) && hasPackage)
                continue;
            else if (!(ownTemporary && S_ISREG(info.st_mode)))
                refusal = target + "/rsrc/" + name + ": is not a file that make writes there";
        }
    }
    close(folder);
    return refusal;
}

bool MadeTarget::IsOwnSheet(const std::string& path)
{
    const std::string chunk = SheetChunk();
    const std::string start = ReadStart(AT_FDCWD, path.c_str(), kHeaderEnd + chunk.size());
    return start.size() == kHeaderEnd + chunk.size() && start.compare(0, 8, kPngSignature, 8) == 0 &&
           start.compare(kHeaderEnd, chunk.size(), chunk) == 0;
}

// Gives nothing for bytes that do not start with a signature and IHDR. Otherwise the chunk goes in
// at byte 33 and the rest moves back unchanged, so the picture stays the same.
std::string MadeTarget::MarkSheet(const std::string& png)
{
    if (png.size() < kHeaderEnd || png.compare(0, 8, kPngSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
        return std::string();
    return png.substr(0, kHeaderEnd) + SheetChunk() + png.substr(kHeaderEnd);
}
