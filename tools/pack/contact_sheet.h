#ifndef TOOLS_PACK_CONTACT_SHEET_H
#define TOOLS_PACK_CONTACT_SHEET_H

#include <wx/image.h>
#include <wx/string.h>

#include <vector>

/// One card of a contact sheet: its picture and the lines under it.
struct SheetCard
{
    wxImage picture;
    wxString name;
    wxString details;
};

/// Every element of a package at a glance: the cards in rows, each picture on the board's
/// background with its name and figures under it, the package's title above.
wxImage ContactSheet(const wxString& title, const wxImage& background, const std::vector<SheetCard>& cards);

#endif
