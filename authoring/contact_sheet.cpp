/*
 * Draws a package's cards into one image, as a title over a grid of tiles. Layout alone sets the
 * sizes, so ContactSheetPixels can tell a sheet's area without drawing it. ContactSheet first
 * pastes the backgrounds and pictures, then draws the text over them through a graphics context.
 */
#include "authoring/contact_sheet.h"

#include <wx/brush.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
const int kColumns = 6;
const int kMargin = 12;
const int kTitleHeight = 36;
const int kTextHeight = 34;

wxFont SheetFont(double points, bool bold)
{
    wxFontInfo info(points);
    info.Family(wxFONTFAMILY_SWISS).FaceName("DejaVu Sans");
    if (bold)
        info.Bold();
    return wxFont(info);
}

// The text, shortened with an ellipsis until it fits `width`.
wxString Fitted(wxGraphicsContext& gc, wxString text, double width)
{
    double w, h;
    gc.GetTextExtent(text, &w, &h);
    while (w > width && text.length() > 1)
    {
        // An earlier ellipsis goes together with one more letter: "Piano" becomes "Pian…", then
        // "Pia…". The loop stops at one character, even if that is too wide.
        text = text.Left(text.length() - (text.EndsWith(wxString::FromUTF8("\xe2\x80\xa6")) ? 2 : 1)) +
               wxString::FromUTF8("\xe2\x80\xa6");
        gc.GetTextExtent(text, &w, &h);
    }
    return text;
}
}

namespace
{
struct Layout
{
    int tileWidth, tileHeight, columns, width, height;

    Layout(size_t cards, int cardWidth, int cardHeight)
        : tileWidth(std::max(cardWidth, 120) + kMargin), tileHeight(cardHeight + kTextHeight + kMargin),
          columns(std::max(1, std::min(kColumns, int(cards))))
    {
        // Rounds up: 13 cards in 6 columns take (13 + 5) / 6 = 3 rows. No cards still give one
        // column and one row.
        const int rows = std::max(1, int((cards + size_t(columns) - 1) / size_t(columns)));
        // Each tile brings the margin on its right, so only the left one is added: 6 tiles of 120
        // + 12 pixels make 804.
        width = kMargin + columns * tileWidth;
        height = kTitleHeight + kMargin + rows * tileHeight;
    }
};
}

long long ContactSheetPixels(int cards, int side)
{
    const Layout layout(size_t(std::max(cards, 0)), std::max(side, 64), std::max(side, 64));
    // Widened before multiplying, so that a large sheet does not overflow int.
    return static_cast<long long>(layout.width) * layout.height;
}

wxImage ContactSheet(const wxString& title, const wxImage& background, const std::vector<SheetCard>& cards)
{
    // All tiles take the largest picture's width and height, at least 64 each; smaller pictures
    // are centred in them.
    int cardWidth = 64, cardHeight = 64;
    for (const SheetCard& card : cards)
    {
        cardWidth = std::max(cardWidth, card.picture.GetWidth());
        cardHeight = std::max(cardHeight, card.picture.GetHeight());
    }
    const Layout layout(cards.size(), cardWidth, cardHeight);
    const int tileWidth = layout.tileWidth, tileHeight = layout.tileHeight, columns = layout.columns;
    const int width = layout.width, height = layout.height;

    wxImage sheet(width, height);
    sheet.SetRGB(wxRect(0, 0, width, height), 250, 250, 245);
    // Pictures first, pasted as they are: each card on the board's background, as the game
    // shows a taken pair.
    for (size_t i = 0; i < cards.size(); ++i)
    {
        const int x = kMargin + int(i % size_t(columns)) * tileWidth;
        const int y = kTitleHeight + int(i / size_t(columns)) * tileHeight;
        // Tiles are at least 120 wide for the text, so a 64-pixel card starts (120 - 64) / 2 = 28
        // pixels in.
        const int cx = x + (tileWidth - kMargin - cardWidth) / 2;
        if (background.IsOk())
        {
            wxImage tile(cardWidth, cardHeight);
            // Repeats the background from the card's corner; Paste cuts off what reaches past the
            // tile.
            for (int ty = 0; ty < cardHeight; ty += background.GetHeight())
                for (int tx = 0; tx < cardWidth; tx += background.GetWidth())
                    tile.Paste(background, tx, ty);
            sheet.Paste(tile, cx, y);
        }
        const wxImage& picture = cards[i].picture;
        if (picture.IsOk())
            sheet.Paste(picture, cx + (cardWidth - picture.GetWidth()) / 2, y + (cardHeight - picture.GetHeight()) / 2);
    }
    {
        // The context writes its drawing back to the image when it is destroyed, so this block
        // must end before the sheet is returned.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(sheet));
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        gc->SetFont(SheetFont(13, true), wxColour(30, 30, 40));
        gc->DrawText(Fitted(*gc, title, width - 2 * kMargin), kMargin, 10);
        for (size_t i = 0; i < cards.size(); ++i)
        {
            // The same cell arithmetic as in the picture loop; the two must change together, or
            // names land under other cards.
            const int x = kMargin + int(i % size_t(columns)) * tileWidth;
            const int y = kTitleHeight + int(i / size_t(columns)) * tileHeight;
            gc->SetFont(SheetFont(8, true), wxColour(30, 30, 40));
            gc->DrawText(Fitted(*gc, cards[i].name, tileWidth - kMargin), x, y + cardHeight + 3);
            gc->SetFont(SheetFont(7, false), wxColour(80, 80, 90));
            gc->DrawText(Fitted(*gc, cards[i].details, tileWidth - kMargin), x, y + cardHeight + 18);
        }
    }
    return sheet;
}
