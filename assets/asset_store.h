#ifndef ASSETS_ASSET_STORE_H
#define ASSETS_ASSET_STORE_H

#include "assets/archive_catalogue.h"
#include "assets/asset_limits.h"
#include "assets/definition_table.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxBitmap;
class wxImage;
class wxInputStream;
class Sound;

/// Finds assets in the package: the folder rsrc/res and the archive rsrc/res.zip,
/// each asset first under the language folder, then without it.
class AssetStore
{
public:
    AssetStore(const wxString& directory, const wxString& subFolder, int language);

    /// An open stream on the asset's first candidate, owned by the caller; nullptr when none opens.
    /// `origin`, when given, receives the candidate that ended the search (see Origin), or else
    /// the first archive entry that would not open, or stays empty when nothing of that name
    /// exists. `fault` receives why that candidate gave no stream (a folder, a pipe, too large).
    wxInputStream* FindStream(const wxString& name, wxString* origin = nullptr, wxString* fault = nullptr) const;

    /// Appends every file of the folder that matches the pattern: directory hits as
    /// "folder/name", archive hits as full entry names. Neither sorted nor de-duplicated.
    void ListFiles(wxArrayString& list, const wxString& folder, const wxString& pattern) const;

    /// The key's value in the named table; empty when the table or the key is missing.
    wxString GetDefinition(const wxString& table, int32_t key);
    /// The cached table of that name, loaded on first use (empty when no file exists).
    const DefinitionTable& GetDefinitionTable(const wxString& table);
    /// Reads every file of the table along the prefix chain into a new cached table.
    bool LoadDefinitionTable(const wxString& table);
    /// Hands each file of the table to `read` with its origin, in the order the table reads them.
    /// A file of the table that exists but cannot be read goes to `failed`, when given, instead.
    void ReadDefinitionFiles(
        const wxString& table, const std::function<void(const wxString& origin, const std::string& bytes)>& read,
        const std::function<void(const wxString& origin, const wxString& fault)>& failed = nullptr) const;

    /// The decoded picture; invalid when no candidate gives one. Needs no display.
    /// `origin` receives the candidate that was decoded, or that ended the search without
    /// a picture, or else the first archive entry that did not decode; empty when nothing
    /// of that name exists. `fault` receives why that candidate gave no picture, when known.
    wxImage LoadImage(const wxString& name, int type, wxString* origin = nullptr, wxString* fault = nullptr) const;
    /// LoadImage converted to a bitmap with its mask; the empty bitmap on failure. The
    /// result is kept while every file it was looked for under stays the same (device,
    /// inode, size, modification and change times), so that a picture asked for on every
    /// paint is decoded once, and a changed one is seen at the next request.
    wxBitmap LoadBitmap(const wxString& name, int type) const;

    /// The whole asset as a sound, valid or not; nullptr when FindStream finds nothing or the
    /// asset is over kMaxAssetBytes. `origin` and `fault` as for FindStream.
    std::unique_ptr<Sound> LoadSound(const wxString& name, wxString* origin = nullptr,
                                     wxString* fault = nullptr) const;

    /// Removes the last folder of a prefix ("a/b/" becomes "a/", "ger/" becomes "").
    static void ParentPrefix(wxString& prefix);

    /// How reports name a candidate: the file's path under the base directory, or the
    /// archive's path, ":" and the entry name.
    wxString Origin(const wxString& prefix, const wxString& name, bool inArchive) const;

    /// Reads a stream to its end or its first error; a stream that stops delivering ends it too.
    /// False, with nothing kept, when it holds more than `maxBytes`.
    template <typename Bytes>
    static bool ReadAll(wxInputStream& stream, Bytes& bytes, size_t maxBytes = kMaxAssetBytes);
    /// The whole file at `path`, never through a link at its end, up to `maxBytes`; empty when
    /// it cannot be read or holds more.
    static std::vector<unsigned char> ReadBytes(const std::string& path, size_t maxBytes = kMaxAssetBytes);

    /// Whether the folder tree or the archive is there and can be read.
    bool HasPackage() const;

    const wxString& GetBaseDirectory() const { return m_baseDirectory; }
    const wxString& GetLanguagePrefix() const { return m_languagePrefix; }
    wxString GetArchivePath() const { return m_baseDirectory + ".zip"; }

private:
    wxString DirectoryCandidate(const wxString& prefix, const wxString& name) const;
    wxInputStream* OpenFile(const wxString& path, wxString* fault = nullptr) const;
    /// nullptr when the archive has no such entry or it does not open (`fault` says which).
    wxInputStream* OpenArchiveEntry(const wxString& entry, wxString* fault = nullptr) const;
    void ListDirectory(wxArrayString& list, const wxString& prefix, const wxString& folder,
                       const wxString& pattern) const;
    void ListArchive(wxArrayString& list, const wxString& prefix, const wxString& folder,
                     const wxString& pattern) const;

    wxString m_languagePrefix;
    wxString m_baseDirectory;
    std::map<wxString, std::unique_ptr<DefinitionTable>> m_tableCache;
    mutable ArchiveCatalogue m_catalogue;
    struct PictureCache;
    mutable std::shared_ptr<PictureCache> m_pictures;  ///< made by the first LoadBitmap
};

/// Whether anything (file, folder, device) exists under the path; false for an empty path.
bool PathExists(const wxString& path);

#endif
