#ifndef MEDIA_SOUND_DECODER_H
#define MEDIA_SOUND_DECODER_H

#include "media/media_file.h"

#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

/// Reads the best audio stream of a file of any container and codec FFmpeg's libraries
/// know (WAV, FLAC, Ogg, MP3, AAC in MP4 and M4A, AMR, QuickTime, Matroska and WebM, ...),
/// a block at a time, mixed to mono at the file's own rate. Only the file itself is read:
/// no other file or address it names is ever opened, and no decoder thread is started.
class SoundDecoder
{
public:
    SoundDecoder() = default;
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;
    ~SoundDecoder();

    /// Opens the file at `fd` (the caller's; -1 with errno: it could not be opened), named
    /// `name`; empty when it can be read, else why not, in words for the person who gave it.
    std::string Open(int fd, const std::string& name);

    /// Appends up to about `most` more mono samples to `mono`; false at the end of the
    /// stream or at a packet the decoder cannot go on from. Samples that are not numbers
    /// are counted in DamagedSamples and read as silence.
    bool Read(std::vector<float>& mono, size_t most);

    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    /// The stream's length as its header gives it, in seconds; 0 when it does not say.
    double Duration() const { return m_duration; }
    long long DamagedSamples() const { return m_damaged; }
    /// Channel samples decoded so far, NaNs included.
    long long DecodedSamples() const { return m_decoded; }

private:
    void Close();
    bool Convert(std::vector<float>& mono);

    MediaFile m_file;
    AVFormatContext* m_format = nullptr;  ///< m_file's
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_resampler = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    int m_rate = 0;
    int m_channels = 0;
    int m_converterFormat = -1;
    int m_converterChannels = 0;
    double m_duration = 0;
    long long m_damaged = 0;
    long long m_decoded = 0;
    bool m_draining = false;
    bool m_ended = false;
    std::vector<float> m_interleaved;
};

#endif
