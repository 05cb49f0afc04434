/*
 * Collects package files in a map from entry name to bytes and writes that map out. AddTree fills
 * the map from a folder on disk, and the const writers only read it, so everything must be added
 * before they run. WriteTree makes one disk file per entry, while WriteArchive has ArchiveBytes
 * build the whole zip in memory before it touches the old one. The GIF and WAV encoders are static
 * and leave the map alone; they return bytes that a caller can add as an entry.
 */
#include "tools/package_writer.h"

#include "assets/asset_store.h"
#include "assets/regular_file.h"

#include <wx/datetime.h>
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

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Rounds a channel to the nearest of six levels, 0 to 5; adding 127, about half the divisor, makes
// the integer division round. 127 gives 762 / 255 = 2, and 128 gives 767 / 255 = 3.
int CubeLevel(unsigned char value)
{
    return (value * 5 + 127) / 255;
}

// Appends the lowest byte first and drops whatever lies above `bytes`: 0x1234 in 2 bytes becomes
// 34 12.
void PutLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}
}

bool PackageWriter::WriteTree(const wxString& root) const
{
    // Files already in the folder under names that are not in the map stay there.
    for (const auto& [name, bytes] : m_files)
    {
        const wxString path = root + "/rsrc/res/" + wxString::FromUTF8(name);
        // Entry names may contain folders, which have to exist before fopen; if one can't be made,
        // fopen fails and reports it.
        wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
        FILE* file = fopen(path.fn_str(), "wb");
        if (!file)
            return false;
        const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose comes first in the test so the file is closed even after a short write. It also
        // flushes the buffer, so a full disk may only show up here.
        if (fclose(file) != 0 || !written)
            return false;
    }
    return true;
}

std::string PackageWriter::ArchiveBytes(bool stored) const
{
    std::string out;
    {
        wxMemoryOutputStream memory;
        {
            // Names are stored byte for byte. When they are all UTF-8 the archive says so;
            // otherwise the bytes that are not UTF-8 pass through as they are.
            static wxMBConvUTF8 keepBytes(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
            bool allUtf8 = true;
            // FromUTF8 gives an empty string for invalid input, so a name that is really empty
            // must be let through separately.
            for (const auto& file : m_files)
                allUtf8 = allUtf8 && (file.first.empty() || !wxString::FromUTF8(file.first).empty());
            wxMBConv& conv = allUtf8 ? static_cast<wxMBConv&>(wxConvUTF8) : keepBytes;
            wxZipOutputStream zip(memory, stored ? 0 : 9, conv);
            const wxDateTime stamp(1, wxDateTime::Jan, 2020, 12, 0, 0);
            for (const auto& [name, bytes] : m_files)
            {
                // The zip stream takes ownership of the entry in PutNextEntry, so it is not
                // deleted here.
                auto* entry = new wxZipEntry(wxString(name.data(), keepBytes, name.size()), stamp,
                                             wxFileOffset(bytes.size()));
                if (stored)
                    entry->SetMethod(wxZIP_METHOD_STORE);
                zip.PutNextEntry(entry);
                zip.Write(bytes.data(), bytes.size());
            }
            // Close writes the zip's central directory; the bytes copied out below would be no
            // readable archive without it.
            zip.Close();
        }
        out.resize(memory.GetLength());
        memory.CopyTo(&out[0], out.size());
    }
    return out;
}

bool PackageWriter::WriteArchive(const wxString& root, bool stored) const
{
    wxFileName::Mkdir(root + "/rsrc", 0755, wxPATH_MKDIR_FULL);
    const std::string bytes = ArchiveBytes(stored);
    const std::string target = (root + "/rsrc/res.zip").fn_str().data();
    // The temporary file sits in the target's own folder because rename replaces a file in one
    // step only within a file system. mkstemp overwrites the X's in place, hence the non-const
    // string.
    std::string temporary = (root + "/rsrc/.res.zip.XXXXXX").fn_str().data();
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size())
    {
        // write may take fewer bytes than asked, so the loop goes on from `done`; an error or zero
        // ends it and leaves `done` short.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // mkstemp creates the file readable by its owner alone, so the mode is widened. The fsync
    // comes before the rename so that the final name never points at data not yet flushed.
    const bool written = done == bytes.size() && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close runs whatever happened before, and rename is reached only when all earlier steps
    // succeeded.
    if (close(fd) != 0 || !written || rename(temporary.c_str(), target.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Files added before a failure stay in the map, so a caller that gets false holds a partial
// package.
bool PackageWriter::AddTree(const wxString& folder, wxString& error)
{
    namespace fs = std::filesystem;
    const fs::path base(folder.fn_str().data());
    std::error_code failure;
    if (!fs::is_directory(base, failure))
    {
        error = folder + ": not a folder";
        return false;
    }
    // Link targets are compared with the resolved base, since the folder itself may be reached
    // through a link.
    const fs::path realBase = fs::canonical(base, failure);
    const auto shown = [](const fs::path& path) { return wxString(path.c_str(), *wxConvFileName); };
    for (fs::recursive_directory_iterator it(base, failure), end; it != end; it.increment(failure))
    {
        if (failure)
            break;
        // is_directory follows links, and the iterator does not descend into linked folders, so a
        // link to a folder adds nothing.
        if (it->is_directory(failure))
            continue;
        // Each file under its own path in the tree, links included; never a name that
        // leaves the package.
        const fs::path relative = it->path().lexically_relative(base);
        const std::string name = relative.generic_string();
        if (relative.empty() || relative.is_absolute() || name == ".." || name.rfind("../", 0) == 0 ||
            name.find("/../") != std::string::npos)
        {
            error = shown(it->path()) + ": lies outside the package folder";
            return false;
        }
        if (it->is_symlink(failure))
        {
            // Resolves the whole chain of links, then asks for the path from the real base; a
            // result starting with ".." means the target is outside.
            const fs::path target = fs::weakly_canonical(it->path(), failure);
            const fs::path inside = target.lexically_relative(realBase);
            if (failure || inside.empty() || *inside.begin() == "..")
            {
                error = shown(it->path()) + ": is a link to " + shown(target) + ", outside the package folder";
                return false;
            }
        }
        // Only regular files (or links to them) are opened, and no larger than the game
        // reads: a named pipe would block, a device never end.
        std::unique_ptr<wxInputStream> in(OpenRegularFile(shown(it->path()), kMaxAssetBytes, &error));
        std::string bytes;
        if (!in || !AssetStore::ReadAll(*in, bytes))
        {
            error = shown(it->path()) + ": " + (in ? LargerThan(kMaxAssetBytes) : error);
            return false;
        }
        // A name already in the map has its bytes replaced.
        Add(name, bytes);
    }
    // An error while opening or advancing the iterator ends the loop just as a finished walk does,
    // so only this check tells them apart.
    if (failure)
    {
        error = folder + ": " + wxString::FromUTF8(failure.message());
        return false;
    }
    return true;
}

std::string PackageWriter::EncodeGif(const wxImage& source)
{
    // wxImage objects share their pixels when assigned, so a deep copy keeps the snapping below
    // from changing the caller's picture.
    wxImage image = source.Copy();
    const bool masked = image.HasMask();
    unsigned char mr = 0, mg = 0, mb = 0;
    if (masked)
    {
        mr = image.GetMaskRed();
        mg = image.GetMaskGreen();
        mb = image.GetMaskBlue();
    }
    // Snap every colour onto the cube; the mask colour keeps its own palette entry.
    unsigned char* data = image.GetData();
    const size_t pixels = size_t(image.GetWidth()) * image.GetHeight();
    for (size_t i = 0; i < pixels; ++i)
    {
        unsigned char* p = data + 3 * i;
        // Masked pixels stay exact, as they must still equal the mask colour when the image is
        // saved.
        if (masked && p[0] == mr && p[1] == mg && p[2] == mb)
            continue;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>(CubeLevel(p[c]) * 51);
    }
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b, ++count)
            {
                // The same steps of 51 as in the snapping, so each snapped pixel has an exact
                // entry at 36r + 6g + b: (153, 0, 255) is 3, 0, 5 and lands at 113.
                red[count] = static_cast<unsigned char>(r * 51);
                green[count] = static_cast<unsigned char>(g * 51);
                blue[count] = static_cast<unsigned char>(b * 51);
            }
    // The cube fills 216 entries, so the mask colour becomes number 217 at most, within the 256 a
    // GIF allows.
    if (masked)
    {
        red[count] = mr;
        green[count] = mg;
        blue[count] = mb;
        ++count;
    }
    image.SetPalette(wxPalette(count, red, green, blue));
    wxMemoryOutputStream memory;
    // Saving needs wxWidgets' GIF handler to be registered; any failure comes back as an empty
    // string.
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
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. 1000 samples give 2036.
    PutLittleEndian(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);  // PCM
    PutLittleEndian(out, 1, 2);  // mono
    PutLittleEndian(out, uint32_t(rate), 4);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three follow from
    // one 16-bit channel and must change together.
    PutLittleEndian(out, uint32_t(rate) * 2, 4);
    PutLittleEndian(out, 2, 2);
    PutLittleEndian(out, 16, 2);
    out += "data";
    PutLittleEndian(out, dataBytes, 4);
    for (float s : samples)
    {
        // Without the clipping, a sample of 1.5 would exceed 16 bits and wrap round to a negative
        // value.
        const float clipped = std::max(-1.0f, std::min(1.0f, s));
        // Going through int16_t and uint16_t keeps the two's complement bits: -0.5 becomes -16384,
        // or 0xC000, written as 00 C0.
        PutLittleEndian(out, uint32_t(uint16_t(int16_t(std::lround(clipped * 32767.0f)))), 2);
    }
    return out;
}
