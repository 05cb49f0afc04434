/*
 * Tries UTF-8 first and reads an empty result as failure, falling back to Latin-1.
 */
#include "assets/package_text.h"

#include <wx/strconv.h>

wxString TextFromBytes(const char* bytes, size_t length)
{
    if (length == 0)
        return wxString();
    wxString utf8 = wxString::FromUTF8(bytes, length);
    if (!utf8.empty())
        return utf8;
    return wxString(bytes, wxConvISO8859_1, length);
}
