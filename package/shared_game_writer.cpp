/*
 * Builds a shared game in memory from a package folder and puts it in place of the target file by
 * a rename. Write first gathers the archive and the optional preview and bounds their sizes, then
 * ZipWriter lays them out behind the type entry, and only then is a temporary file made. The type
 * has to be added first, because SharedGame::Open looks for it at the very start of the file.
 */
#include "package/shared_game_writer.h"

#include "package/package_writer.h"
#include "package/shared_game.h"

#include <wx/string.h>

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// These copy constants defined in another source file; their initializers there are constant
// expressions, so they are set before this code's start-up initialization runs.
const char* const kArchive = SharedGame::kArchiveEntry;
const char* const kPreview = SharedGame::kPreviewEntry;
const char* const kTypeEntry = SharedGame::kTypeEntry;
const uint64_t kMaxBytes = SharedGame::kMaxBytes;
const uint64_t kMaxPreviewBytes = SharedGame::kMaxPreviewBytes;

bool Fail(std::string& error, const std::string& why)
{
    error = why;
    return false;
}

std::string Megabytes(uint64_t bytes)
{
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

void Put16(std::string& out, uint32_t v)
{
    out += char(v & 0xff);
    out += char(v >> 8 & 0xff);
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

bool ReadAt(int fd, uint64_t offset, void* to, size_t count)
{
    auto* p = static_cast<char*>(to);
    while (count > 0)
    {
        const ssize_t got = pread(fd, p, count, off_t(offset));
        if (got <= 0)
            return false;
        p += got, offset += uint64_t(got), count -= size_t(got);
    }
    return true;
}

// A regular file of the package, not followed through a link, of at most `maxBytes`.
bool ReadFile(const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) > maxBytes)
    {
        const bool opened = fd >= 0;
        const std::string why = !opened ? strerror(errno)
                                : !S_ISREG(info.st_mode) ? "is not a regular file"
                                                         : "is larger than " + Megabytes(maxBytes);
        if (opened)
            close(fd);
        return Fail(error, path + ": " + why);
    }
    // The size is the one fstat gave: a file that shrinks meanwhile fails in ReadAt, and one that
    // grows is cut at that size.
    bytes.resize(size_t(info.st_size));
    const bool read = ReadAt(fd, 0, &bytes[0], bytes.size());
    close(fd);
    return read || Fail(error, path + ": cannot be read");
}

// Stored, dated 1980-01-01 00:00, made on Unix as a plain file readable by all.
struct ZipWriter
{
    std::string out, directory;
    uint16_t count = 0;

    // Lengths are narrowed to the ZIP's 32-bit and 16-bit fields without a check, so the caller
    // must bound them first, as Write does.
    void Add(const std::string& name, const std::string& bytes)
    {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        // Taken before anything is appended, so it is where this entry's header begins; the first
        // entry gets 0.
        const uint32_t offset = uint32_t(out.size());
        // The 26 bytes that the local header and the directory record share: with its signature
        // the local header comes to 30 bytes, the directory record to 46.
        std::string common;
        Put16(common, 10);      // version needed: stored
        Put16(common, 0);       // flags
        Put16(common, 0);       // method: stored
        Put16(common, 0);       // time
        // Day 1 in the low five bits and month 1 above them, 1 << 5 | 1; the year counts from
        // 1980.
        Put16(common, 0x21);    // date
        Put32(common, crc);
        Put32(common, uint32_t(bytes.size()));
        Put32(common, uint32_t(bytes.size()));
        Put16(common, uint32_t(name.size()));
        Put16(common, 0);       // extra field
        out += "PK\3\4" + common + name + bytes;
        directory += "PK\1\2";
        Put16(directory, 3 << 8 | 20);  // made on Unix
        directory += common;
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        // The file mode goes in the upper 16 bits, where CheckEntry reads it. The unsigned cast
        // matters, as the shifted value is above the range of a signed int.
        Put32(directory, uint32_t(0100644) << 16);
        Put32(directory, offset);
        directory += name;
        ++count;
    }

    std::string Finish() const
    {
        std::string end = "PK\5\6";
        Put32(end, 0);
        Put16(end, count);
        Put16(end, count);
        Put32(end, uint32_t(directory.size()));
        Put32(end, uint32_t(out.size()));
        Put16(end, 0);
        return out + directory + end;
    }
};
}

bool SharedGameWriter::Write(const std::string& packageFolder, const std::string& file, std::string& error)
{
    // The archive the game would read: built from the tree where there is one, as build does.
    std::string archive;
    struct stat info;
    const std::string tree = packageFolder + "/rsrc/res";
    // lstat does not follow links, so an rsrc/res that is a link does not count as a tree.
    if (lstat(tree.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    {
        PackageWriter writer;
        wxString refusal;
        if (!writer.AddTree(wxString(tree.c_str(), *wxConvFileName), refusal))
            return Fail(error, std::string(refusal.utf8_str()));
        archive = writer.ArchiveBytes();
        if (archive.empty())
            return Fail(error, tree + ": cannot be read");
    }
    else if (lstat((packageFolder + "/" + kArchive).c_str(), &info) == 0)
    {
        if (!ReadFile(packageFolder + "/" + kArchive, kMaxBytes, archive, error))
            return false;
    }
    else
        return Fail(error, packageFolder + ": holds no package (neither rsrc/res nor rsrc/res.zip)");
    std::string preview;
    // A missing preview is allowed, but one that exists and cannot be read stops the writing.
    const bool hasPreview = lstat((packageFolder + "/" + kPreview).c_str(), &info) == 0;
    if (hasPreview && !ReadFile(packageFolder + "/" + kPreview, kMaxPreviewBytes, preview, error))
        return false;
    // The 4,096 bytes leave room for what the ZIP adds: with all three entries, 21 bytes of type,
    // 121 of local headers and names, 169 of directory and 22 of end record, 333 in all.
    if (archive.size() + preview.size() > kMaxBytes - 4096)
        return Fail(error, packageFolder + ": the package is larger than a shared game may be (" +
                               Megabytes(kMaxBytes) + ")");

    ZipWriter zip;
    zip.Add(kTypeEntry, SharedGame::kMimeType);
    if (hasPreview)
        zip.Add(kPreview, preview);
    zip.Add(kArchive, archive);
    const std::string bytes = zip.Finish();

    // Beside its place, then renamed over it: the old file stays until the new one is whole.
    std::string temporary = file + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return Fail(error, file + ": " + strerror(errno));
    // The mask can be read only by setting it, hence two calls. mkstemp makes the file 0600; with
    // a mask of 022 it becomes 0644.
    const mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0;
    for (size_t done = 0; written && done < bytes.size();)
    {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        written = put > 0;
        done += written ? size_t(put) : 0;
    }
    // Flushed before the rename, so the name does not come to point at data that has yet to reach
    // the disk.
    written = written && fsync(fd) == 0;
    // Saved before close can change errno.
    const int why = errno ? errno : ENOSPC;
    // close comes first so that it runs in each case; the rename is reached only when all before
    // it succeeded.
    if (close(fd) != 0 || !written || rename(temporary.c_str(), file.c_str()) != 0)
    {
        const std::string reason = strerror(written ? errno : why);
        unlink(temporary.c_str());
        return Fail(error, file + ": " + reason);
    }
    return true;
}
