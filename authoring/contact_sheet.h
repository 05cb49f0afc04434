#ifndef AUTHORING_CONTACT_SHEET_H
#define AUTHORING_CONTACT_SHEET_H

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

/// The most pixels a contact sheet should have; see ContactSheetPixels.
const long long kMaxSheetPixels = 12LL << 20;

/// The pixels of a contact sheet of `cards` cards whose pictures are at most `side` pixels a side.
long long ContactSheetPixels(int cards, int side);

/// Every element of a package at a glance: the cards in rows, each picture on the board's
/// background with its name and figures under it, the package's title above.
wxImage ContactSheet(const wxString& title, const wxImage& background, const std::vector<SheetCard>& cards);

#endif
