#ifndef ASSETS_REGULAR_FILE_H
#define ASSETS_REGULAR_FILE_H

#include <wx/stream.h>
#include <wx/string.h>

#include <cstdint>

/// Opens a file for reading only when it is a regular file (links followed) of at most
/// `maxBytes`: a pipe, device or folder of that name would block or never end.
/// nullptr otherwise, with the reason in `fault` when given.
wxInputStream* OpenRegularFile(const wxString& path, uint64_t maxBytes, wxString* fault = nullptr);

/// "is larger than 16 MB": the fault of an asset over a byte bound.
wxString LargerThan(uint64_t bytes);

#endif
