#ifndef SHAPING_MAKE_PICTURES_H
#define SHAPING_MAKE_PICTURES_H

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

/// The card picture of `card` size: what can be seen of `picture` (a photo cut to no
/// wider than 4:3 and no taller than 3:4 around its middle) scaled with a good filter to
/// fit the part of the card the default package's icons fill, its aspect kept, the
/// finder's flag corner clear, a small one enlarged at most three times. What is
/// transparent stays transparent (the mask colour); soft edges and shadows are blended
/// onto `ground`, the colour the card is drawn over.
wxImage CardPicture(const wxImage& picture, const wxSize& card, const wxColour& ground);

/// `picture` scaled to exactly `size`, for board and card pictures that fill their place,
/// its soft edges blended onto `ground`.
wxImage FilledPicture(const wxImage& picture, const wxSize& size, const wxColour& ground);

/// The average colour of `picture`: what its tiles look like from a distance.
wxColour MeanColour(const wxImage& picture);

/// A GIF's worth of colours: at most 255 of them chosen for the picture, and its mask.
wxImage ReducedColours(const wxImage& picture);

#endif
