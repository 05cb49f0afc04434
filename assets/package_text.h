#ifndef ASSETS_PACKAGE_TEXT_H
#define ASSETS_PACKAGE_TEXT_H

#include <wx/string.h>

#include <cstddef>

/// Turns bytes from the asset package into text: UTF-8 when they are valid
/// UTF-8, Latin-1 otherwise, so a title written in either encoding keeps its umlauts.
wxString TextFromBytes(const char* bytes, size_t length);

#endif
