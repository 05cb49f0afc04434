/*
 * Decides whether a package folder may be written over by comparing what it holds with a record of
 * what was written there. Refusal looks at the contact sheet, then at the start of the
 * definitions, then fills a Listing from made.txt or else from res.zip, and Foreign walks the
 * folder against it. WriteList and ReadList share the list's format, and MarkSheet and IsOwnSheet
 * share the chunk in the PNG, so each pair has to change together.
 */
#include "package/made_files.h"

#include <nettle/sha2.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

const char* const MadeFiles::kMark = "// Made by tavrino-pack make.";
const char* const MadeFiles::kSheet = "preview.png";
const char* const MadeFiles::kList = "made.txt";

namespace
{
const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
// Comes to 33 bytes: the second 8 is the length and type of the IHDR chunk, 13 its data and 4 its
// CRC.
const size_t kHeaderEnd = 8 + 8 + 13 + 4;  // the signature and the IHDR chunk
// A text chunk right after the header: "Software", then who made the sheet.
const char kSheetKeyword[] = "Software";
// IsOwnSheet compares this byte for byte: with another text, sheets already written would no
// longer be recognised and Refusal would turn their folder down.
const char kSheetText[] = "tavrino-pack make, contact sheet";

// Lets the unique_ptr in Foreign close the folder on each return; closedir also closes the
// descriptor that fdopendir took over.
struct Closer
{
    void operator()(DIR* dir) const { closedir(dir); }
};

// A PNG chunk is the length of the data, the type, the data, and a CRC over type and data. Both
// numbers go out with the high byte first: 300 bytes of data give the length 00 00 01 2c. The type
// must have four characters.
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
    // sizeof counts the keyword's closing zero, which tEXt needs between keyword and text. The
    // data is thus 9 + 32 = 41 bytes and the whole chunk 53.
    return Chunk("tEXt", std::string(kSheetKeyword, sizeof kSheetKeyword) + kSheetText);
}

// Reads up to `bytes` bytes of a regular file at `at` under the folder `dir`, not following a link.
std::string ReadStart(int dir, const char* at, size_t bytes)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that nobody writes to; the fstat below then
    // turns away whatever is not a regular file.
    const int fd = openat(dir, at, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    struct stat info;
    std::string out(bytes, '\0');
    const ssize_t got = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? read(fd, &out[0], bytes) : -1;
    close(fd);
    // A missing, unreadable or short file gives a shorter string, so callers need only compare
    // what they got with what they expect.
    out.resize(got > 0 ? size_t(got) : 0);
    return out;
}

const char kListHeader[] = "// Made by tavrino-pack make: its files under rsrc/, by size and SHA-256.\n";
const size_t kMaxListBytes = 1 << 20;

// What make wrote under rsrc/, by name there ("res/fields/cow.wav"): size and digest.
using Listing = std::map<std::string, std::pair<unsigned long long, std::string>>;

// The file at `fd` as SHA-256, or as CRC-32 (an archive's), in hex; empty when it cannot be read.
std::string Digest(int fd, bool sha)
{
    sha256_ctx context;
    sha256_init(&context);
    uLong crc = crc32(0, nullptr, 0);
    unsigned char block[65536];
    ssize_t got;
    off_t at = 0;
    // pread with its own offset leaves the descriptor's position alone, and the file is never held
    // in memory as a whole.
    while ((got = pread(fd, block, sizeof block, at)) > 0)
    {
        at += got;
        if (sha)
            sha256_update(&context, size_t(got), block);
        else
            crc = crc32(crc, block, uInt(got));
    }
    if (got < 0)
        return std::string();
    char text[2 * SHA256_DIGEST_SIZE + 1];
    if (!sha)
        snprintf(text, sizeof text, "%08lx", crc);
    else
    {
        uint8_t digest[SHA256_DIGEST_SIZE];
        sha256_digest(&context, sizeof digest, digest);
        // Each call writes two digits and a zero that the next one overwrites; the last zero lands
        // on text[64], the end of the buffer.
        for (size_t i = 0; i < sizeof digest; ++i)
            snprintf(text + 2 * i, 3, "%02x", digest[i]);
    }
    return text;
}

// The list rsrc/made.txt, as make wrote it; false when there is none.
bool ReadList(int rsrc, Listing& made)
{
    const std::string text = ReadStart(rsrc, MadeFiles::kList, kMaxListBytes);
    if (text.compare(0, sizeof kListHeader - 1, kListHeader) != 0)
        return false;
    for (size_t at = sizeof kListHeader - 1; at < text.size();)
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        unsigned long long size = 0;
        char digest[2 * SHA256_DIGEST_SIZE + 1] = {};
        int name = 0;
        // %n stores where the name starts and is not counted in the result, hence 2. A size of one
        // digit and a digest of 64 put the name at 67; the rest of the line from there is the
        // name, so spaces inside it are kept.
        if (sscanf(line.c_str(), "%llu %64s %n", &size, digest, &name) == 2 && name > 0)
            made[line.substr(size_t(name))] = {size, digest};
    }
    return true;
}

// A package made before make kept its list: the entries of its archive, which make wrote
// from the same files.
void ReadArchive(int rsrc, Listing& made)
{
    const int fd = openat(rsrc, "res.zip", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    wxFile file(fd);  // closes it
    wxFileInputStream in(file);
    wxZipInputStream zip(in);
    char crc[9];
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry()))
    {
        // The same format as in Digest, so that the two texts can be compared directly.
        snprintf(crc, sizeof crc, "%08lx", static_cast<unsigned long>(entry->GetCrc()));
        // Names in the archive start below res, those in the listing below rsrc: fields/cow.wav
        // becomes res/fields/cow.wav.
        made["res/" + std::string(entry->GetName(wxPATH_UNIX).utf8_str())] = {
            static_cast<unsigned long long>(entry->GetSize()), crc};
    }
}

// Empty when every file under the folder `fd` (named `shown`, `prefix` beneath rsrc/) is
// one that `made` lists as it is now; otherwise the first that is not, and why. At the top,
// the list itself, the archive's temporary file while it is written and, where the archive
// stands for the list, the archive pass.
std::string Foreign(int fd, const std::string& shown, const std::string& prefix, const Listing& made, bool sha,
                    bool archiveIsList)
{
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
        const std::string path = shown + "/" + name, under = prefix + name;
        const bool top = prefix.empty(), file = S_ISREG(info.st_mode);
        // The prefix has 9 characters and six more follow, as in .res.zip.Ab12Cd.
        const bool ownTemporary = name.compare(0, 9, ".res.zip.") == 0 && name.size() == 15;
        if (top && file && (name == MadeFiles::kList || ownTemporary || (name == "res.zip" && archiveIsList)))
            continue;
        // The map is sorted, so the first name not before "res/fields/" shows whether anything
        // listed lies in that folder. A folder without a listed file below it is refused, even
        // when it is empty.
        const auto listed = made.lower_bound(under + "/");
        if (S_ISDIR(info.st_mode) && listed != made.end() && listed->first.compare(0, under.size() + 1, under + "/") == 0)
        {
            // The call inside takes over this new descriptor and closes it. The exceptions for the
            // top do not hold there, as the prefix is no longer empty.
            const int sub = openat(dirfd(dir.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const std::string inner = sub < 0 ? path + ": cannot be read" : Foreign(sub, path, under + "/", made, sha, false);
            if (!inner.empty())
                return inner;
            continue;
        }
        const auto found = made.find(under);
        if (!file || found == made.end())
            return path + (S_ISDIR(info.st_mode) ? ": is a folder that make did not write" : ": is not a file that make wrote there");
        const int in = openat(dirfd(dir.get()), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const std::string digest = in < 0 ? std::string() : Digest(in, sha);
        if (in >= 0)
            close(in);
        // A file that cannot be read has an empty digest and so counts as changed.
        if (found->second.first != static_cast<unsigned long long>(info.st_size) || digest != found->second.second)
            return path + ": has changed since make wrote it";
    }
    // Only what is present is judged: a listed file that has since been deleted is no reason to
    // refuse.
    return std::string();
}
}

// The first refusal ends the checks. A target that does not exist is accepted, while one that is a
// file or a link is refused by the flags of the open.
std::string MadeFiles::Refusal(const std::string& target)
{
    const int folder = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT ? std::string() : target + ": is not a folder make can write into (" + strerror(errno) + ")";
    std::string refusal;
    struct stat info;
    if (fstatat(folder, kSheet, &info, AT_SYMLINK_NOFOLLOW) == 0 && !IsOwnSheet(target + "/" + kSheet))
        refusal = target + "/" + kSheet + ": is not a contact sheet that make wrote, and make would write its own there";
    // The -1 also stands for "not tried", so the next test asks for an empty refusal again before
    // it trusts errno.
    const int rsrc = refusal.empty() ? openat(folder, "rsrc", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (refusal.empty() && rsrc < 0 && errno != ENOENT)
        refusal = target + "/rsrc: is not a folder that make made";
    if (rsrc >= 0)
    {
        const bool hasPackage = fstatat(rsrc, "res", &info, AT_SYMLINK_NOFOLLOW) == 0;
        const std::string definitions = ReadStart(rsrc, "res/definitions.txt", strlen(kMark));
        Listing made;
        const bool listed = ReadList(rsrc, made);
        if (hasPackage && definitions != kMark)
            refusal = target + "/rsrc/res: holds a package that make did not make";
        else if (!listed && hasPackage)
            ReadArchive(rsrc, made);
        // Foreign takes over rsrc, so it is closed here only when Foreign is not called. `listed`
        // also picks the digest: SHA-256 against made.txt, CRC-32 against the archive.
        if (refusal.empty())
            refusal = Foreign(rsrc, target + "/rsrc", "", made, listed, !listed && hasPackage);
        else
            close(rsrc);
    }
    close(folder);
    return refusal;
}

// Reads 33 + 53 = 86 bytes and compares the signature and the text chunk. The 25 bytes of IHDR
// between them vary with the picture and are not looked at.
bool MadeFiles::IsOwnSheet(const std::string& path)
{
    const std::string chunk = SheetChunk();
    const std::string start = ReadStart(AT_FDCWD, path.c_str(), kHeaderEnd + chunk.size());
    return start.size() == kHeaderEnd + chunk.size() && start.compare(0, 8, kPngSignature, 8) == 0 &&
           start.compare(kHeaderEnd, chunk.size(), chunk) == 0;
}

bool MadeFiles::WriteList(const std::string& rsrc)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    std::vector<std::string> names;
    for (fs::recursive_directory_iterator it(rsrc, failure), end; !failure && it != end; it.increment(failure))
        if (it->is_regular_file(failure))
            names.push_back(it->path().lexically_relative(rsrc).string());
    if (failure)
    {
        errno = failure.value();
        return false;
    }
    // Folders are read in no fixed order; sorting gives the same list for the same files.
    std::sort(names.begin(), names.end());
    std::string list = kListHeader;
    for (const std::string& name : names)
    {
        const int fd = open((rsrc + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        const std::string digest = fd < 0 || fstat(fd, &info) != 0 ? std::string() : Digest(fd, true);
        // close may overwrite errno, which the caller needs for its message.
        const int why = errno;
        if (fd >= 0)
            close(fd);
        if (digest.empty())
        {
            errno = why;
            return false;
        }
        list += std::to_string(info.st_size) + " " + digest + " " + name + "\n";
    }
    // The x makes this fail when made.txt exists, so an older list must be gone before the call.
    // The names were gathered earlier, and the list does not name itself.
    FILE* file = fopen((rsrc + "/" + kList).c_str(), "wxe");
    if (!file)
        return false;
    const bool written = fwrite(list.data(), 1, list.size(), file) == list.size();
    const int why = errno;
    // Buffered bytes may reach the disk only at fclose, so a full disk can show here first; errno
    // is then that of fclose.
    if (fclose(file) != 0 || !written)
    {
        if (!written)
            errno = why;
        return false;
    }
    return true;
}

std::string MadeFiles::MarkSheet(const std::string& png)
{
    // IHDR has to stand at byte 12, after the signature and the chunk's length, or the cut at 33
    // would not fall between two chunks.
    if (png.size() < kHeaderEnd || png.compare(0, 8, kPngSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
        return std::string();
    return png.substr(0, kHeaderEnd) + SheetChunk() + png.substr(kHeaderEnd);
}
