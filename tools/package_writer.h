#ifndef TOOLS_PACKAGE_WRITER_H
#define TOOLS_PACKAGE_WRITER_H

#include <wx/string.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class wxImage;

/// Builds an asset package in memory and writes it as the folder rsrc/res and the
/// archive rsrc/res.zip. The output depends on the content alone: entries in name
/// order with a fixed time stamp, so the same content gives the same bytes.
class PackageWriter
{
public:
    void Add(const std::string& name, const std::string& bytes) { m_files[name] = bytes; }
    const std::map<std::string, std::string>& GetFiles() const { return m_files; }

    /// Adds every file under `folder` by its path relative to it ("/" between folders);
    /// false, with the reason in `error`, when one cannot be read.
    bool AddTree(const wxString& folder, wxString& error);

    /// Writes the files under `root`/rsrc/res; false on an I/O error.
    bool WriteTree(const wxString& root) const;
    /// Writes the files as `root`/rsrc/res.zip, deflated unless `stored`. The archive is
    /// replaced at once or not at all: a failed write leaves the old one as it was.
    bool WriteArchive(const wxString& root, bool stored = false) const;
    /// The archive's bytes, for tests that damage it.
    std::string ArchiveBytes(bool stored = false) const;

    /// A GIF of the picture; pixels with the image's mask colour become transparent.
    /// Colours are mapped onto a 6 x 6 x 6 cube, so any picture fits the palette.
    static std::string EncodeGif(const wxImage& image);
    /// A 16-bit PCM WAV file of mono samples in the range -1 to 1.
    static std::string EncodeWav(const std::vector<float>& samples, int rate);

private:
    std::map<std::string, std::string> m_files;
};

#endif
