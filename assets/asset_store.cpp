#include "assets/asset_store.h"

#include "assets/sound.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <sys/stat.h>

namespace
{
const char* const kLanguages[] = {"ger", "fra", "ita"};

// Archive names compare without ASCII case, with "\" as "/".
wxString ArchiveKey(const wxString& name)
{
    wxString key;
    key.reserve(name.length());
    for (wxUniChar c : name)
    {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = wxUniChar(c.GetValue() + ('a' - 'A'));
        key += c;
    }
    return key;
}

wxString WithSlashes(wxString name)
{
    name.Replace("\\", "/");
    return name;
}

// Stored names may be in any 8-bit encoding; decode them the same way everywhere.
wxMBConv& ArchiveNameConv()
{
    return wxConvWhateverWorks;
}
}

bool PathExists(const wxString& path)
{
    // lstat, so that a dangling or looping symlink also counts as something that exists.
    struct stat info;
    return !path.empty() && lstat(path.fn_str(), &info) == 0;
}

AssetStore::AssetStore(const wxString& directory, const wxString& subFolder, int language)
{
    if (language >= 0 && language < int(WXSIZEOF(kLanguages)))
        m_languagePrefix = kLanguages[language];
    if (!m_languagePrefix.empty() && !m_languagePrefix.EndsWith("/"))
        m_languagePrefix += "/";

    m_baseDirectory = directory.empty() ? wxString("./") : directory;
    if (!m_baseDirectory.EndsWith("/"))
        m_baseDirectory += "/";
    m_baseDirectory += "rsrc";
    if (subFolder.empty())
        m_baseDirectory += "/res";
    else
    {
        if (!subFolder.StartsWith("/"))
            m_baseDirectory += "/";
        m_baseDirectory += subFolder;
    }
}

void AssetStore::ParentPrefix(wxString& prefix)
{
    if (prefix.length() >= 2)
    {
        for (size_t i = prefix.length() - 2; i >= 1; --i)
        {
            if (prefix[i] == '/')
            {
                prefix.Truncate(i + 1);
                return;
            }
        }
    }
    prefix.clear();
}

wxString AssetStore::DirectoryCandidate(const wxString& prefix, const wxString& name) const
{
    return m_baseDirectory + "/" + prefix + name;
}

wxInputStream* AssetStore::OpenFile(const wxString& path) const
{
    // fopen() opens a folder for reading on Linux; it must fail here like any unreadable file.
    if (wxDirExists(path))
        return nullptr;
    wxLogNull quiet;
    auto* stream = new wxFFileInputStream(path, "rb");
    if (stream->IsOk() && stream->GetFile()->IsOpened())
        return stream;
    delete stream;
    return nullptr;
}

wxInputStream* AssetStore::OpenArchiveEntry(const wxString& entry) const
{
    const wxString archive = GetArchivePath();
    if (!wxFileExists(archive))
        return nullptr;
    wxLogNull quiet;
    auto* file = new wxFFileInputStream(archive, "rb");
    if (!file->IsOk())
    {
        delete file;
        return nullptr;
    }
    // The zip stream owns the file stream from here on.
    auto zip = std::make_unique<wxZipInputStream>(file, ArchiveNameConv());
    const wxString wanted = ArchiveKey(entry);
    while (std::unique_ptr<wxZipEntry> found{zip->GetNextEntry()})
    {
        if (ArchiveKey(found->GetInternalName()) == wanted)
            return zip->IsOk() ? zip.release() : nullptr;
    }
    return nullptr;
}

wxString AssetStore::Origin(const wxString& prefix, const wxString& name, bool inArchive) const
{
    return inArchive ? GetArchivePath() + ":" + prefix + name : DirectoryCandidate(prefix, name);
}

wxInputStream* AssetStore::FindStream(const wxString& name, wxString* origin) const
{
    wxString prefix = m_languagePrefix;
    for (;;)
    {
        const wxString path = DirectoryCandidate(prefix, name);
        if (PathExists(path))
        {
            if (origin)
                *origin = path;
            return OpenFile(path);  // an existing file ends the search, opened or not
        }
        if (wxInputStream* entry = OpenArchiveEntry(prefix + name))
        {
            if (origin)
                *origin = Origin(prefix, name, true);
            return entry;
        }
        if (prefix.empty())
            return nullptr;
        ParentPrefix(prefix);
    }
}

void AssetStore::ListDirectory(wxArrayString& list, const wxString& prefix,
                               const wxString& folder, const wxString& pattern) const
{
    const wxString path = m_baseDirectory + "/" + prefix + folder;
    if (!wxDirExists(path))
        return;
    wxLogNull quiet;
    wxDir dir(path);
    if (!dir.IsOpened())
        return;
    wxString file;
    for (bool more = dir.GetFirst(&file, pattern, wxDIR_FILES); more; more = dir.GetNext(&file))
        list.Add(folder + wxFILE_SEP_PATH + file);
}

void AssetStore::ListArchive(wxArrayString& list, const wxString& prefix,
                             const wxString& folder, const wxString& pattern) const
{
    const wxString archive = GetArchivePath();
    if (!wxFileExists(archive))
        return;
    wxLogNull quiet;
    wxZipInputStream zip(new wxFFileInputStream(archive, "rb"), ArchiveNameConv());
    if (!zip.IsOk())
        return;
    const wxString wantedFolder = prefix + folder;
    while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()})
    {
        if (entry->IsDir())
            continue;
        const wxString name = WithSlashes(entry->GetInternalName());
        const int slash = name.Find('/', true);
        if (slash == wxNOT_FOUND || name.Left(slash) != wantedFolder)
            continue;
        if (wxMatchWild(pattern, name.Mid(slash + 1)))
            list.Add(name);
    }
}

void AssetStore::ListFiles(wxArrayString& list, const wxString& folder,
                           const wxString& pattern) const
{
    wxString prefix = m_languagePrefix;
    for (;;)
    {
        ListDirectory(list, prefix, folder, pattern);
        ListArchive(list, prefix, folder, pattern);
        if (prefix.empty())
            return;
        ParentPrefix(prefix);
    }
}

bool AssetStore::ReadAll(wxInputStream& stream, std::string& bytes)
{
    wxLogNull quiet;  // a damaged archive entry is a short read, not a dialog
    bytes.clear();
    // Size the buffer from the stream's length when it knows one (capped, since an
    // archive header may lie), so large assets are not copied again and again.
    const wxFileOffset length = stream.GetLength();
    const size_t kStep = 16384;
    const size_t kTrustedLength = size_t(256) << 20;
    size_t capacity = kStep;
    if (length > 0)
        capacity = std::min<size_t>(size_t(length), kTrustedLength) / kStep * kStep + kStep;
    bytes.resize(capacity);
    size_t count = 0;
    while (stream.IsOk() && !stream.Eof())
    {
        if (count == bytes.size())
            bytes.resize(bytes.size() * 2);
        stream.Read(&bytes[count], bytes.size() - count);
        const size_t got = stream.LastRead();
        count += got;
        if (got == 0)
            break;
    }
    bytes.resize(count);
    return true;
}

std::unique_ptr<Sound> AssetStore::LoadSound(const wxString& name, wxString* origin) const
{
    std::unique_ptr<wxInputStream> stream(FindStream(name, origin));
    if (!stream)
        return nullptr;
    std::string bytes;
    ReadAll(*stream, bytes);
    return std::make_unique<Sound>(bytes.data(), bytes.size());
}

void AssetStore::ReadDefinitionFiles(
    const wxString& table, const std::function<void(const wxString& origin, const std::string& bytes)>& read) const
{
    const wxString file = table + ".txt";
    std::string bytes;
    wxString prefix = m_languagePrefix;
    for (;;)
    {
        const wxString path = DirectoryCandidate(prefix, file);
        if (PathExists(path))
        {
            std::unique_ptr<wxInputStream> stream(OpenFile(path));
            if (stream && ReadAll(*stream, bytes))
                read(path, bytes);
        }
        std::unique_ptr<wxInputStream> entry(OpenArchiveEntry(prefix + file));
        if (entry && ReadAll(*entry, bytes))
            read(Origin(prefix, file, true), bytes);
        if (prefix.empty())
            return;
        ParentPrefix(prefix);
    }
}

bool AssetStore::LoadDefinitionTable(const wxString& table)
{
    auto definitions = std::make_unique<DefinitionTable>();
    ReadDefinitionFiles(table, [&](const wxString&, const std::string& bytes) { definitions->ParseDefinitions(bytes); });
    m_tableCache[table] = std::move(definitions);
    return true;
}

const DefinitionTable& AssetStore::GetDefinitionTable(const wxString& table)
{
    auto it = m_tableCache.find(table);
    if (it == m_tableCache.end())
    {
        LoadDefinitionTable(table);
        it = m_tableCache.find(table);
    }
    return *it->second;
}

wxString AssetStore::GetDefinition(const wxString& table, int32_t key)
{
    const wxString* value = GetDefinitionTable(table).Find(key);
    return value ? *value : wxString();
}
