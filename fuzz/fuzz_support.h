#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

/// Starts the toolkit once, with the picture handlers, and a scratch package folder.
void StartToolkit();
/// The scratch folder: a package root whose rsrc/res tree and archive the targets fill.
const wxString& ScratchRoot();
/// Writes bytes to a file of the scratch folder (path relative to the root).
void WriteScratch(const std::string& relative, const uint8_t* data, size_t size);
void RemoveScratch(const std::string& relative);

#endif
