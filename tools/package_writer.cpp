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
                auto* entry = new wxZipEntry(wxString::FromUTF8(name), stamp, wxFileOffset(bytes.size()));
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
    FILE* file = fopen((root + "/rsrc/res.zip").fn_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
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
