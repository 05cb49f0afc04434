/*
 * Turns the bytes of a WebP file into a scaled picture. The header is read first and its size held
 * against the limit; then the animation decoder, which takes still pictures too, draws the first
 * frame. A failure comes back as the result's error text, worded to follow a file name.
 */
#include "media/webp_picture.h"

#include <webp/demux.h>

DecodedPicture DecodeWebP(const std::string& bytes, const wxSize& fit)
{
    DecodedPicture decoded;
    const WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.bytes, data.size, &features) != VP8_STATUS_OK)
    {
        decoded.error = "is not a picture this tool reads (WebP)";
        return decoded;
    }
    decoded.source = wxSize(features.width, features.height);
    // The animation decoder keeps the canvas and the one before it.
    if (2LL * features.width * features.height > kMaxSourcePixels)
    {
        // The shift by 21 halves the limit, as two canvases count against it, and divides by 2^20:
        // a limit of 2^27 would read as 64 megapixels.
        decoded.error = "is " + std::to_string(features.width) + " x " + std::to_string(features.height) +
                        " pixels, more than the " + std::to_string(kMaxSourcePixels >> 21) +
                        " megapixels a WebP picture may have to be made into a card";
        return decoded;
    }
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The canvas belongs to the decoder, so it is scaled before the decoder is deleted.
    if (decoder && WebPAnimDecoderGetInfo(decoder, &info) && WebPAnimDecoderGetNext(decoder, &canvas, &timestamp))
        decoded.image = ScaledToFit(canvas, wxSize(int(info.canvas_width), int(info.canvas_height)),
                                    4 * int(info.canvas_width), true, fit);
    else
        decoded.error = "is not a picture this tool reads (WebP)";
    WebPAnimDecoderDelete(decoder);
    return decoded;
}
