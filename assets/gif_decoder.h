#ifndef ASSETS_GIF_DECODER_H
#define ASSETS_GIF_DECODER_H

#include <wx/image.h>

#include <string>

/// Decodes the first picture of GIF bytes. The transparent colour becomes the mask
/// (magenta, as the toolkit's own decoder does). Any fault in the data gives the invalid
/// image, and so does a picture larger than kMaxPictureSide or kMaxPicturePixels, which
/// sets `tooLarge` when given.
///
/// The game decodes its own GIFs because packages come from anywhere: the toolkit's
/// decoder (wxWidgets 3.2.2) crashes on some damaged compressed data and loses whole
/// frame buffers on others.
wxImage DecodeGif(const std::string& bytes, bool* tooLarge = nullptr);

#endif
