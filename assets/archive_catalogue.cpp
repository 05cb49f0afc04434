#include "assets/archive_catalogue.h"

#include "assets/asset_limits.h"
#include "assets/regular_file.h"
#include "assets/zip_end.h"

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/strconv.h>
#include <wx/zipstrm.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

namespace
{
const uint64_t kAnySize = UINT64_MAX;

// Stored names may be in any 8-bit encoding; decode them as the file system's names are
// decoded, so that a file and its entry give the same name and keep their bytes.
wxMBConv& NameConv()
{
    return *wxConvFileName;
}

// Bytes read ahead of time, served as a stream that owns them.
struct Bytes
{
    std::string bytes;
};
class OwnedMemoryStream : private Bytes, public wxMemoryInputStream
{
public:
    explicit OwnedMemoryStream(std::string data)
        : Bytes{std::move(data)}, wxMemoryInputStream(bytes.data(), bytes.size())
    {
    }
};

uint32_t Crc32(const std::string& bytes)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes)
        crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

// Reads up to `count` bytes, the buffer growing only with what actually arrives.
std::string ReadUpTo(wxInputStream& in, uint64_t count)
{
    std::string bytes;
    const size_t kChunk = size_t(1) << 20;
    while (bytes.size() < count)
    {
        const size_t at = bytes.size();
        bytes.resize(at + size_t(std::min<uint64_t>(kChunk, count - at)));
        in.Read(&bytes[at], bytes.size() - at);
        bytes.resize(at + in.LastRead());
        if (in.LastRead() == 0)
            break;
    }
    return bytes;
}
}

ArchiveCatalogue::ArchiveCatalogue() = default;
ArchiveCatalogue::~ArchiveCatalogue() = default;

bool ArchiveCatalogue::Stamp::operator==(const Stamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size && modified == other.modified &&
           changed == other.changed;
}

wxString ArchiveCatalogue::Key(const wxString& name)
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

bool ArchiveCatalogue::Update(const wxString& path)
{
    struct stat info;
    if (path.empty() || stat(path.fn_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        m_valid = false;
        m_entries.clear();
        m_byKey.clear();
        m_byFolder.clear();
        return false;
    }
    Stamp stamp;
    stamp.device = uint64_t(info.st_dev);
    stamp.inode = uint64_t(info.st_ino);
    stamp.size = uint64_t(info.st_size);
    stamp.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    if (!m_valid || path != m_path || !(stamp == m_stamp))
    {
        m_path = path;
        m_stamp = stamp;
        Read();
        m_valid = true;
    }
    return true;
}

void ArchiveCatalogue::Read()
{
    m_entries.clear();
    m_byKey.clear();
    m_byFolder.clear();
    m_complete = false;
    m_tooMany = false;
    // The count first, from the end record: an archive of millions of empty entries is
    // refused as a damaged one is, before its directory takes the memory.
    const int fd = open(m_path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ZipEnd end;
    const bool found = fd >= 0 && end.Find(fd, 0, m_stamp.size);
    if (fd >= 0)
        close(fd);
    if (found && end.entries > kMaxArchiveEntries)
    {
        m_tooMany = true;
        return;
    }
    wxLogNull quiet;
    wxInputStream* file = OpenRegularFile(m_path, kAnySize);
    if (!file)
        return;
    wxZipInputStream zip(file, NameConv());  // owns the file stream
    while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()})
    {
        // An end record that counts too few does not let more through.
        if (m_entries.size() >= kMaxArchiveEntries)
        {
            m_entries.clear();
            m_byKey.clear();
            m_byFolder.clear();
            m_tooMany = true;
            return;
        }
        if (entry->IsDir())
            continue;
        const wxZipEntry* kept = entry.get();
        m_entries.push_back(std::move(entry));
        m_byKey.emplace(Key(kept->GetInternalName()), kept);  // the first of a name wins
        wxString name = kept->GetInternalName();
        name.Replace("\\", "/");
        const int slash = name.Find('/', true);
        if (slash != wxNOT_FOUND)
            m_byFolder[name.Left(slash)].push_back(kept);
    }
    m_complete = zip.GetLastError() != wxSTREAM_READ_ERROR;
}

const wxZipEntry* ArchiveCatalogue::Find(const wxString& name) const
{
    const auto it = m_byKey.find(Key(name));
    return it == m_byKey.end() ? nullptr : it->second;
}

const std::vector<const wxZipEntry*>& ArchiveCatalogue::InFolder(const wxString& folder) const
{
    static const std::vector<const wxZipEntry*> none;
    const auto it = m_byFolder.find(folder);
    return it == m_byFolder.end() ? none : it->second;
}

wxInputStream* ArchiveCatalogue::Open(const wxZipEntry& entry, uint64_t maxBytes, wxString* fault) const
{
    // A stated size is not trusted: the caller reads no further than its bound.
    wxLogNull quiet;
    std::unique_ptr<wxInputStream> file(OpenRegularFile(m_path, kAnySize, fault));
    if (!file)
        return nullptr;
    if (entry.GetMethod() == wxZIP_METHOD_STORE && (entry.GetFlags() & wxZIP_SUMS_FOLLOW))
        return OpenStoredWithDescriptor(*file, entry, maxBytes, fault);
    auto zip = std::make_unique<wxZipInputStream>(file.release(), NameConv());
    wxZipEntry wanted(entry);
    if (!zip->OpenEntry(wanted) || !zip->IsOk())
    {
        if (fault)
            *fault = "is damaged in the archive";
        return nullptr;
    }
    return zip.release();
}

// A stored entry whose local header leaves the sizes to a data descriptor after the data:
// read sequentially it would end at once. The central directory knows the size.
wxInputStream* ArchiveCatalogue::OpenStoredWithDescriptor(wxInputStream& file, const wxZipEntry& entry,
                                                          uint64_t maxBytes, wxString* fault) const
{
    const auto damaged = [fault]() -> wxInputStream* {
        if (fault)
            *fault = "is damaged in the archive";
        return nullptr;
    };
    unsigned char header[30];
    if (file.SeekI(entry.GetOffset()) == wxInvalidOffset || !file.ReadAll(header, sizeof header) ||
        std::string(reinterpret_cast<char*>(header), 4) != "PK\3\4")
        return damaged();
    const int nameLength = header[26] | header[27] << 8, extraLength = header[28] | header[29] << 8;
    if (file.SeekI(entry.GetOffset() + 30 + nameLength + extraLength) == wxInvalidOffset)
        return damaged();
    const uint64_t size = uint64_t(std::max<wxFileOffset>(entry.GetCompressedSize(), 0));
    if (size > maxBytes)
    {
        if (fault)
            *fault = LargerThan(maxBytes);
        return nullptr;
    }
    std::string bytes = ReadUpTo(file, size);
    if (bytes.size() != size || Crc32(bytes) != entry.GetCrc())
        return damaged();
    return new OwnedMemoryStream(std::move(bytes));
}
