#ifndef MEDIA_WEBP_PICTURE_H
#define MEDIA_WEBP_PICTURE_H

#include "media/decoded_picture.h"

#include <string>

/// A WebP picture in `bytes`, still or animated, read with libwebp: only its first frame
/// is decoded, on a canvas whose size its header gives (within kMaxSourcePixels, two
/// canvases held) before anything is decoded. Scaled to no less than four times `fit`.
DecodedPicture DecodeWebP(const std::string& bytes, const wxSize& fit);

#endif
