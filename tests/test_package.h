#ifndef TESTS_TEST_PACKAGE_H
#define TESTS_TEST_PACKAGE_H

#include "package/package_writer.h"

#include <wx/string.h>

#include <string>

/// A temporary folder holding an asset package that a test builds: files in the
/// tree rsrc/res and entries in the archive rsrc/res.zip. Removed with the object.
class TestPackage
{
public:
    TestPackage();
    ~TestPackage();

    const wxString& Root() const { return m_root; }

    /// Writes a file of the tree at once (name relative to rsrc/res).
    void File(const std::string& name, const std::string& bytes);
    /// Makes a folder of the tree (relative to rsrc/res).
    void Folder(const std::string& name);
    /// Adds an archive entry; the archive is written by WriteArchive.
    void Entry(const std::string& name, const std::string& bytes) { m_archive.Add(name, bytes); }
    void WriteArchive(bool stored = false);
    /// Replaces the archive with arbitrary bytes.
    void RawArchive(const std::string& bytes);
    std::string ArchiveBytes(bool stored = false) const { return m_archive.ArchiveBytes(stored); }
    void Remove(const std::string& name);

private:
    wxString m_root;
    PackageWriter m_archive;
};

/// A w x h GIF of one colour; with `holed`, the top-left pixel is transparent.
std::string SolidGif(int width, int height, unsigned char r, unsigned char g, unsigned char b, bool holed = false);
/// A mono 16-bit WAV of a sine tone.
std::string ToneWav(double frequency, double seconds, int rate = 22050);
/// A WAV file of raw sample bytes in any layout (format 1: PCM, 3: float); the data
/// chunk claims `claimedData` bytes when that is not negative.
std::string RawWav(int format, int bits, int channels, int rate, const std::string& data, long claimedData = -1);
/// A small PNG file: a picture in the wrong format for the game.
std::string PngBytes();
/// A PNG of 64 x 48 pixels of one colour.
std::string ColourPng(unsigned char r, unsigned char g, unsigned char b);
/// `count` bytes of a fixed pattern.
std::string PatternBytes(size_t count);

#endif
