/*
 * Gets a still picture from a video or from a sound file's cover. VideoFrame opens the file
 * through MediaFile and picks the best video stream. An attached cover goes to DecodePictureData;
 * otherwise it seeks to the middle of the video and decodes forward to the first frame at or after
 * that point. ToImage shrinks this frame to RGB, and it is then turned by the stream's display
 * matrix. Failures are returned as words in the result's `error`.
 */
#include "media/video_frame.h"

#include "media/decoding_turn.h"
#include "media/media_file.h"

#include "media/ffmpeg_library.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Frames decoded past the seek point before the middle one is given up on.
const int kMaxFramesAfterSeek = 600;

// Owns the decoder's objects, so that each return below frees them. Its initialisers already call
// FFmpeg, so it may be made just after MediaFile::Open has succeeded, which proves the library is
// there. An allocation that failed leaves null, which the caller checks and the free functions
// accept.
struct Decoding
{
    AVCodecContext* codec = nullptr;
    AVPacket* packet = Ffmpeg().av_packet_alloc();
    AVFrame* frame = Ffmpeg().av_frame_alloc();
    ~Decoding()
    {
        Ffmpeg().av_frame_free(&frame);
        Ffmpeg().av_packet_free(&packet);
        Ffmpeg().avcodec_free_context(&codec);
    }
};

wxImage ToImage(const AVFrame* frame, const wxSize& most)
{
    // Shrinks with the proportions kept and does not enlarge: 1920 x 1080 into 800 x 800 has scale
    // 0.4167 and gives 800 x 450. A very narrow frame could round to 0, so each side is at least
    // 1.
    const double scale = std::min(1.0, std::min(double(most.x) / frame->width, double(most.y) / frame->height));
    const int width = std::max(1, int(std::lround(frame->width * scale)));
    const int height = std::max(1, int(std::lround(frame->height * scale)));
    SwsContext* scaler = Ffmpeg().sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), width, height,
                                        AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler)
        return wxImage();
    wxImage image(width, height, false);
    // FFmpeg reads four of each, whatever the format.
    uint8_t* planes[4] = {image.GetData(), nullptr, nullptr, nullptr};
    // wxImage keeps its rows packed, three bytes a pixel without padding.
    const int strides[4] = {3 * width, 0, 0, 0};
    Ffmpeg().sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    Ffmpeg().sws_freeContext(scaler);
    return image;
}
}

DecodedPicture VideoFrame(int fd, const std::string& name, const wxSize& fit)
{
    DecodedPicture decoded;
    MediaFile file;
    // The error doubles as the test for success: it is empty when the file opened.
    decoded.error = file.Open(fd, name);
    if (!decoded.error.empty())
        return decoded;
    AVFormatContext* format = file.Format();
    const AVCodec* decoder = nullptr;
    const int index = Ffmpeg().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
    {
        decoded.error = index == AVERROR_STREAM_NOT_FOUND ? kNoPicture : "has a picture this tool cannot read";
        return decoded;
    }
    AVStream* stream = format->streams[index];
    // Leaves the demuxer with the packets of the chosen stream to deliver.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != index)
            format->streams[i]->discard = AVDISCARD_ALL;
    // A cover is a picture file of its own, read as any other: bounded by its header,
    // scaled while it is decoded where its format allows.
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
    {
        const AVPacket& cover = stream->attached_pic;
        decoded = DecodePictureData(std::string(reinterpret_cast<const char*>(cover.data), size_t(cover.size)), fit);
        if (!decoded.error.empty())
            decoded.error = "has a cover that " + decoded.error;
        return decoded;
    }
    const AVCodecParameters* parameters = stream->codecpar;
    // The size is checked before a decoder is made, with the product in 64 bits so that it cannot
    // overflow.
    if (parameters->width <= 0 || parameters->height <= 0 ||
        static_cast<long long>(parameters->width) * parameters->height > kMaxFramePixels)
    {
        // Unknown when looking into the stream refused to decode a frame above the bound.
        const std::string size = parameters->width > 0 && parameters->height > 0
                                     ? "of " + std::to_string(parameters->width) + " x " +
                                           std::to_string(parameters->height) + " pixels, more than"
                                     : "larger than";
        decoded.error = "has a picture " + size + " the " + std::to_string(kMaxFramePixels >> 20) +
                        " megapixels a video's frame may have";
        return decoded;
    }
    // Declared before `decoding`, so it is destroyed after the decoder has been freed.
    const DecodingTurn turn;
    Decoding decoding;
    decoding.codec = Ffmpeg().avcodec_alloc_context3(decoder);
    if (!decoding.codec || !decoding.packet || !decoding.frame ||
        Ffmpeg().avcodec_parameters_to_context(decoding.codec, parameters) < 0)
    {
        decoded.error = "cannot be read: out of memory";
        return decoded;
    }
    decoding.codec->thread_count = 1;
    // The header may say less than the frames are.
    decoding.codec->max_pixels = kMaxFramePixels;
    if (Ffmpeg().avcodec_open2(decoding.codec, decoder, nullptr) < 0)
    {
        decoded.error = "has a picture this tool cannot read";
        return decoded;
    }
    // Counted in the stream's time base. A stream that starts at 1000 and lasts 90000 has its
    // middle at 46000. The container's duration is in microseconds and has to be converted. With
    // neither known, the first frame decoded is used.
    int64_t middle = AV_NOPTS_VALUE;
    if (stream->duration > 0)
        middle = (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time) + stream->duration / 2;
    else if (format->duration > 0)
        middle = Ffmpeg().av_rescale_q(format->duration / 2, AV_TIME_BASE_Q, stream->time_base);
    // Seeking backward lands on a key frame at or before the middle, from which decoding can
    // start; the loop then runs forward to the middle.
    if (middle != AV_NOPTS_VALUE && Ffmpeg().av_seek_frame(format, index, middle, AVSEEK_FLAG_BACKWARD) < 0)
        middle = AV_NOPTS_VALUE;  // from the first frame, then
    bool got = false;
    for (int frames = 0; !got && frames < kMaxFramesAfterSeek;)
    {
        const int received = Ffmpeg().avcodec_receive_frame(decoding.codec, decoding.frame);
        if (received == 0)
        {
            ++frames;
            const int64_t at = decoding.frame->best_effort_timestamp;
            // A frame without a timestamp cannot be compared and is taken at once. The last frame
            // allowed is taken too, so a long gap between key frames gives an earlier picture, not
            // an error.
            got = middle == AV_NOPTS_VALUE || at == AV_NOPTS_VALUE || at >= middle || frames == kMaxFramesAfterSeek;
            if (!got)
                Ffmpeg().av_frame_unref(decoding.frame);
            continue;
        }
        // Anything but a call for input ends the search, including the end of the stream after
        // draining, and leaves `got` false.
        if (received != AVERROR(EAGAIN))
            break;
        if (Ffmpeg().av_read_frame(format, decoding.packet) < 0)
        {
            // Starts draining, so that the frames held back in the decoder come out in the next
            // rounds.
            Ffmpeg().avcodec_send_packet(decoding.codec, nullptr);
            continue;
        }
        if (decoding.packet->stream_index == index)
            Ffmpeg().avcodec_send_packet(decoding.codec, decoding.packet);
        Ffmpeg().av_packet_unref(decoding.packet);
    }
    if (!got || decoding.frame->width <= 0 || decoding.frame->height <= 0)
    {
        decoded.error = "has a picture this tool cannot read";
        return decoded;
    }
    decoded.source = wxSize(decoding.frame->width, decoding.frame->height);
    // Four times the longer side of `fit`: 200 x 150 gives a square of 800.
    const int side = 4 * std::max(fit.x, fit.y);
    wxImage image = ToImage(decoding.frame, wxSize(side, side));
    if (!image.IsOk())
    {
        decoded.error = "has a picture this tool cannot read";
        return decoded;
    }
    // A phone's video is stored as its camera lies and shown turned, as its matrix says.
    const uint8_t* matrix = Ffmpeg().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    // FFmpeg gives the angle counterclockwise, hence the minus sign.
    const double rotation = matrix ? Ffmpeg().av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)) : 0;
    // Clockwise quarter turns, brought into 0 to 3 because % keeps the sign: an angle of 90 gives
    // -1, then 3, which is one turn counterclockwise.
    const int quarters = ((int(std::lround(-rotation / 90)) % 4) + 4) % 4;
    if (quarters == 1)
        image = image.Rotate90(true);
    else if (quarters == 2)
        image = image.Rotate180();
    else if (quarters == 3)
        image = image.Rotate90(false);
    // Adds an opaque alpha channel, as the frame was converted to plain RGB.
    image.InitAlpha();
    decoded.image = image;
    return decoded;
}
