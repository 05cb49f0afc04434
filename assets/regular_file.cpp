/*
 * Checks the opened descriptor, not the path, so the file tested is the one the stream reads.
 */
#include "assets/regular_file.h"

#include <wx/wfstream.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

wxInputStream* OpenRegularFile(const wxString& path, uint64_t maxBytes, wxString* fault)
{
    const auto fail = [fault](const wxString& why) -> wxInputStream* {
        if (fault)
            *fault = why;
        return nullptr;
    };
    // Non-blocking, so that opening a named pipe returns at once instead of waiting for a writer.
    const int fd = open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail("cannot be opened");
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        // No stream owns the descriptor yet, so this refusal and the next must close it.
        close(fd);
        return fail("is not a regular file");
    }
    if (uint64_t(info.st_size) > maxBytes)
    {
        close(fd);
        return fail(LargerThan(maxBytes));
    }
    // Only the non-blocking flag goes; the stream then reads with ordinary blocking calls.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return new wxFileInputStream(fd);  // owns the descriptor from here on
}

wxString LargerThan(uint64_t bytes)
{
    // 16777216 is a whole 16 MB; 1500000 is no multiple of 1048576 and prints as bytes.
    return bytes % (1 << 20) == 0 ? wxString::Format("is larger than %llu MB", (unsigned long long)(bytes >> 20))
                                  : wxString::Format("is larger than %llu bytes", (unsigned long long)bytes);
}
