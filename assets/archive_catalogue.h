#ifndef ASSETS_ARCHIVE_CATALOGUE_H
#define ASSETS_ARCHIVE_CATALOGUE_H

#include <wx/string.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class wxInputStream;
class wxZipEntry;

/// The central directory of the package archive, read once and kept while the file
/// stays the same (device, inode, size, modification and change times), so that a
/// lookup costs a search in a map instead of a walk through the whole archive. No
/// handle stays open between lookups, and a changed archive is read again.
class ArchiveCatalogue
{
public:
    ArchiveCatalogue();
    ~ArchiveCatalogue();

    /// Reads the archive's directory again when the file changed since the last call.
    /// False when there is no readable archive at the path.
    bool Update(const wxString& path);

    /// The first file entry of that name, in archive order; letter case and "\" against
    /// "/" do not count. nullptr when there is none.
    const wxZipEntry* Find(const wxString& name) const;

    /// Every file entry, in archive order.
    const std::vector<std::unique_ptr<wxZipEntry>>& Entries() const { return m_entries; }
    /// Whether the directory was read to its end; a damaged one loses the entries after the break.
    bool IsComplete() const { return m_complete; }
    /// Whether it holds more entries than a game's archive may (kMaxArchiveEntries); then
    /// none is kept, and it is not complete.
    bool IsTooLarge() const { return m_tooMany; }

    /// The file entries whose stored name (with "/" for "\") lies directly in the folder,
    /// compared with case, in archive order.
    const std::vector<const wxZipEntry*>& InFolder(const wxString& folder) const;

    /// An open stream on an entry found here, reading its uncompressed bytes; nullptr, with
    /// the reason in `fault`, when it does not open. Its reader must bound what it reads: a
    /// header may claim any size. `maxBytes` bounds what is read ahead for entries that
    /// the toolkit cannot stream.
    wxInputStream* Open(const wxZipEntry& entry, uint64_t maxBytes, wxString* fault = nullptr) const;

    /// Archive names compare without ASCII case, with "\" as "/".
    static wxString Key(const wxString& name);

private:
    struct Stamp
    {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified = 0, changed = 0;
        bool operator==(const Stamp& other) const;
    };

    void Read();
    wxInputStream* OpenStoredWithDescriptor(wxInputStream& file, const wxZipEntry& entry, uint64_t maxBytes,
                                            wxString* fault) const;

    wxString m_path;
    bool m_valid = false;
    bool m_complete = false;
    bool m_tooMany = false;
    Stamp m_stamp;
    std::vector<std::unique_ptr<wxZipEntry>> m_entries;
    std::map<wxString, const wxZipEntry*> m_byKey;
    std::map<wxString, std::vector<const wxZipEntry*>> m_byFolder;
};

#endif
