/*
 * Collects named package files, either as bytes held in memory or as paths read later, and packs
 * them into one zip archive. Two maps hold the collection, and each way of adding a name to one
 * erases it from the other. Both archive outputs go through WriteZip: ArchiveBytes gives it a
 * memory stream, WriteArchive a temporary file that it renames into place while holding a lock on
 * the folder. The static encoders touch none of that state; they turn pictures and samples into
 * byte strings of the kind Add takes.
 */
#include "package/package_writer.h"

#include "assets/asset_store.h"
#include "assets/regular_file.h"

#include <wx/datetime.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/palette.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Rounds a channel to the nearest of the levels 0 to 5, which lie 51 apart; adding 127 before
// dividing does the rounding. 25 gives 252 / 255 = 0, 26 gives 257 / 255 = 1, and 128 gives 767 /
// 255 = 3.
int CubeLevel(unsigned char value)
{
    return (value * 5 + 127) / 255;
}

// Appends the low `bytes` bytes of `value`, lowest first, whatever the host's byte order: 0x0102
// in two bytes becomes 02 01.
void PutLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

// The archive is written under this name and XXXXXX, then renamed over rsrc/res.zip.
const char* const kTemporaryPrefix = ".res.zip.";

// A file written at the offsets its writer seeks to, which remembers the first failed
// write and takes every byte after it as written: the toolkit's zip stream, once told of a
// failure, trips over its own state (an assertion for each entry, then a crash as it
// closes). The failure is looked at when the archive is done.
class CheckedFile : public wxOutputStream
{
public:
    explicit CheckedFile(int fd) : m_fd(fd) {}
    /// errno of the first write that failed; 0 when every byte went in.
    int Failure() const { return m_failure; }
    bool IsSeekable() const override { return true; }

protected:
    // Returns `size` even after a failure, so the caller must ask Failure() once the archive is
    // closed.
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        const char* at = static_cast<const char*>(buffer);
        for (size_t done = 0; done < size && m_failure == 0;)
        {
            // Writes at an explicit offset, so the descriptor's own position plays no part and a
            // seek only has to change m_position. A short write goes round again for the rest.
            const ssize_t put = pwrite(m_fd, at + done, size - done, off_t(m_position + wxFileOffset(done)));
            if (put < 0 && errno == EINTR)
                continue;
            // A write that takes nothing without an error counts as a full disk; otherwise the
            // loop would never end.
            if (put <= 0)
                m_failure = put < 0 ? errno : ENOSPC;
            else
                done += size_t(put);
        }
        // Moves on by the full size even when the write failed, so the offsets the zip stream asks
        // for stay consistent.
        m_position += wxFileOffset(size);
        m_end = std::max(m_end, m_position);
        return size;
    }
    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override
    {
        // m_end is the furthest byte written so far, not the current position, so seeking back
        // does not change what wxFromEnd means.
        const wxFileOffset at = mode == wxFromStart ? offset : mode == wxFromCurrent ? m_position + offset : m_end + offset;
        if (at < 0)
            return wxInvalidOffset;
        return m_position = at;
    }
    wxFileOffset OnSysTell() const override { return m_position; }

private:
    int m_fd;
    int m_failure = 0;
    wxFileOffset m_position = 0;
    wxFileOffset m_end = 0;
};

// Removes what a writer killed before its rename left: only names of its own kind.
void RemoveLeftovers(const std::string& folder)
{
    // Call this only with the folder lock held, since another writer's live temporary file has the
    // same kind of name.
    std::error_code failure;
    for (std::filesystem::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure))
    {
        const std::string name = it->path().filename().string();
        const size_t prefix = strlen(kTemporaryPrefix);
        // The prefix is 9 characters and mkstemp fills in 6 more, so only names of 15 characters
        // match, such as ".res.zip.a1B2c3"; res.zip itself never does.
        if (name.size() == prefix + 6 && name.compare(0, prefix, kTemporaryPrefix) == 0 &&
            std::all_of(name.begin() + long(prefix), name.end(), [](char c) { return isalnum((unsigned char)c); }) &&
            it->is_regular_file(failure))
            unlink(it->path().c_str());
    }
}
}

// Only entries held in memory are written; those in m_paths are already files on disk. Files
// written before a failure stay.
bool PackageWriter::WriteTree(const wxString& root) const
{
    for (const auto& [name, bytes] : m_files)
    {
        const wxString path = root + "/rsrc/res/" + wxString::FromUTF8(name);
        wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
        FILE* file = fopen(path.fn_str(), "wb");
        if (!file)
            return false;
        const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose comes first in the test so that the file is closed even after a short write. Its
        // result matters too, because buffered bytes may only reach the disk here.
        if (fclose(file) != 0 || !written)
            return false;
    }
    return true;
}

void PackageWriter::Add(const std::string& name, const std::string& bytes)
{
    // A name must be in one map only, or it would be counted twice and get two entries in the
    // archive.
    m_paths.erase(name);
    m_files[name] = bytes;
}

void PackageWriter::AddFile(const std::string& name, const wxString& path)
{
    m_files.erase(name);
    m_paths[name] = path;
}

bool PackageWriter::WriteZip(wxOutputStream& out, bool stored, wxString& error) const
{
    std::vector<std::string> names;
    for (const auto& file : m_files)
        names.push_back(file.first);
    for (const auto& file : m_paths)
        names.push_back(file.first);
    // Each map is in order by itself, but the two lists joined are not.
    std::sort(names.begin(), names.end());

    // Names are stored byte for byte. When they are all UTF-8 the archive says so;
    // otherwise the bytes that are not UTF-8 pass through as they are.
    static wxMBConvUTF8 keepBytes(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    bool allUtf8 = true;
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so an empty name has to
    // be let through separately.
    for (const std::string& name : names)
        allUtf8 = allUtf8 && (name.empty() || !wxString::FromUTF8(name).empty());
    wxMBConv& conv = allUtf8 ? static_cast<wxMBConv&>(wxConvUTF8) : keepBytes;
    wxZipOutputStream zip(out, stored ? 0 : 9, conv);
    const wxDateTime stamp(1, wxDateTime::Jan, 2020, 12, 0, 0);
    std::string read;
    for (const std::string& name : names)
    {
        const auto held = m_files.find(name);
        const std::string* bytes = held != m_files.end() ? &held->second : &read;
        if (held == m_files.end())
        {
            const wxString& path = m_paths.at(name);
            wxString fault;
            std::unique_ptr<wxInputStream> in(OpenRegularFile(path, kMaxAssetBytes, &fault));
            if (!in || !AssetStore::ReadAll(*in, read))
            {
                // A null stream means the file could not be opened, and `fault` says why; with a
                // stream, it was the reading that failed, which is reported as a file over the
                // bound.
                error = path + ": " + (in ? LargerThan(kMaxAssetBytes) : fault);
                return false;
            }
        }
        // The zip stream takes ownership of the entry in PutNextEntry, so it is not deleted here.
        auto* entry = new wxZipEntry(wxString(name.data(), keepBytes, name.size()), stamp, wxFileOffset(bytes->size()));
        if (stored)
            entry->SetMethod(wxZIP_METHOD_STORE);
        zip.PutNextEntry(entry);
        zip.Write(bytes->data(), bytes->size());
    }
    // Close writes the central directory, so the result is known only after it. Write errors on a
    // CheckedFile do not show here.
    return zip.Close() && out.IsOk();
}

// Gives an empty string when WriteZip fails; the reason is dropped.
std::string PackageWriter::ArchiveBytes(bool stored) const
{
    wxMemoryOutputStream memory;
    wxString error;
    if (!WriteZip(memory, stored, error))
        return std::string();
    std::string out(memory.GetLength(), '\0');
    memory.CopyTo(&out[0], out.size());
    return out;
}

bool PackageWriter::WriteArchive(const wxString& root, bool stored, wxString* error) const
{
    wxString failure;
    // An empty `why` means the reason is in errno, so errno must still hold the failed call's
    // value when this is called.
    const auto failed = [&](wxString why) {
        if (why.empty())
            why = root + "/rsrc: " + wxString::FromUTF8(strerror(errno));
        if (error)
            *error = why;
        return false;
    };
    const wxString folder = root + "/rsrc";
    wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    // One writer at a time, so that the temporary files a killed one left can go; the
    // lock goes with the process, however it ends.
    struct FolderLock
    {
        int fd;
        ~FolderLock()
        {
            if (fd >= 0)
                close(fd);
        }
    } lock{open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // The folder itself is locked, so no lock file is needed. flock waits for another writer to
    // finish, and the lock is held until this method returns, after the rename.
    if (lock.fd < 0 || flock(lock.fd, LOCK_EX) != 0)
        return failed(wxString());
    RemoveLeftovers(std::string(folder.fn_str()));

    const std::string target = (folder + "/res.zip").fn_str().data();
    std::string temporary = (folder + "/" + kTemporaryPrefix + "XXXXXX").fn_str().data();
    // mkstemp replaces the XXXXXX in place. The file is in the target's own folder, so the rename
    // stays within one file system.
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return failed(wxString());
    CheckedFile out(fd);
    // EIO only marks the failure; when WriteZip gave a reason in `failure`, that text is reported
    // instead.
    int why = WriteZip(out, stored, failure) ? out.Failure() : EIO;
    // mkstemp makes the file readable by its owner alone, hence the fchmod. The fsync must come
    // before the rename, so that res.zip does not come to name data that has not reached the disk.
    if (why == 0 && (fchmod(fd, 0644) != 0 || fsync(fd) != 0))
        why = errno;
    // The descriptor is closed in every case, but a close error does not hide an earlier one.
    if (close(fd) != 0 && why == 0)
        why = errno;
    if (why == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        why = errno;
    if (why != 0)
    {
        unlink(temporary.c_str());
        // unlink may have changed errno, and failed() reads it when `failure` is empty.
        errno = why;
        return failed(failure);
    }
    return true;
}

// Files taken before a failure stay in m_paths, so a false result leaves the collection partly
// filled.
bool PackageWriter::AddTree(const wxString& folder, wxString& error)
{
    namespace fs = std::filesystem;
    const std::string base(folder.fn_str());
    std::error_code failure;
    if (!fs::is_directory(base, failure))
    {
        error = folder + ": not a folder";
        return false;
    }
    const std::string package = fs::canonical(base, failure).string();
    // The package folder is the first one on the walk, so a link back to the top counts as a loop.
    std::vector<std::string> walking{package};
    return AddFolder(base, "", package, walking, error);
}

bool PackageWriter::AddFolder(const std::string& folder, const std::string& prefix, const std::string& package,
                              std::vector<std::string>& walking, wxString& error)
{
    namespace fs = std::filesystem;
    const auto shown = [](const fs::path& path) { return wxString(path.c_str(), *wxConvFileName); };
    std::error_code failure;
    std::vector<fs::path> paths;
    // Listing the whole folder first closes it before going into its subfolders, so depth costs no
    // open handles. The order found does not matter, as WriteZip sorts the names.
    for (fs::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure))
        paths.push_back(it->path());
    if (failure)
    {
        error = shown(folder) + ": " + wxString::FromUTF8(failure.message());
        return false;
    }
    for (const fs::path& path : paths)
    {
        const std::string name = prefix + path.filename().string();
        if (fs::is_symlink(path, failure))
        {
            // Only links that stay inside the package, whatever their target says.
            const fs::path link = fs::read_symlink(path, failure);
            const fs::path target = fs::weakly_canonical(path, failure);
            if (failure)
            {
                error = shown(path) + ": is a link to " + shown(link) +
                        (failure.value() == ELOOP ? wxString(", which leads round in a loop")
                                                  : ", which cannot be followed: " + wxString::FromUTF8(failure.message()));
                return false;
            }
            // Compares whole path components: with the package at /p, /p/a/b gives a/b, while
            // /p2/x gives ../p2/x and is refused, though it starts with the same characters.
            const fs::path inside = target.lexically_relative(package);
            if (inside.empty() || *inside.begin() == "..")
            {
                error = shown(path) + ": is a link to " + shown(link) + ", outside the package folder";
                return false;
            }
        }
        // is_directory follows links, so the check above must come first.
        if (fs::is_directory(path, failure))
        {
            const std::string real = fs::canonical(path, failure).string();
            // `walking` holds the real paths of the folders on the current descent only. Two links
            // to the same folder side by side are therefore fine; only a folder met inside itself
            // is refused.
            if (std::find(walking.begin(), walking.end(), real) != walking.end())
            {
                error = shown(path) + ": is a link to a folder that holds it, so the tree would never end";
                return false;
            }
            walking.push_back(real);
            const bool added = AddFolder(path.string(), name + "/", package, walking, error);
            walking.pop_back();
            if (!added)
                return false;
            continue;
        }
        // Only regular files (or links to them) are read, and no larger than the game
        // reads: a named pipe would block, a device never end.
        std::unique_ptr<wxInputStream> in(OpenRegularFile(shown(path), kMaxAssetBytes, &error));
        // The stream is opened only as a check and dropped at once; WriteZip opens the file again
        // when it needs the bytes.
        if (!in)
        {
            error = shown(path) + ": " + error;
            return false;
        }
        m_files.erase(name);
        m_paths[name] = shown(path);
    }
    return true;
}

std::set<uint32_t> PackageWriter::Colours(const wxImage& image, size_t limit)
{
    const unsigned char* data = image.GetData();
    const size_t pixels = size_t(image.GetWidth()) * size_t(image.GetHeight());
    std::set<uint32_t> colours;
    // Stops at `limit` + 1 colours, so a set no larger than `limit` is complete, and a larger one
    // only says there are too many.
    for (size_t i = 0; i < pixels && colours.size() <= limit; ++i)
        colours.insert(uint32_t(data[3 * i]) << 16 | uint32_t(data[3 * i + 1]) << 8 | data[3 * i + 2]);
    return colours;
}

std::string PackageWriter::EncodeGif(const wxImage& source)
{
    // A deep copy, because the pixels are changed in place below and the caller's picture must
    // keep its own.
    wxImage image = source.Copy();
    const bool masked = image.HasMask();
    unsigned char mr = 0, mg = 0, mb = 0;
    if (masked)
    {
        mr = image.GetMaskRed();
        mg = image.GetMaskGreen();
        mb = image.GetMaskBlue();
    }
    unsigned char* data = image.GetData();
    const size_t pixels = size_t(image.GetWidth()) * image.GetHeight();
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    // A picture of a palette's worth of colours keeps them exactly, in colour order.
    const std::set<uint32_t> colours = Colours(image, 256);
    if (colours.size() <= 256)
    {
        for (const uint32_t colour : colours)
        {
            red[count] = static_cast<unsigned char>(colour >> 16);
            green[count] = static_cast<unsigned char>(colour >> 8);
            blue[count] = static_cast<unsigned char>(colour);
            ++count;
        }
        image.SetPalette(wxPalette(count, red, green, blue));
        return SavedGif(image);
    }
    // Any other picture: every colour snapped onto the cube; the mask colour keeps its own
    // palette entry.
    for (size_t i = 0; i < pixels; ++i)
    {
        unsigned char* p = data + 3 * i;
        // Snapping a masked pixel would move it off the mask colour, and it would no longer be
        // transparent.
        if (masked && p[0] == mr && p[1] == mg && p[2] == mb)
            continue;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>(CubeLevel(p[c]) * 51);
    }
    // Fills 216 entries with blue changing fastest, so a cube colour sits at 36r + 6g + b. With
    // the mask colour that makes at most 217, within the 256 a GIF palette allows.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b, ++count)
            {
                red[count] = static_cast<unsigned char>(r * 51);
                green[count] = static_cast<unsigned char>(g * 51);
                blue[count] = static_cast<unsigned char>(b * 51);
            }
    if (masked)
    {
        red[count] = mr;
        green[count] = mg;
        blue[count] = mb;
        ++count;
    }
    image.SetPalette(wxPalette(count, red, green, blue));
    return SavedGif(image);
}

// Needs the toolkit's GIF handler to be registered and a palette set on the image; gives an empty
// string when saving fails.
std::string PackageWriter::SavedGif(const wxImage& image)
{
    wxMemoryOutputStream memory;
    if (!image.SaveFile(memory, wxBITMAP_TYPE_GIF))
        return std::string();
    std::string out(memory.GetLength(), '\0');
    memory.CopyTo(&out[0], out.size());
    return out;
}

std::string PackageWriter::EncodeWav(const std::vector<float>& samples, int rate)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the data header make 36. 100 samples give 200 data bytes and a size of 236.
    PutLittleEndian(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);  // PCM
    PutLittleEndian(out, 1, 2);  // mono
    PutLittleEndian(out, uint32_t(rate), 4);
    // Bytes per second, then bytes per sample frame and bits per sample; all three must agree with
    // mono 16-bit data.
    PutLittleEndian(out, uint32_t(rate) * 2, 4);
    PutLittleEndian(out, 2, 2);
    PutLittleEndian(out, 16, 2);
    out += "data";
    PutLittleEndian(out, dataBytes, 4);
    for (float s : samples)
    {
        // Without the clamp, 1.5 would scale to about 49150, which does not fit in 16 bits.
        const float clipped = std::max(-1.0f, std::min(1.0f, s));
        // Scaling by 32767 keeps both ends in range: -1 becomes -32767, or 0x8001, written as 01
        // 80.
        PutLittleEndian(out, uint32_t(uint16_t(int16_t(std::lround(clipped * 32767.0f)))), 2);
    }
    return out;
}
