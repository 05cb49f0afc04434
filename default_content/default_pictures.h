#ifndef DEFAULT_CONTENT_DEFAULT_PICTURES_H
#define DEFAULT_CONTENT_DEFAULT_PICTURES_H

#include "package/mask_colour.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <string>
#include <vector>

/// The default package's pictures, drawn as vectors: the board, the cards and the players
/// come out sharp at any cell size, so a package with larger cells gets them drawn anew.

/// The default package's cell, and the card pictures in it: a card is the cell less a
/// margin, so that neighbours do not touch. Cards of 112 pixels make a window of about
/// 740 x 600: large enough for a child on a desktop screen, within 1024 x 768.
const int kDefaultCell = 120;
const int kCellMargin = 8;

/// The size the player pictures are drawn at for cells `cellWidth` wide: the default
/// package's, 180 x 60, for its 120-pixel cells.
inline double PlayerScale(int cellWidth)
{
    return cellWidth / 80.0;
}

/// Every pixel that is mostly transparent becomes the mask colour, and the alpha goes.
wxImage MaskTransparent(wxImage image);

std::vector<std::string> DefaultElementNames();
/// The element's picture at the card `size`, or an invalid image for an unknown name.
wxImage DefaultElementPicture(const std::string& name, const wxSize& size);
wxImage BoardBackground();
wxImage CardBackPicture(const wxSize& size);
/// A turned card that is not taken yet: a loudspeaker.
wxImage TurnedCardPicture(const wxSize& size);
/// A player's panel in a state ("active", "inactive", "won", "lost"), 120 x 40 at scale 1.
wxImage PlayerPicture(int player, const wxString& state, double scale = 1);
/// The finder's flag on a taken pair, 20 x 22 at scale 1.
wxImage FlagPicture(int player, double scale = 1);
/// A card of its own colour with a word on it: the picture of a sound that came without one.
wxImage LetteredCard(const wxString& text, const wxColour& colour, const wxSize& size);

#endif
