/*
 * Finds a ZIP archive's closing record by reading the archive's tail and searching it backwards
 * for the signature. The fields are set only when a record is accepted, so they count only after
 * Find returns true.
 */
#include "assets/zip_end.h"

#include <algorithm>
#include <string>

#include <unistd.h>

namespace
{
uint16_t Get16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Get32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}

bool ZipEnd::Find(int fd, uint64_t start, uint64_t size)
{
    // In the last 22 bytes, or before a comment of at most 65535.
    const uint64_t tail = std::min<uint64_t>(size, 22 + 65535);
    std::string end(size_t(tail), '\0');
    for (size_t got = 0; got < end.size();)
    {
        const ssize_t read = pread(fd, &end[got], end.size() - got, off_t(start + size - tail + got));
        if (read <= 0)
            return false;
        got += size_t(read);
    }
    for (size_t from = end.size(); from >= 22;)
    {
        const size_t found = end.rfind(std::string("PK\5\6", 4), from - 22);
        if (found == std::string::npos)
            return false;
        const auto* e = reinterpret_cast<const unsigned char*>(end.data() + found);
        // The record's 22 bytes and its comment must fill the rest exactly: with a 10-byte
        // comment, 32 bytes remain from its start.
        if (found + 22 + Get16(e + 20) == end.size())
        {
            at = size - tail + found;
            disk = Get16(e + 4);
            directoryDisk = Get16(e + 6);
            diskEntries = Get16(e + 8);
            entries = Get16(e + 10);
            directorySize = Get32(e + 12);
            directoryOffset = Get32(e + 16);
            return true;
        }
        // The next search starts at found - 1; for a candidate at 0, from is 21 and the loop ends.
        from = found + 21;  // the next candidate begins before this one
    }
    return false;
}
