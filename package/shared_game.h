#ifndef PACKAGE_SHARED_GAME_H
#define PACKAGE_SHARED_GAME_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A made game as one file to hand on: a ZIP whose first entry, stored, is `mimetype`
/// holding the file's type (so that the desktop knows it by its first bytes, as it knows
/// an EPUB), then the package's contact sheet `preview.png` and its archive `rsrc/res.zip`.
/// Every entry is stored, with a fixed time and fixed modes: the same package gives the
/// same bytes (SharedGameWriter writes one). A shared file comes from anywhere: it is opened only when its directory
/// names those entries alone, each a plain file within its bound, and every entry's
/// bytes are checked against what the directory declares as they are read.
class Staging;

class SharedGame
{
public:
    static const char* const kMimeType;
    /// At most this many bytes in the file, and in its entries together.
    static const uint64_t kMaxBytes;
    /// At most this many bytes of contact sheet.
    static const uint64_t kMaxPreviewBytes;
    /// Its entries' names: the type, the contact sheet and the package's archive.
    static const char* const kTypeEntry;
    static const char* const kPreviewEntry;
    static const char* const kArchiveEntry;

    /// The shared game in `file`, its directory checked; nullptr, with the reason in a
    /// sentence in `error`, for a file that is not one or breaks a bound.
    static std::unique_ptr<SharedGame> Open(const std::string& file, std::string& error);
    ~SharedGame();

    /// Writes its package into the empty folder `folder`: rsrc/res.zip and preview.png.
    /// False, with the reason, when an entry's bytes are not what its directory declares;
    /// what was written is then left for the caller to remove with the folder.
    bool Unpack(const std::string& folder, std::string& error) const;
    /// Its package unpacked into a new staging folder under `parent` (made when missing),
    /// which goes with the object returned; nullptr, with the reason, when it could not be,
    /// and nothing is left then. `cannotWrite` tells a folder that could not be made from a
    /// file whose bytes are not what it declares.
    std::unique_ptr<Staging> UnpackUnder(const std::string& parent, std::string& error, bool& cannotWrite) const;
    /// The bytes of the entry `name` ("preview.png"), at most `maxBytes`; false, with the
    /// reason, when there is none or it breaks a bound.
    bool Read(const std::string& name, uint64_t maxBytes, std::string& bytes, std::string& error) const;

private:
    struct Entry
    {
        std::string name;
        uint16_t method = 0;
        uint32_t crc = 0;
        uint64_t packed = 0, size = 0, offset = 0;
    };

    SharedGame(int fd, const std::string& file);
    SharedGame(const SharedGame&) = delete;
    SharedGame& operator=(const SharedGame&) = delete;

    bool ReadDirectory(uint64_t fileSize, std::string& error);
    /// Whether the archive just written to `fd`, `size` bytes, has a directory within the game's bound.
    bool CheckArchive(int fd, uint64_t size, std::string& error) const;
    bool CheckEntry(const Entry& entry, uint16_t madeBy, uint32_t attributes, uint16_t flags, std::string& error) const;
    /// Hands `sink` the entry's bytes in pieces; false, with the reason, on a mismatch.
    template <typename Sink>
    bool Stream(const Entry& entry, Sink&& sink, std::string& error) const;

    int m_fd = -1;
    std::string m_file;
    uint64_t m_directoryOffset = 0;
    std::vector<Entry> m_entries;
};

#endif
