/*
 * Builds throwaway asset packages on disk for tests, and makes the small GIF, WAV, PNG and
 * patterned byte strings that go into them. The constructor creates a unique folder under /tmp,
 * and the file methods work below it: loose files in rsrc/res, the archive in rsrc/res.zip.
 * Archive entries gather in the PackageWriter member until WriteArchive puts them on disk, so they
 * must be added before that call. The destructor deletes the whole folder.
 */
#include "tests/test_package.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <cstdio>
#include <vector>

TestPackage::TestPackage()
{
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/tavrino-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    m_root = made ? wxString(made) : wxString("/tmp/tavrino-test-failed");
}

TestPackage::~TestPackage()
{
    // By bytes: names that are not UTF-8 need not survive the toolkit's file-name conversion.
    std::error_code ignored;
    // This overload reports failure through its argument. An exception leaving a destructor would
    // end the program.
    std::filesystem::remove_all(std::string(m_root.fn_str()), ignored);
}

void TestPackage::File(const std::string& name, const std::string& bytes)
{
    // Names are bytes, so that a test can make names that are not valid UTF-8.
    const std::string path = std::string(m_root.fn_str()) + "/rsrc/res/" + name;
    // fopen makes no folders, so everything before the last slash is created first: for a/b.gif
    // that is rsrc/res/a.
    wxFileName::Mkdir(wxString(path.substr(0, path.rfind('/')).c_str(), *wxConvFileName), 0755, wxPATH_MKDIR_FULL);
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

void TestPackage::Folder(const std::string& name)
{
    wxFileName::Mkdir(m_root + "/rsrc/res/" + wxString::FromUTF8(name), 0755, wxPATH_MKDIR_FULL);
}

void TestPackage::WriteArchive(bool stored)
{
    m_archive.WriteArchive(m_root, stored);
}

void TestPackage::RawArchive(const std::string& bytes)
{
    wxFileName::Mkdir(m_root + "/rsrc", 0755, wxPATH_MKDIR_FULL);
    FILE* file = fopen((m_root + "/rsrc/res.zip").fn_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

void TestPackage::Remove(const std::string& name)
{
    wxRemoveFile(m_root + "/rsrc/res/" + wxString::FromUTF8(name));
}

std::string SolidGif(int width, int height, unsigned char r, unsigned char g, unsigned char b, bool holed)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    if (holed)
    {
        // The mask makes every pixel of this colour transparent, so the hole is a single pixel
        // only while r, g, b is not 3, 250, 7 itself.
        image.SetRGB(0, 0, 3, 250, 7);
        image.SetMaskColour(3, 250, 7);
    }
    return PackageWriter::EncodeGif(image);
}

std::string ToneWav(double frequency, double seconds, int rate)
{
    // The length is truncated to whole samples: half a second at 22050 Hz gives 11025.
    std::vector<float> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.7 * std::sin(2 * M_PI * frequency * double(i) / rate));
    return PackageWriter::EncodeWav(samples, rate);
}

std::string RawWav(int format, int bits, int channels, int rate, const std::string& data, long claimedData)
{
    // Appends the low n bytes of v, lowest first, as RIFF wants: 0x0102 in two bytes becomes 02
    // 01.
    auto put = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            s += char((v >> (8 * i)) & 0xff);
    };
    std::string wav = "RIFF";
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of the data
    // header, then the samples. It uses the real size even when claimedData differs.
    put(wav, uint32_t(36 + data.size()), 4);
    wav += "WAVEfmt ";
    put(wav, 16, 4);
    put(wav, uint32_t(format), 2);
    put(wav, uint32_t(channels), 2);
    put(wav, uint32_t(rate), 4);
    put(wav, uint32_t(rate * channels * bits / 8), 4);
    put(wav, uint32_t(channels * bits / 8), 2);
    put(wav, uint32_t(bits), 2);
    wav += "data";
    put(wav, claimedData < 0 ? uint32_t(data.size()) : uint32_t(claimedData), 4);
    return wav + data;
}

std::string PngBytes()
{
    wxImage image(4, 4);
    wxMemoryOutputStream out;
    // wxImage needs its PNG handler registered before this call.
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

std::string ColourPng(unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(64, 48);
    image.SetRGB(wxRect(0, 0, 64, 48), r, g, b);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

std::string PatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is (1792 + 1) & 0xff = 1.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}
