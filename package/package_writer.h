#ifndef PACKAGE_PACKAGE_WRITER_H
#define PACKAGE_PACKAGE_WRITER_H

#include <wx/string.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class wxImage;
class wxOutputStream;

/// Builds an asset package and writes it as the folder rsrc/res and the archive
/// rsrc/res.zip. The output depends on the content alone: entries in name order with a
/// fixed time stamp, so the same content gives the same bytes. Files of a tree are read
/// only while the archive is written, one at a time.
class PackageWriter
{
public:
    void Add(const std::string& name, const std::string& bytes);
    /// Adds a file of the tree already written at `path`, read only when the archive is written.
    void AddFile(const std::string& name, const wxString& path);
    /// The files added with Add, by name.
    const std::map<std::string, std::string>& GetFiles() const { return m_files; }
    /// The files added with AddTree, by name, with their paths.
    const std::map<std::string, wxString>& GetPaths() const { return m_paths; }
    /// How many entries the archive gets.
    size_t Count() const { return m_files.size() + m_paths.size(); }

    /// Adds every file under `folder` by its path relative to it ("/" between folders);
    /// a link to a folder inside it is followed, its files named under the link's path as
    /// the game reads them. False, with the reason in `error`, for a file that is not a
    /// regular one within the asset bound, a link out of the folder or round in a loop.
    bool AddTree(const wxString& folder, wxString& error);

    /// Writes the files added with Add under `root`/rsrc/res; false on an I/O error.
    bool WriteTree(const wxString& root) const;
    /// Writes the files as `root`/rsrc/res.zip, deflated unless `stored`. The archive is
    /// replaced at once or not at all: a failed write leaves the old one as it was, and
    /// the temporary files of an earlier write that was killed are removed. False, with
    /// the reason in `error` when given, on failure.
    bool WriteArchive(const wxString& root, bool stored = false, wxString* error = nullptr) const;
    /// The archive's bytes, for tests that damage it.
    std::string ArchiveBytes(bool stored = false) const;

    /// A GIF of the picture; pixels with the image's mask colour become transparent. A
    /// picture of at most 256 colours keeps them; any other has its colours mapped onto a
    /// 6 x 6 x 6 cube.
    static std::string EncodeGif(const wxImage& image);
    /// The picture's colours as 0xRRGGBB, counted up to one more than `limit`.
    static std::set<uint32_t> Colours(const wxImage& image, size_t limit);
    /// A 16-bit PCM WAV file of mono samples in the range -1 to 1.
    static std::string EncodeWav(const std::vector<float>& samples, int rate);

private:
    static std::string SavedGif(const wxImage& image);
    bool AddFolder(const std::string& folder, const std::string& prefix, const std::string& package,
                   std::vector<std::string>& walking, wxString& error);
    /// Writes every entry to `out`; false, with the reason, when a tree file cannot be read.
    bool WriteZip(wxOutputStream& out, bool stored, wxString& error) const;

    std::map<std::string, std::string> m_files;
    std::map<std::string, wxString> m_paths;  ///< files of a tree, read when written
};

#endif
