#ifndef MEDIA_DECODED_PICTURE_H
#define MEDIA_DECODED_PICTURE_H

#include <wx/gdicmn.h>
#include <wx/image.h>

#include <string>

/// The most pixels a picture that is decoded whole (PNG, HEIC without a thumbnail, a
/// video's frame) may have: two decoded at once, at 4 bytes a pixel, stay within 200 MB.
/// A JPEG is scaled while it is decoded, and may have up to 64 times as many.
const long long kMaxSourcePixels = 24LL << 20;
/// The largest picture file read.
const long long kMaxSourceBytes = 256LL << 20;

/// A picture file decoded: PNG, JPEG, GIF, BMP, TIFF and the others GDK-Pixbuf reads, turned
/// the right way up by its EXIF orientation, or SVG through librsvg with no file outside
/// it ever read.
struct DecodedPicture
{
    std::string error;     ///< why it was left out; empty when it decoded
    wxSize source;         ///< its size in the file
    wxImage image;         ///< RGB with alpha, at most about `fit` (see DecodePicture)
};

/// Decodes `path`, scaled down on the way (as far as the format allows) to no less than
/// four times `fit`: a large photo never exists in memory at its full size where the
/// decoder can scale it. Its format is told from its content, not its name, and its size
/// from its header before anything is decoded; an animation gives its first frame.
/// `fd` is the caller's, the file named `name`; it is read from its start.
DecodedPicture DecodePicture(int fd, const std::string& name, const wxSize& fit);

/// The same for a picture file held in `bytes` (a recording's cover).
DecodedPicture DecodePictureData(const std::string& bytes, const wxSize& fit);

/// Rows of RGB or RGBA `pixels`, `stride` bytes apart, as an image with alpha: scaled
/// down to four times `fit` first when they are at least twice that.
wxImage ScaledToFit(const unsigned char* pixels, const wxSize& size, int stride, bool alpha, const wxSize& fit);

#endif
