/*
 * Decodes a JPEG from an open file row by row, letting libjpeg shrink it on the way so that the
 * full-size picture is not built when a smaller one will do. DecodeJpeg reads the header, refuses
 * what would need too much memory, picks a scale, copies the rows into a wxImage and turns that by
 * the EXIF orientation. libjpeg reports fatal errors through OnError, which jumps back to the
 * setjmp in DecodeJpeg, where the error is put in words.
 */
#include "media/jpeg_picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace
{
// What libjpeg may allocate for one picture: a progressive JPEG keeps all its
// coefficients, two bytes a sample, however far it is scaled.
const long kMaxJpegMemory = 96L << 20;

// `manager` must stay the first member: libjpeg hands back a pointer to it, and OnError casts that
// to the whole Failure.
struct Failure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
};

// libjpeg requires that this does not return, and its default handler ends the process. The
// message is formatted before the jump, while `info` is still intact.
void OnError(j_common_ptr info)
{
    Failure* failure = reinterpret_cast<Failure*>(info->err);
    info->err->format_message(info, failure->message);
    std::longjmp(failure->jump, 1);
}

void OnMessage(j_common_ptr, int) {}  // warnings about damaged data: the picture is shown as it is

// The EXIF orientation (1 to 8) in an APP1 marker; 1 when it has none.
int Orientation(const jpeg_saved_marker_ptr markers)
{
    for (jpeg_saved_marker_ptr m = markers; m; m = m->next)
    {
        // 14 bytes are the 6 of the Exif mark and the 8 of the TIFF header after it, so the header
        // can be read without further checks.
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        const JOCTET* tiff = m->data + 6;
        const size_t size = m->data_length - 6;
        const bool little = tiff[0] == 'I';
        // Reads a number in the file's byte order, or 0 when it would pass the end of the marker.
        // Big-endian bytes 01 12 give 0x12 | 0x01 << 8 = 0x0112.
        const auto read = [&](size_t at, int bytes) -> unsigned {
            if (at + size_t(bytes) > size)
                return 0;
            unsigned v = 0;
            for (int i = 0; i < bytes; ++i)
                v |= unsigned(tiff[at + size_t(little ? i : bytes - 1 - i)]) << (8 * i);
            return v;
        };
        const size_t ifd = read(4, 4);
        // The directory is a two-byte count followed by entries of 12 bytes, each with its value 8
        // bytes in. An offset outside the marker reads as a count of 0, so the loop does not run.
        const unsigned entries = read(ifd, 2);
        for (unsigned e = 0; e < entries; ++e)
            if (read(ifd + 2 + 12 * e, 2) == 0x0112)
            {
                const unsigned value = read(ifd + 2 + 12 * e + 8, 2);
                return value >= 1 && value <= 8 ? int(value) : 1;
            }
    }
    return 1;
}

// Orientations 5 to 8 swap width and height. Case 5, a clockwise turn and then a mirror, moves the
// pixel at (x, y) to (y, x).
wxImage Oriented(const wxImage& image, int orientation)
{
    switch (orientation)
    {
    case 2: return image.Mirror(true);
    case 3: return image.Rotate180();
    case 4: return image.Mirror(false);
    case 5: return image.Rotate90(true).Mirror(true);
    case 6: return image.Rotate90(true);
    case 7: return image.Rotate90(false).Mirror(true);
    case 8: return image.Rotate90(false);
    default: return image;
    }
}
}

DecodedPicture DecodeJpeg(std::FILE* file, const wxSize& fit)
{
    DecodedPicture decoded;
    jpeg_decompress_struct info;
    Failure failure;
    // The handlers are in place before jpeg_create_decompress, which can itself raise an error.
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = OnError;
    failure.manager.emit_message = OnMessage;
    // Set before libjpeg allocates anything, so that a jump leaves only plain values behind.
    std::vector<JSAMPLE> row;
    wxImage image;
    // Returns 0 when first called and 1 when OnError jumps here.
    if (setjmp(failure.jump))
    {
        jpeg_destroy_decompress(&info);
        decoded.error = std::string("is not a picture this tool reads (JPEG: ") + failure.message + ")";
        return decoded;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxJpegMemory;
    jpeg_stdio_src(&info, file);
    // Has to come before jpeg_read_header, which drops APP1 markers it was not told to save.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(&info, TRUE);
    decoded.source = wxSize(int(info.image_width), int(info.image_height));
    if (info.progressive_mode)
    {
        // A 4000 x 3000 photo with chroma halved both ways has 500 x 375 blocks and twice 250 x
        // 188: 281500 blocks of 64 coefficients, about 36 MB at two bytes each, which is within
        // the bound.
        long long coefficients = 0;
        for (int c = 0; c < info.num_components; ++c)
            coefficients += 64LL * info.comp_info[c].width_in_blocks * info.comp_info[c].height_in_blocks;
        if (2 * coefficients > kMaxJpegMemory)
        {
            jpeg_destroy_decompress(&info);
            decoded.error = "is a progressive JPEG of " + std::to_string(decoded.source.x) + " x " +
                            std::to_string(decoded.source.y) + " pixels, which is held whole while it is decoded: more than " +
                            std::to_string(kMaxJpegMemory >> 20) + " MB";
            return decoded;
        }
    }
    // The smallest scale that still gives four times the fit.
    const unsigned least = unsigned(4 * std::max(fit.x, fit.y));
    // For a fit of 200 x 150 `least` is 800. A 4000 x 3000 photo has a shorter side of 3000: half
    // is 1500, enough, but a quarter is 750, so it is decoded at 1/2.
    info.scale_num = 1;
    info.scale_denom = 1;
    while (info.scale_denom < 8 && std::min(info.image_width, info.image_height) / (info.scale_denom * 2) >= least)
        info.scale_denom *= 2;
    // libjpeg turns YCCK into CMYK but neither into RGB, so the last step is done by hand below.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    const long long pixels = static_cast<long long>(info.output_width) * info.output_height;
    if (pixels > kMaxSourcePixels)
    {
        jpeg_destroy_decompress(&info);
        decoded.error = "is " + std::to_string(decoded.source.x) + " x " + std::to_string(decoded.source.y) +
                        " pixels, more than a card can be made of even at an eighth of its size";
        return decoded;
    }
    jpeg_start_decompress(&info);
    image = wxImage(int(info.output_width), int(info.output_height), false);
    row.resize(size_t(info.output_width) * size_t(info.output_components));
    unsigned char* rgb = image.GetData();
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW rows[1] = {row.data()};
        // Taken before the read, which moves output_scanline on.
        const size_t y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        unsigned char* out = rgb + 3 * y * info.output_width;
        // Inverted ink values are already amounts of light, so multiplying by K gives the colour:
        // 200 with K 128 becomes 200 * 128 / 255 = 100.
        if (!cmyk)
            memcpy(out, row.data(), row.size());
        else
            // Adobe's CMYK, as every such JPEG stores it: inverted.
            for (size_t x = 0; x < info.output_width; ++x)
                for (int c = 0; c < 3; ++c)
                    out[3 * x + size_t(c)] = static_cast<unsigned char>(row[4 * x + size_t(c)] * row[4 * x + 3] / 255);
    }
    // The markers live in libjpeg's memory and are gone after jpeg_finish_decompress, so they are
    // read first.
    const int orientation = Orientation(info.marker_list);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    decoded.image = Oriented(image, orientation);
    if (orientation >= 5)
        decoded.source = wxSize(decoded.source.y, decoded.source.x);
    decoded.image.InitAlpha();
    return decoded;
}
