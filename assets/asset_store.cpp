/*
 * Turns asset names into streams, file lists, sounds and definition tables. A search starts at the
 * language prefix and shortens it step by step to the empty one; at each level the folder tree is
 * asked before the archive. Finding one asset stops at the first candidate that settles it, while
 * listing files and reading definition tables go through both sources at every level. Archive
 * access refreshes the shared catalogue first, so a replaced archive is noticed, whereas a parsed
 * definition table stays cached until it is loaded again.
 */
#include "assets/asset_store.h"

#include "assets/regular_file.h"
#include "assets/sound.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/zipstrm.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The position is the language number given to the constructor: 0 selects "ger". A number outside
// the array leaves the prefix empty, and a search then has a single level.
const char* const kLanguages[] = {"ger", "fra", "ita"};
}

bool PathExists(const wxString& path)
{
    // lstat, so that a dangling or looping symlink also counts as something that exists.
    struct stat info;
    // Because a broken link counts, FindStream stops at it and reports it instead of falling back
    // to the archive.
    return !path.empty() && lstat(path.fn_str(), &info) == 0;
}

AssetStore::AssetStore(const wxString& directory, const wxString& subFolder, int language)
{
    if (language >= 0 && language < int(WXSIZEOF(kLanguages)))
        m_languagePrefix = kLanguages[language];
    if (!m_languagePrefix.empty() && !m_languagePrefix.EndsWith("/"))
        m_languagePrefix += "/";

    // With both names empty the base becomes "./rsrc/res"; directory "/opt/g" and subfolder "x"
    // give "/opt/g/rsrc/x". It must end without a slash, since GetArchivePath appends ".zip" to
    // it.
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
    // Starting at length - 2 skips the trailing slash, and the length check keeps that subtraction
    // from wrapping. For "a/b/" the slash at index 1 is found and "a/" stays; "ger/" has no inner
    // slash and is cleared. Every non-empty prefix gets shorter, which is what ends the search
    // loops.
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

wxInputStream* AssetStore::OpenFile(const wxString& path, wxString* fault) const
{
    return OpenRegularFile(path, kMaxAssetBytes, fault);
}

wxInputStream* AssetStore::OpenArchiveEntry(const wxString& entry, wxString* fault) const
{
    // Update has to come before Find, and the entry is used at once: it belongs to the catalogue,
    // and a later Update that reads the archive again destroys it. No archive or no such entry
    // leaves `fault` untouched, which callers take as "missing" rather than "broken".
    if (!m_catalogue.Update(GetArchivePath()))
        return nullptr;
    const wxZipEntry* found = m_catalogue.Find(entry);
    return found ? m_catalogue.Open(*found, kMaxAssetBytes, fault) : nullptr;
}

bool AssetStore::HasPackage() const
{
    wxLogNull quiet;
    if (wxDirExists(m_baseDirectory) && wxDir(m_baseDirectory).IsOpened())
        return true;
    // The per-asset limit does not apply to the archive as a whole, hence the unbounded size.
    std::unique_ptr<wxInputStream> archive(OpenRegularFile(GetArchivePath(), UINT64_MAX));
    return archive != nullptr;
}

wxString AssetStore::Origin(const wxString& prefix, const wxString& name, bool inArchive) const
{
    return inArchive ? GetArchivePath() + ":" + prefix + name : DirectoryCandidate(prefix, name);
}

wxInputStream* AssetStore::FindStream(const wxString& name, wxString* origin, wxString* fault) const
{
    // `origin` is redirected to a local when the caller passes none, because the search itself
    // uses it to remember whether a broken entry was already noted.
    wxString ignored, why;
    if (!origin)
        origin = &ignored;
    origin->clear();
    wxString prefix = m_languagePrefix;
    for (;;)
    {
        const wxString path = DirectoryCandidate(prefix, name);
        if (PathExists(path))
        {
            *origin = path;
            wxInputStream* stream = OpenFile(path, &why);  // an existing file ends the search, opened or not
            if (!stream && fault)
                *fault = why;
            return stream;
        }
        // A reason left from the previous level would make an entry that is merely absent here
        // look like a broken one.
        why.clear();
        if (wxInputStream* entry = OpenArchiveEntry(prefix + name, &why))
        {
            *origin = Origin(prefix, name, true);
            return entry;
        }
        // Only the first broken entry is noted. If "ger/a.wav" is damaged but "a.wav" opens, the
        // latter is returned with its own origin while `fault` keeps the earlier reason, so
        // success is judged by the stream.
        if (!why.empty() && origin->empty())
        {
            // Found but would not open: the search goes on, and a report can say why.
            *origin = Origin(prefix, name, true);
            if (fault)
                *fault = why;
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
    // The prefix is left out of the result, so a file present both under "ger/" and without it is
    // listed twice under the same name.
    for (bool more = dir.GetFirst(&file, pattern, wxDIR_FILES); more; more = dir.GetNext(&file))
        list.Add(folder + wxFILE_SEP_PATH + file);
}

void AssetStore::ListArchive(wxArrayString& list, const wxString& prefix,
                             const wxString& folder, const wxString& pattern) const
{
    if (!m_catalogue.Update(GetArchivePath()))
        return;
    // This lookup respects letter case, unlike Find. The folder keys already use "/", but the
    // entries keep their stored names, so backslashes are replaced again below.
    for (const wxZipEntry* entry : m_catalogue.InFolder(prefix + folder))
    {
        wxString name = entry->GetInternalName();
        name.Replace("\\", "/");
        // As the toolkit's zip handler: a leading dot is matched like any other character.
        if (wxMatchWild(pattern, name.AfterLast('/'), false))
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

template <typename Bytes>
bool AssetStore::ReadAll(wxInputStream& stream, Bytes& bytes, size_t maxBytes)
{
    wxLogNull quiet;  // a damaged archive entry is a short read, not a dialog
    bytes.clear();
    // The buffer starts at the stated length and one byte to find the end, up to 1 MB (an
    // archive header may lie), and otherwise grows only with the bytes that actually arrive.
    const wxFileOffset length = stream.GetLength();
    const size_t kStep = 16384, kTrustedLength = size_t(1) << 20;
    size_t capacity = kStep;
    if (length > 0)
        capacity = std::min<size_t>(size_t(length), kTrustedLength) + 1;
    // A stream that states 100 bytes gets 101: the spare byte lets the read run into the end
    // without doubling the buffer first.
    bytes.resize(capacity);
    size_t count = 0;
    while (stream.IsOk() && !stream.Eof())
    {
        if (count == bytes.size())
        {
            if (count > maxBytes)
                break;
            // Capping at one byte over the limit is enough to prove an excess. With a 16 MB limit,
            // a full 16 MB buffer grows by one byte; if nothing more arrives, the asset is
            // accepted.
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        }
        stream.Read(&bytes[count], bytes.size() - count);
        const size_t got = stream.LastRead();
        count += got;
        if (got == 0)
            break;
    }
    if (count > maxBytes)
    {
        bytes.clear();
        bytes.shrink_to_fit();
        return false;
    }
    bytes.resize(count);
    if (bytes.capacity() - count > kStep)
        bytes.shrink_to_fit();  // grown by doubling: kept, it would hold up to twice its bytes
    // True means within the limit, not intact: the bytes read before a stream error are kept.
    return true;
}

// The template's body is visible only in this source file, so another buffer type used elsewhere
// needs its own instantiation here.
template bool AssetStore::ReadAll(wxInputStream&, std::string&, size_t);
template bool AssetStore::ReadAll(wxInputStream&, std::vector<unsigned char>&, size_t);

std::vector<unsigned char> AssetStore::ReadBytes(const std::string& path, size_t maxBytes)
{
    std::vector<unsigned char> bytes;
    // O_NONBLOCK keeps the open itself from waiting on a pipe without a writer. The type and size
    // are then checked on the descriptor, so they describe the very file that is read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info;
    if (fd < 0)
        return bytes;
    // A pipe or device of that name would never end.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= maxBytes)
    {
        unsigned char block[65536];
        ssize_t got;
        while ((got = read(fd, block, sizeof block)) > 0 && bytes.size() + size_t(got) <= maxBytes)
            bytes.insert(bytes.end(), block, block + got);
        // Only a final 0 means the end was reached. A positive value means the file grew past the
        // limit while being read, a negative one a read error; both discard what was collected.
        if (got != 0)
            bytes.clear();
    }
    close(fd);
    return bytes;
}

std::unique_ptr<Sound> AssetStore::LoadSound(const wxString& name, wxString* origin, wxString* fault) const
{
    std::unique_ptr<wxInputStream> stream(FindStream(name, origin, fault));
    if (!stream)
        return nullptr;
    // Read straight into what the sound keeps: a first play touches its bytes only once.
    std::vector<unsigned char> bytes;
    if (!ReadAll(*stream, bytes))
    {
        // Archive entries are generally opened without a check of their size, so an excess may
        // show only now, after FindStream has succeeded.
        if (fault)
            *fault = LargerThan(kMaxAssetBytes);
        return nullptr;
    }
    return std::make_unique<Sound>(std::move(bytes));
}

void AssetStore::ReadDefinitionFiles(
    const wxString& table, const std::function<void(const wxString& origin, const std::string& bytes)>& read,
    const std::function<void(const wxString& origin, const wxString& fault)>& failed) const
{
    const wxString file = table + ".txt";
    // Reads one candidate; a missing archive entry (no stream, no fault) is no failure.
    const auto take = [&](wxInputStream* opened, const wxString& origin, const wxString& fault) {
        std::unique_ptr<wxInputStream> stream(opened);
        std::string bytes;
        if (stream && ReadAll(*stream, bytes))
            read(origin, bytes);
        else if (failed && (stream || !fault.empty()))
            failed(origin, stream ? LargerThan(kMaxAssetBytes) : fault);
    };
    // For language 0 and table "t" the order is "ger/t.txt" from the folder, then from the
    // archive, then "t.txt" from each.
    wxString prefix = m_languagePrefix;
    for (;;)
    {
        const wxString path = DirectoryCandidate(prefix, file);
        wxString fault;
        if (PathExists(path))
        {
            wxInputStream* stream = OpenFile(path, &fault);
            take(stream, path, fault);
        }
        // Without this, the reason a folder file failed would be reported a second time for an
        // archive entry that does not exist.
        fault.clear();
        wxInputStream* entry = OpenArchiveEntry(prefix + file, &fault);
        take(entry, Origin(prefix, file, true), fault);
        if (prefix.empty())
            return;
        ParentPrefix(prefix);
    }
}

bool AssetStore::LoadDefinitionTable(const wxString& table)
{
    auto definitions = std::make_unique<DefinitionTable>();
    ReadDefinitionFiles(table, [&](const wxString&, const std::string& bytes) { definitions->ParseDefinitions(bytes); });
    // The new table replaces the old one only after all files are parsed. References handed out
    // earlier by GetDefinitionTable for this name become invalid here.
    m_tableCache[table] = std::move(definitions);
    return true;
}

const DefinitionTable& AssetStore::GetDefinitionTable(const wxString& table)
{
    auto it = m_tableCache.find(table);
    if (it == m_tableCache.end())
    {
        // A table without files is cached as an empty one, so later requests do not search again.
        // The second lookup relies on the load having stored an entry even then.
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
