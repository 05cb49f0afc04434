#ifndef ASSETS_ZIP_END_H
#define ASSETS_ZIP_END_H

#include <cstdint>

/// The end-of-central-directory record of a ZIP archive that lies in a file from `start`
/// for `size` bytes: the last record whose comment reaches exactly the archive's end, so
/// that a comment holding the record's signature does not pass for it. Read on its own,
/// before any directory is, so that the entries' count is known before they are read.
class ZipEnd
{
public:
    /// False when the archive has no such record or it cannot be read.
    bool Find(int fd, uint64_t start, uint64_t size);

    /// Where the record lies, from the archive's start.
    uint64_t at = 0;
    uint16_t disk = 0, directoryDisk = 0, diskEntries = 0;
    /// 0xffff for an archive too large for the record (its count is elsewhere, ZIP64).
    uint16_t entries = 0;
    uint32_t directorySize = 0, directoryOffset = 0;
};

#endif
