#ifndef MEDIA_HEIF_LIBRARY_H
#define MEDIA_HEIF_LIBRARY_H

#include <libheif/heif.h>

/// libheif, loaded when the first HEIC or AVIF is read: it links the HEVC and AV1
/// codecs, which a make without such photos (or their times) (and the maker's window at start-up) should
/// neither wait for nor hold in memory.
struct HeifLibrary
{
    /// The library, loaded once; null when it cannot be.
    static const HeifLibrary* Get();

#define TAVRINO_HEIF_FUNCTIONS(F)                                                                                     \
    F(heif_context_alloc) F(heif_context_free) F(heif_context_get_primary_image_handle)                              \
    F(heif_context_read_from_memory_without_copy) F(heif_decode_image) F(heif_image_get_height)                      \
    F(heif_image_get_plane_readonly) F(heif_image_get_width) F(heif_image_handle_get_height)                         \
    F(heif_image_handle_get_list_of_thumbnail_IDs) F(heif_image_handle_get_number_of_thumbnails)                     \
    F(heif_image_handle_get_thumbnail) F(heif_image_handle_get_width) F(heif_image_handle_has_alpha_channel)         \
    F(heif_image_handle_release) F(heif_image_release) F(heif_context_read_from_reader)                              \
    F(heif_image_handle_get_list_of_metadata_block_IDs) F(heif_image_handle_get_metadata_size)                       \
    F(heif_image_handle_get_metadata)
#define TAVRINO_HEIF_MEMBER(name) decltype(&::name) name = nullptr;
    TAVRINO_HEIF_FUNCTIONS(TAVRINO_HEIF_MEMBER)
#undef TAVRINO_HEIF_MEMBER
};

/// The loaded library, once HeifLibrary::Get() has said it is there.
inline const HeifLibrary& Heif()
{
    return *HeifLibrary::Get();
}

#endif
