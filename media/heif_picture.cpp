/*
 * Decodes one HEIC or AVIF photo held in memory, preferring a thumbnail stored in it over the full
 * photo because that is much less to decode. DecodeHeif opens the container, lets Thumbnail choose
 * among the embedded previews, decodes the chosen handle to interleaved RGB or RGBA and passes the
 * pixels to ScaledToFit. Pixel counts are checked before decoding starts. The libheif objects are
 * owned by Held pointers, so an early return with an error frees what was made so far.
 */
#include "media/heif_picture.h"

#include "media/heif_library.h"

#include <memory>

namespace
{
// One deleter for three libheif types: the overload is picked by the pointer's type. unique_ptr
// does not call it for null, so an owner that was never filled is harmless.
struct Release
{
    void operator()(heif_context* context) const { Heif().heif_context_free(context); }
    void operator()(heif_image_handle* handle) const { Heif().heif_image_handle_release(handle); }
    void operator()(heif_image* image) const { Heif().heif_image_release(image); }
};
template <typename T>
using Held = std::unique_ptr<T, Release>;

wxSize SizeOf(const heif_image_handle* handle)
{
    return wxSize(Heif().heif_image_handle_get_width(handle), Heif().heif_image_handle_get_height(handle));
}

// The smallest thumbnail that still covers `fit`, or with `anySize` the largest there is;
// null when there is none.
Held<heif_image_handle> Thumbnail(const heif_image_handle* photo, const wxSize& fit, bool anySize = false)
{
    // With `fit` 200 x 200 and thumbnails 160 x 120, 320 x 240 and 512 x 384, the first does not
    // cover it and the second is kept, as the third is wider. With `anySize` the third is kept.
    const int count = Heif().heif_image_handle_get_number_of_thumbnails(photo);
    if (count <= 0)
        return nullptr;
    std::unique_ptr<heif_item_id[]> ids(new heif_item_id[size_t(count)]);
    Heif().heif_image_handle_get_list_of_thumbnail_IDs(photo, ids.get(), count);
    Held<heif_image_handle> best;
    for (int i = 0; i < count; ++i)
    {
        heif_image_handle* thumbnail = nullptr;
        // A thumbnail that cannot be opened is passed over, so the others still have their chance.
        if (Heif().heif_image_handle_get_thumbnail(photo, ids[size_t(i)], &thumbnail).code != heif_error_Ok)
            continue;
        Held<heif_image_handle> held(thumbnail);
        const wxSize size = SizeOf(thumbnail);
        // Thumbnails are held to the same bound as the photo. The product is taken in 64 bits,
        // since two int sides can overflow an int.
        if (static_cast<long long>(size.x) * size.y > kMaxSourcePixels)
            continue;
        if (anySize ? !best || size.x > SizeOf(best.get()).x
                    : size.x >= fit.x && size.y >= fit.y && (!best || size.x < SizeOf(best.get()).x))
            best = std::move(held);
    }
    return best;
}
}

DecodedPicture DecodeHeif(const std::string& bytes, const wxSize& fit)
{
    DecodedPicture decoded;
    // Heif() dereferences what Get() returns, so null has to be caught before the first call
    // through it.
    if (!HeifLibrary::Get())
    {
        decoded.error = "cannot be read: libheif is not installed";
        return decoded;
    }
    Held<heif_context> context(Heif().heif_context_alloc());
    heif_image_handle* primary = nullptr;
    // The context refers to `bytes` instead of copying them, so they must stay unchanged until it
    // is freed; it is local, and the caller's string outlives it.
    heif_error error = Heif().heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
    if (error.code == heif_error_Ok)
        error = Heif().heif_context_get_primary_image_handle(context.get(), &primary);
    if (error.code != heif_error_Ok)
    {
        decoded.error = std::string("is not a picture this tool reads (HEIF: ") + error.message + ")";
        return decoded;
    }
    const Held<heif_image_handle> photo(primary);
    // The size reported is the photo's own, even when a thumbnail is decoded in its place.
    decoded.source = SizeOf(primary);
    Held<heif_image_handle> thumbnail = Thumbnail(primary, fit);
    // A photo too large to decode whole takes its largest thumbnail however small: a
    // card a little soft rather than no photo on it.
    if (!thumbnail && static_cast<long long>(decoded.source.x) * decoded.source.y > kMaxSourcePixels)
        thumbnail = Thumbnail(primary, fit, true);
    // Borrowed from `thumbnail` or `photo`, which both live until the function returns.
    const heif_image_handle* chosen = thumbnail ? thumbnail.get() : primary;
    if (!thumbnail && static_cast<long long>(decoded.source.x) * decoded.source.y > kMaxSourcePixels)
    {
        decoded.error = "is " + std::to_string(decoded.source.x) + " x " + std::to_string(decoded.source.y) +
                        " pixels and has no thumbnail large enough for a card; pictures decoded whole may have " +
                        std::to_string(kMaxSourcePixels >> 20) + " megapixels";
        return decoded;
    }
    const bool alpha = Heif().heif_image_handle_has_alpha_channel(chosen);
    heif_image* image = nullptr;
    error = Heif().heif_decode_image(chosen, &image, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok)
    {
        decoded.error = std::string("is not a picture this tool reads (HEIF: ") + error.message + ")";
        return decoded;
    }
    const Held<heif_image> held(image);
    int stride = 0;
    // Rows may be padded, so `stride` can exceed width times the bytes of a pixel; it goes along
    // to ScaledToFit, which runs while `held` still owns the pixels.
    const uint8_t* pixels = Heif().heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = Heif().heif_image_get_width(image, heif_channel_interleaved);
    const int height = Heif().heif_image_get_height(image, heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
    {
        decoded.error = "is not a picture this tool reads (HEIF)";
        return decoded;
    }
    decoded.image = ScaledToFit(pixels, wxSize(width, height), stride, alpha, fit);
    return decoded;
}
