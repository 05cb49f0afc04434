#ifndef MEDIA_JPEG_PICTURE_H
#define MEDIA_JPEG_PICTURE_H

#include "media/decoded_picture.h"

#include <cstdio>

/// A JPEG read from `file` with libjpeg, scaled while it is decoded (1/2 to 1/8) to no
/// less than four times `fit`, and turned the way its EXIF orientation says: a phone's
/// 200-megapixel photo never exists in memory at its full size. An error, in words, for
/// one that cannot be decoded within the bounds (a progressive one holds all of it).
DecodedPicture DecodeJpeg(std::FILE* file, const wxSize& fit);

#endif
