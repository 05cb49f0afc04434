/*
 * Turns the best audio stream of a file into mono floats at its own rate. Open prepares the
 * container through MediaFile and then the decoder; after that Read is called repeatedly, moving
 * packets to the decoder and frames to Convert, which appends their mix. m_draining marks that the
 * input has run out, m_ended that nothing more will come. m_format belongs to m_file, while the
 * codec, packet, frame and resampler are freed by Close.
 */
#include "media/sound_decoder.h"

#include "media/ffmpeg_library.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>

namespace
{
const int kMaxFrameSamples = 1 << 20;

// For messages: "pcm_s16le" becomes "PCM-S16LE", and null becomes "?".
std::string Upper(const char* name)
{
    std::string text = name ? name : "?";
    for (char& c : text)
        c = c == '_' ? '-' : char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
}

SoundDecoder::~SoundDecoder()
{
    Close();
}

// The free functions set their pointers to null, so calling this again is harmless, and Read
// returns false until a codec is made.
void SoundDecoder::Close()
{
    if (!FfmpegLibrary::Get())
        return;  // nothing was made without them
    Ffmpeg().av_frame_free(&m_frame);
    Ffmpeg().av_packet_free(&m_packet);
    Ffmpeg().swr_free(&m_resampler);
    Ffmpeg().avcodec_free_context(&m_codec);
}

std::string SoundDecoder::Open(int fd, const std::string& name)
{
    if (fd < 0)
        return std::string("cannot be read: ") + strerror(errno);
    Close();
    m_ended = m_draining = false;
    m_damaged = m_decoded = 0;
    // No sample format has this value, so the first frame gets a new resampler.
    m_converterFormat = -1;
    const std::string refused = m_file.Open(fd, name);
    if (!refused.empty())
        return refused;
    m_format = m_file.Format();
    const std::string extension = m_file.Extension();
    const AVCodec* decoder = nullptr;
    m_stream = Ffmpeg().av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (m_stream == AVERROR_STREAM_NOT_FOUND)
        return "holds no sound";
    if (m_stream < 0 || !decoder)
    {
        // Searched again without asking for a decoder, to name the codec that has none.
        const int any = Ffmpeg().av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const char* codec = any >= 0 ? Ffmpeg().avcodec_get_name(m_format->streams[any]->codecpar->codec_id) : "?";
        return "is a sound this tool cannot read (" + Upper(codec) + " in " + extension + ")";
    }
    // Packets of discarded streams are dropped by the demuxer, so Read has less to step over.
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (int(i) != m_stream)
            m_format->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* stream = m_format->streams[m_stream];
    const AVCodecParameters* parameters = stream->codecpar;
    m_channels = parameters->ch_layout.nb_channels;
    m_rate = parameters->sample_rate;
    if (m_channels < 1 || m_channels > 64 || m_rate < 1000 || m_rate > 384000)
        return "has " + std::to_string(m_channels) + " channel" + (m_channels == 1 ? "" : "s") + " at " +
               std::to_string(m_rate) + " Hz: sounds of 1 to 64 channels at 1 to 384 kHz are made";
    // The stream counts in its time base, the container in microseconds: 441000 at 1/44100 is 10
    // seconds.
    if (stream->duration > 0)
        m_duration = double(stream->duration) * av_q2d(stream->time_base);
    else if (m_format->duration > 0)
        m_duration = double(m_format->duration) / AV_TIME_BASE;
    m_codec = Ffmpeg().avcodec_alloc_context3(decoder);
    m_packet = Ffmpeg().av_packet_alloc();
    m_frame = Ffmpeg().av_frame_alloc();
    if (!m_codec || !m_packet || !m_frame || Ffmpeg().avcodec_parameters_to_context(m_codec, parameters) < 0)
        return "cannot be read: out of memory";
    // Files are made side by side already: the decoder works on this thread alone.
    m_codec->thread_count = 1;
    m_codec->max_samples = kMaxFrameSamples;
    if (Ffmpeg().avcodec_open2(m_codec, decoder, nullptr) < 0)
        return "is a sound this tool cannot read (" + Upper(decoder->name) + " in " + extension + ")";
    return std::string();
}

// Appends one frame to `mono`; false makes Read end the stream.
bool SoundDecoder::Convert(std::vector<float>& mono)
{
    const int channels = m_frame->ch_layout.nb_channels, samples = m_frame->nb_samples;
    // A frame without samples is accepted and adds nothing.
    if (channels < 1 || channels > 64 || samples <= 0)
        return samples == 0;
    // Kept from frame to frame and made again when the sample format or channel count changes.
    if (!m_resampler || m_frame->format != m_converterFormat || channels != m_converterChannels)
    {
        // Only the sample format changes: floats, interleaved, at the same rate.
        Ffmpeg().swr_free(&m_resampler);
        if (Ffmpeg().swr_alloc_set_opts2(&m_resampler, &m_frame->ch_layout, AV_SAMPLE_FMT_FLT, m_rate, &m_frame->ch_layout,
                                AVSampleFormat(m_frame->format), m_rate, 0, nullptr) < 0 ||
            Ffmpeg().swr_init(m_resampler) < 0)
            return false;
        m_converterFormat = m_frame->format;
        m_converterChannels = channels;
    }
    m_interleaved.resize(size_t(samples) * size_t(channels));
    auto* out = reinterpret_cast<uint8_t*>(m_interleaved.data());
    const int got = Ffmpeg().swr_convert(m_resampler, &out, samples, const_cast<const uint8_t**>(m_frame->extended_data), samples);
    if (got < 0)
        return false;
    // Each mono sample is the mean of its channels: 0.5 and -0.1 give 0.2. NaN and infinity are
    // replaced before the clamp, as NaN would pass through it and spoil the sum. The clamp limits
    // how far one wild value can pull the mean.
    for (int f = 0; f < got; ++f)
    {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
        {
            float v = m_interleaved[size_t(f) * size_t(channels) + size_t(c)];
            if (!std::isfinite(v))
            {
                v = 0;
                ++m_damaged;
            }
            sum += std::clamp(v, -16.0f, 16.0f);
        }
        mono.push_back(float(sum / channels));
    }
    // Counts every channel: 1024 stereo samples add 2048.
    m_decoded += (long long)got * channels;
    return true;
}

bool SoundDecoder::Read(std::vector<float>& mono, size_t most)
{
    if (!m_codec || m_ended)
        return false;
    // Frames are appended whole, so the target can be passed: asking for 1000 from frames of 1024
    // gives 1024. On false, `mono` may still have gained samples.
    const size_t target = mono.size() + most;
    while (mono.size() < target)
    {
        // Frames are taken before more input is sent, so the decoder has room for the next packet.
        const int received = Ffmpeg().avcodec_receive_frame(m_codec, m_frame);
        if (received == 0)
        {
            // A stream whose rate changes midway ends there.
            const bool kept = m_frame->sample_rate == m_rate && Convert(mono);
            Ffmpeg().av_frame_unref(m_frame);
            if (!kept)
                m_ended = true;
            if (m_ended)
                return false;
            continue;
        }
        // EAGAIN means the decoder wants input. While draining there is none left to give, so this
        // and any other code end the stream.
        if (received != AVERROR(EAGAIN) || m_draining)
        {
            m_ended = true;
            return false;
        }
        if (Ffmpeg().av_read_frame(m_format, m_packet) < 0)
        {
            // A null packet asks the decoder for the frames it still holds. A read error is
            // treated like the end of the file.
            Ffmpeg().avcodec_send_packet(m_codec, nullptr);
            m_draining = true;
            continue;
        }
        // A damaged packet is skipped, as a player would.
        if (m_packet->stream_index == m_stream)
            Ffmpeg().avcodec_send_packet(m_codec, m_packet);
        Ffmpeg().av_packet_unref(m_packet);
    }
    return true;
}
