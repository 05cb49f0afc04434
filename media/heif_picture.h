#ifndef MEDIA_HEIF_PICTURE_H
#define MEDIA_HEIF_PICTURE_H

#include "media/decoded_picture.h"

#include <string>

/// A HEIC or AVIF photo in `bytes`, read with libheif and turned as it is shown: its
/// thumbnail where that covers `fit`, else the photo itself when its size (known before
/// it is decoded) is within kMaxSourcePixels; else an error in words.
DecodedPicture DecodeHeif(const std::string& bytes, const wxSize& fit);

#endif
