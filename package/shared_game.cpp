/*
 * Opens a ZIP as a shared game once its directory has passed a short list of names, sizes and file
 * kinds, then hands out or unpacks its entries. Open checks the file itself and lets ReadDirectory
 * put each directory record through CheckEntry, so a caller gets an object only when all of them
 * passed. Read and Unpack then draw bytes through Stream, which compares them with the same
 * records. Failures come back as false or nullptr with a sentence in error, which the outer
 * methods complete with the name of the file or folder.
 */
#include "package/shared_game.h"

#include "assets/asset_limits.h"
#include "assets/zip_end.h"
#include "package/staging.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const SharedGame::kMimeType = "application/x-tavrino";
// 314,572,800 bytes, well under 4 GiB, so sizes and offsets fit a ZIP's 32-bit fields without
// ZIP64.
const uint64_t SharedGame::kMaxBytes = uint64_t(300) << 20;
const uint64_t SharedGame::kMaxPreviewBytes = uint64_t(16) << 20;
const char* const SharedGame::kTypeEntry = "mimetype";
const char* const SharedGame::kPreviewEntry = "preview.png";
const char* const SharedGame::kArchiveEntry = "rsrc/res.zip";

namespace
{
const char* const kArchive = SharedGame::kArchiveEntry;
const char* const kPreview = SharedGame::kPreviewEntry;
const char* const kTypeEntry = SharedGame::kTypeEntry;
const uint64_t kMaxPreviewBytes = SharedGame::kMaxPreviewBytes;
// The directory of a file that holds three entries needs no more than this.
const uint16_t kMaxEntries = 16;
// A deck's archive and a PNG hardly shrink; many times over is a bomb, not a game.
const uint64_t kMaxRatio = 20;

bool Fail(std::string& error, const std::string& why)
{
    error = why;
    return false;
}

std::string Megabytes(uint64_t bytes)
{
    // Rounds up, so a size just over a limit does not read as the limit: 300 MB plus one byte
    // gives 301 MB.
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

uint16_t Get16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Get32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Loops because pread may return less than asked. End of file counts as failure, so a file cut
// short after its size was taken is refused. A count of zero succeeds without reading.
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

}

SharedGame::SharedGame(int fd, const std::string& file) : m_fd(fd), m_file(file)
{
}

SharedGame::~SharedGame()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::unique_ptr<SharedGame> SharedGame::Open(const std::string& file, std::string& error)
{
    // Non-blocking, so that a pipe of that name does not wait for a writer.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        error = file + ": " + strerror(errno);
        return nullptr;
    }
    // Owns the descriptor from here on, so each early return below closes it. The constructor is
    // private, which rules out make_unique.
    std::unique_ptr<SharedGame> game(new SharedGame(fd, file));
    struct stat info;
    // Asked of the descriptor, not the path, so the file checked is the one read later even if the
    // path is replaced.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        error = file + ": is not a regular file";
        return nullptr;
    }
    if (uint64_t(info.st_size) > kMaxBytes)
    {
        error = file + ": is larger than a shared game may be (" + Megabytes(kMaxBytes) + ")";
        return nullptr;
    }
    if (!game->ReadDirectory(uint64_t(info.st_size), error))
    {
        error = file + ": " + error;
        return nullptr;
    }
    return game;
}

bool SharedGame::ReadDirectory(uint64_t fileSize, std::string& error)
{
    // Known by its first bytes: a stored entry "mimetype" that holds the type.
    const std::string type = kMimeType;
    // 30 bytes of local header, 8 of name and 21 of type make 59, with the type looked for at byte
    // 38.
    std::string head(30 + 8 + type.size(), '\0');
    if (fileSize < head.size() || !ReadAt(m_fd, 0, &head[0], head.size()) || head.compare(0, 4, "PK\3\4") != 0)
        return Fail(error, "is not a shared Tavrino game: it is not a ZIP archive");
    if (head.compare(30, 8, kTypeEntry) != 0 || head.compare(38, type.size(), type) != 0)
        return Fail(error, "is not a shared Tavrino game: it is a ZIP archive that does not begin with the game's type");

    ZipEnd end;
    if (!end.Find(m_fd, 0, fileSize))
        return Fail(error, "is damaged: the ZIP archive has no directory at its end");
    const uint16_t count = end.entries;
    const uint64_t directorySize = end.directorySize, directoryOffset = end.directoryOffset;
    const uint64_t endOffset = end.at;
    if (end.disk != 0 || end.directoryDisk != 0 || end.diskEntries != count)
        return Fail(error, "is damaged: the ZIP archive spans several disks");
    // Four to sixteen entries still go on to the loop, which reports the foreign or repeated name:
    // with three names allowed once each, a fourth entry cannot pass.
    if (count > kMaxEntries)
        return Fail(error, "holds " + std::to_string(count) + " entries; a shared game holds three");
    if (directoryOffset + directorySize > endOffset)
        return Fail(error, "is damaged: its ZIP directory lies outside the file");
    std::string directory(size_t(directorySize), '\0');
    if (!ReadAt(m_fd, directoryOffset, &directory[0], directory.size()))
        return Fail(error, "cannot be read");
    // Set before the loop: CheckEntry measures entries against it, and at its initial 0 each one
    // would seem to lie outside the file.
    m_directoryOffset = directoryOffset;

    std::set<std::string> names;
    uint64_t total = 0;
    size_t pos = 0;
    for (uint16_t i = 0; i < count; ++i)
    {
        // pos never exceeds directory.size(), because each step was measured before it was taken,
        // so the unsigned subtraction cannot wrap.
        if (directory.size() - pos < 46 || directory.compare(pos, 4, "PK\1\2") != 0)
            return Fail(error, "is damaged: its ZIP directory ends early");
        const auto* c = reinterpret_cast<const unsigned char*>(directory.data() + pos);
        const size_t nameLength = Get16(c + 28), extra = Get16(c + 30), comment = Get16(c + 32);
        if (directory.size() - pos - 46 < nameLength + extra + comment)
            return Fail(error, "is damaged: its ZIP directory ends early");
        Entry entry;
        entry.name = directory.substr(pos + 46, nameLength);
        entry.method = Get16(c + 10);
        entry.crc = Get32(c + 16);
        entry.packed = Get32(c + 20);
        entry.size = Get32(c + 24);
        entry.offset = Get32(c + 42);
        if (!CheckEntry(entry, Get16(c + 4), Get32(c + 38), Get16(c + 8), error))
            return false;
        // Read takes the first entry of a name and Unpack refuses an existing file, so a name may
        // stand for one entry only.
        if (!names.insert(entry.name).second)
            return Fail(error, entry.name + ": is in the file twice");
        // CheckEntry has bounded each size, so the sum cannot overflow. A 290 MB archive and a 15
        // MB preview pass alone but are refused here at 305 MB.
        total += entry.size;
        if (total > kMaxBytes)
            return Fail(error, "would unpack to more than a shared game may hold (" + Megabytes(kMaxBytes) + ")");
        m_entries.push_back(entry);
        pos += 46 + nameLength + extra + comment;
    }
    if (!names.count(kArchive))
        return Fail(error, "holds no package: there is no rsrc/res.zip in it");
    return true;
}

bool SharedGame::CheckEntry(const Entry& entry, uint16_t madeBy, uint32_t attributes, uint16_t flags,
                            std::string& error) const
{
    const std::string& name = entry.name;
    const std::string shown = name.empty() ? std::string("an entry without a name") : name;
    if (name.find('\0') != std::string::npos || name.empty())
        return Fail(error, shown + ": is not a name a file may have");
    if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return Fail(error, shown + ": is an absolute path; a shared game names its files inside itself");
    // The added slashes make .. match only as a whole component: a/.. becomes /a/../ and is
    // refused, while a..b gets past this test.
    const std::string slashed = "/" + name + "/";
    if (slashed.find("/../") != std::string::npos || name.find('\\') != std::string::npos)
        return Fail(error, shown + ": leads out of the package's folder");
    // A made-by high byte of 3 means Unix, where the upper 16 attribute bits hold the file mode:
    // 0100644 is a plain file, 0120777 a link. A mode without type bits is accepted.
    const uint32_t mode = attributes >> 16;
    if (madeBy >> 8 == 3 && (mode & S_IFMT) != 0 && !S_ISREG(mode))
        return Fail(error, shown + (S_ISLNK(mode)  ? ": is a link; a shared game holds plain files only"
                                    : S_ISDIR(mode) ? ": is a folder; a shared game holds plain files only"
                                                    : ": is a device or another special file; a shared game holds "
                                                      "plain files only"));
    // This list alone settles which names pass; the name tests above refuse nothing it would let
    // through and only give a closer reason.
    if (name != kTypeEntry && name != kPreview && name != kArchive)
        return Fail(error, shown + ": is not part of a shared game (it holds mimetype, preview.png and rsrc/res.zip)");
    if ((name == kTypeEntry) != (entry.offset == 0))
        return Fail(error, shown + ": is not where a shared game keeps it");
    if (flags & 1)
        return Fail(error, shown + ": is encrypted");
    // All ones in such a field is the ZIP64 sign that the true value stands in the extra field,
    // which is not read here.
    if (entry.packed == 0xffffffff || entry.size == 0xffffffff || entry.offset == 0xffffffff)
        return Fail(error, shown + ": is larger than a shared game may hold (" + Megabytes(kMaxBytes) + ")");
    const uint64_t bound = name == kTypeEntry ? 64 : name == kPreview ? kMaxPreviewBytes : kMaxBytes;
    if (entry.size > bound)
        return Fail(error, shown + ": declares " + Megabytes(entry.size) + ", more than a shared game's " + name +
                               " may hold (" + Megabytes(bound) + ")");
    if (entry.method == 0 && entry.packed != entry.size)
        return Fail(error, shown + ": declares " + std::to_string(entry.size) + " bytes stored in " +
                               std::to_string(entry.packed));
    // Counting at least 1,024 packed bytes leaves room for tiny entries that shrink well: 100
    // packed bytes may declare up to 20,480, while 1 MB may declare up to 20 MB.
    if (entry.method == 8 && entry.size > std::max<uint64_t>(entry.packed, 1024) * kMaxRatio)
        return Fail(error, shown + ": would inflate " + std::to_string(entry.size / std::max<uint64_t>(entry.packed, 1)) +
                               " times over, as no game's files do");
    if (entry.method != 0 && entry.method != 8)
        return Fail(error, shown + ": is compressed with a method a shared game does not use");
    // A first test with the fixed 30-byte header only; Stream repeats it once the local name and
    // extra lengths are known. Values from 32-bit fields cannot wrap the 64-bit sum.
    if (entry.offset + 30 + entry.packed > m_directoryOffset)
        return Fail(error, shown + ": is damaged: its bytes lie outside the file");
    return true;
}

// Pieces reach sink before the final length and checksum are known, so on false the caller must
// discard what it received. A sink that returns false ends the reading and has to set error
// itself. It is never handed more than entry.size bytes in total.
template <typename Sink>
bool SharedGame::Stream(const Entry& entry, Sink&& sink, std::string& error) const
{
    unsigned char local[30];
    if (!ReadAt(m_fd, entry.offset, local, sizeof local) || memcmp(local, "PK\3\4", 4) != 0)
        return Fail(error, entry.name + ": is damaged: its header is missing");
    // The local header has its own extra field, which may differ in length from the directory's,
    // so the start is worked out from these lengths.
    const uint64_t start = entry.offset + 30 + Get16(local + 26) + Get16(local + 28);
    std::string name(Get16(local + 26), '\0');
    if (!ReadAt(m_fd, entry.offset + 30, &name[0], name.size()) || name != entry.name ||
        Get16(local + 8) != entry.method)
        return Fail(error, entry.name + ": is damaged: its header does not match the directory");
    // Flag bit 3 means the sizes were written after the data and these fields may hold zero; the
    // directory's numbers are then used alone.
    if (!(Get16(local + 6) & 8) && (Get32(local + 18) != entry.packed || Get32(local + 22) != entry.size))
        return Fail(error, entry.name + ": declares one size in its header and another in the directory");
    if (start + entry.packed > m_directoryOffset)
        return Fail(error, entry.name + ": is damaged: its bytes lie outside the file");

    z_stream z{};
    // Negative window bits ask zlib for raw deflate, as ZIP stores it, without a zlib header.
    if (entry.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return Fail(error, entry.name + ": cannot be inflated: out of memory");
    // Frees zlib's state on each way out; for a stored entry the pointer is null and inflateEnd is
    // not called.
    std::unique_ptr<z_stream, int (*)(z_stream*)> inflating(entry.method == 8 ? &z : nullptr, inflateEnd);
    std::vector<unsigned char> in(65536), out(65536);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t read = 0, made = 0;
    bool ended = entry.method == 0;
    // A deflate stream that has used up its packed bytes without ending goes round once more, to
    // be caught by the zero count.
    while (read < entry.packed || (entry.method == 8 && !ended))
    {
        const size_t count = size_t(std::min<uint64_t>(in.size(), entry.packed - read));
        if (count == 0)
            return Fail(error, entry.name + ": is damaged: its compressed bytes end early");
        if (!ReadAt(m_fd, start + read, in.data(), count))
            return Fail(error, entry.name + ": cannot be read");
        read += count;
        z.next_in = in.data();
        z.avail_in = uInt(count);
        do
        {
            size_t got = count;
            const unsigned char* piece = in.data();
            if (entry.method == 8)
            {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                const int status = inflate(&z, Z_NO_FLUSH);
                // Z_BUF_ERROR only says no progress was possible, as when the last round filled
                // out exactly and no input is left, so it is not damage.
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                    return Fail(error, entry.name + ": is damaged: its compressed bytes do not inflate");
                ended = status == Z_STREAM_END;
                got = out.size() - z.avail_out;
                piece = out.data();
            }
            // Never past what the directory declared: a bomb stops at its first lie.
            if (made + got > entry.size)
                return Fail(error, entry.name + ": holds more than the " + std::to_string(entry.size) +
                                       " bytes it declares");
            made += got;
            crc = crc32(crc, piece, uInt(got));
            if (got > 0 && !sink(reinterpret_cast<const char*>(piece), got, error))
                return false;
            // Otherwise goes round again while input is left or out came back full, since zlib may
            // still hold output after taking all its input.
            if (entry.method == 0 || ended)
                break;
        } while (z.avail_in > 0 || z.avail_out == 0);
        if (entry.method == 8 && ended)
            break;
    }
    if (made != entry.size)
        return Fail(error, entry.name + ": holds " + std::to_string(made) + " bytes, not the " +
                               std::to_string(entry.size) + " it declares");
    if (uint32_t(crc) != entry.crc)
        return Fail(error, entry.name + ": is damaged: its checksum does not match");
    return true;
}

bool SharedGame::Read(const std::string& name, uint64_t maxBytes, std::string& bytes, std::string& error) const
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; });
    if (found == m_entries.end())
        return Fail(error, m_file + ": holds no " + name);
    // Testing the declared size bounds the result too, since Stream stops an entry that holds more
    // than it declares.
    if (found->size > maxBytes)
        return Fail(error, m_file + ": " + name + " is larger than " + Megabytes(maxBytes));
    bytes.clear();
    bytes.reserve(size_t(found->size));
    const bool read = Stream(*found, [&bytes](const char* piece, size_t count, std::string&) {
        bytes.append(piece, count);
        return true;
    }, error);
    if (!read)
        error = m_file + ": " + error;
    return read;
}

bool SharedGame::Unpack(const std::string& folder, std::string& error) const
{
    // Every file made relative to the folder's descriptor, new, never through a link.
    const int root = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0)
        return Fail(error, folder + ": " + strerror(errno));
    int rsrc = -1;
    if (mkdirat(root, "rsrc", 0755) == 0)
        rsrc = openat(root, "rsrc", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // From here done carries the outcome: once false, the loop passes over the remaining entries
    // and control still reaches the closes below.
    bool done = rsrc >= 0 || Fail(error, folder + "/rsrc: " + strerror(errno));
    for (const Entry& entry : m_entries)
    {
        if (!done || entry.name == kTypeEntry)
            continue;
        const bool archive = entry.name == kArchive;
        // Readable as well as writable, because CheckArchive reads the archive back through this
        // descriptor.
        const int fd = openat(archive ? rsrc : root, archive ? "res.zip" : kPreview,
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            done = Fail(error, folder + "/" + entry.name + ": " + strerror(errno));
            continue;
        }
        done = Stream(entry, [&](const char* piece, size_t count, std::string& why) {
            for (size_t put = 0; put < count;)
            {
                const ssize_t wrote = ::write(fd, piece + put, count - put);
                if (wrote <= 0)
                    return Fail(why, folder + "/" + entry.name + ": " + strerror(errno ? errno : ENOSPC));
                put += size_t(wrote);
            }
            return true;
        }, error);
        // Stream succeeds only when exactly entry.size bytes went to the sink, so that is the
        // file's size now.
        if (done && archive)
            done = CheckArchive(fd, entry.size, error);
        // Write failures already begin with the folder's path; those about the shared file's
        // content begin with the entry's name and get the file's name in front.
        if (!done && error.compare(0, folder.size(), folder) != 0)
            error = m_file + ": " + error;
        if (close(fd) != 0 && done)
            done = Fail(error, folder + "/" + entry.name + ": " + strerror(errno));
    }
    if (rsrc >= 0)
        close(rsrc);
    close(root);
    return done;
}

bool SharedGame::CheckArchive(int fd, uint64_t size, std::string& error) const
{
    // Its count from its end record alone: millions of empty entries cost nothing to ship.
    ZipEnd end;
    if (!end.Find(fd, 0, size))
        return Fail(error, std::string(kArchive) + ": is not a ZIP archive: it has no directory at its end");
    // 0xffff may stand for a count too big for 16 bits, so the message gives a lower limit instead
    // of a number.
    if (end.entries > kMaxArchiveEntries)
        return Fail(error, std::string(kArchive) + ": holds " +
                               (end.entries == 0xffff ? std::string("more than 65,534") : std::to_string(end.entries)) +
                               " entries, more than a game's archive may hold (" +
                               std::to_string(kMaxArchiveEntries) + ")");
    return true;
}

std::unique_ptr<Staging> SharedGame::UnpackUnder(const std::string& parent, std::string& error, bool& cannotWrite) const
{
    std::error_code failure;
    std::filesystem::create_directories(parent, failure);
    // Marked as make's staging folders are: a killed reader's leftovers go with the next.
    std::unique_ptr<Staging> staging = failure ? nullptr : Staging::Make(parent, ".shared.");
    // Settled before Unpack runs, so it stays false for a failure while unpacking, a write error
    // included.
    cannotWrite = !staging;
    if (!staging)
    {
        error = parent + ": " + (failure ? failure.message() : strerror(errno));
        return nullptr;
    }
    if (!Unpack(staging->Path(), error))
        return nullptr;  // the staging folder goes, with what was written
    return staging;
}
