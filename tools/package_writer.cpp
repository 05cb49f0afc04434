#include "tools/package_writer.h"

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

#include <sys/stat.h>
#include <unistd.h>

namespace
{
int CubeLevel(unsigned char value)
{
    return (value * 5 + 127) / 255;
}

void PutLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}
}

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
            wxZipOutputStream zip(memory, stored ? 0 : 9, wxConvUTF8);
            const wxDateTime stamp(1, wxDateTime::Jan, 2020, 12, 0, 0);
            for (const auto& [name, bytes] : m_files)
            {
                // File names that are not UTF-8 are taken as Latin-1 and stored in UTF-8.
                wxString entryName = wxString::FromUTF8(name);
                if (entryName.empty())
                    entryName = wxString(name.data(), wxConvISO8859_1, name.size());
                auto* entry = new wxZipEntry(entryName, stamp, wxFileOffset(bytes.size()));
                if (stored)
                    entry->SetMethod(wxZIP_METHOD_STORE);
                zip.PutNextEntry(entry);
                zip.Write(bytes.data(), bytes.size());
            }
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
    std::string temporary = (root + "/rsrc/.res.zip.XXXXXX").fn_str().data();
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    const bool written = done == bytes.size() && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(temporary.c_str(), target.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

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
    for (fs::recursive_directory_iterator it(base, failure), end; it != end; it.increment(failure))
    {
        if (failure)
            break;
        if (it->is_directory(failure))
            continue;
        const std::string name = fs::relative(it->path(), base, failure).generic_string();
        // Only regular files (or links to them) are opened: a named pipe would block.
        std::ifstream in;
        if (it->is_regular_file(failure))
            in.open(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad())
        {
            error = wxString::FromUTF8(it->path().string()) + ": cannot be read";
            return false;
        }
        Add(name, bytes);
    }
    if (failure)
    {
        error = folder + ": " + wxString::FromUTF8(failure.message());
        return false;
    }
    return true;
}

std::string PackageWriter::EncodeGif(const wxImage& source)
{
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
    PutLittleEndian(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);  // PCM
    PutLittleEndian(out, 1, 2);  // mono
    PutLittleEndian(out, uint32_t(rate), 4);
    PutLittleEndian(out, uint32_t(rate) * 2, 4);
    PutLittleEndian(out, 2, 2);
    PutLittleEndian(out, 16, 2);
    out += "data";
    PutLittleEndian(out, dataBytes, 4);
    for (float s : samples)
    {
        const float clipped = std::max(-1.0f, std::min(1.0f, s));
        PutLittleEndian(out, uint32_t(uint16_t(int16_t(std::lround(clipped * 32767.0f)))), 2);
    }
    return out;
}
