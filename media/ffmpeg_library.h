#ifndef MEDIA_FFMPEG_LIBRARY_H
#define MEDIA_FFMPEG_LIBRARY_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

/// FFmpeg's libraries, loaded on first use: they and the codecs they link bring some
/// eighty libraries, which a program that may never read a recording (the maker's window
/// at start-up, a check) should not wait for.
struct FfmpegLibrary
{
    /// The libraries, loaded once; null when they cannot be.
    static const FfmpegLibrary* Get();

#define TAVRINO_FFMPEG_FUNCTIONS(F)                                                                                  \
    F(av_dict_free) F(av_dict_get) F(av_dict_set_int) F(av_display_rotation_get) F(av_find_best_stream) F(av_frame_alloc) F(av_frame_free) F(av_frame_unref)           \
    F(av_free) F(av_freep) F(av_log_set_level) F(av_malloc) F(av_packet_alloc) F(av_packet_free) F(av_packet_unref) \
    F(av_read_frame) F(av_rescale_q) F(av_seek_frame) F(av_strdup) F(av_stream_get_side_data)                       \
    F(avcodec_alloc_context3) F(avcodec_free_context) F(avcodec_get_name) F(avcodec_open2)                           \
    F(avcodec_parameters_to_context) F(avcodec_receive_frame) F(avcodec_send_packet) F(avformat_alloc_context)       \
    F(avformat_close_input) F(avformat_find_stream_info) F(avformat_open_input) F(avio_alloc_context)                \
    F(avio_context_free) F(swr_alloc_set_opts2) F(swr_convert) F(swr_free) F(swr_init) F(sws_getContext)             \
    F(sws_scale) F(sws_freeContext)
#define TAVRINO_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    TAVRINO_FFMPEG_FUNCTIONS(TAVRINO_FFMPEG_MEMBER)
#undef TAVRINO_FFMPEG_MEMBER
};

/// The loaded libraries, once FfmpegLibrary::Get() has said they are there.
inline const FfmpegLibrary& Ffmpeg()
{
    return *FfmpegLibrary::Get();
}

#endif
