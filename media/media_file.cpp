/*
 * Opens a media file through FFmpeg with a reader of its own instead of a path. Open duplicates
 * the caller's descriptor, wraps it in an AVIOContext served by ReadFile and SeekFile, restricts
 * the container formats and looks into the streams under a pixel bound. Both callbacks share the
 * Reading inside the MediaFile, so the object must stay where it is while the container is open.
 * Close undoes all this and also runs at the start of each Open.
 */
#include "media/media_file.h"

#include "media/ffmpeg_library.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Containers that hold their media in themselves. Playlists, concatenations, image
// sequences and the like, which name other files or addresses, are not among them.
const char* const kContainers =
    "wav,w64,flac,ogg,mp3,mov,matroska,webm,aac,amr,amrnb,amrwb,aiff,au,caf,voc,wv,ape,asf,avi,mpeg,mpegts,flv,"
    "ac3,eac3,dts,tta,mpc,mpc8,dsf,mp2,wsaud,xa,xwma,rm,mmf,sox,truehd";

// pread leaves the descriptor's own position alone. That matters because a duplicated descriptor
// shares its position with the original. A read of nothing must be reported as AVERROR_EOF, not 0.
int ReadFile(void* opaque, uint8_t* buffer, int size)
{
    auto& reading = *static_cast<MediaFile::Reading*>(opaque);
    const ssize_t got = pread(reading.fd, buffer, size_t(size), off_t(reading.offset));
    if (got > 0)
        reading.offset += got;
    return got < 0 ? AVERROR(errno) : got == 0 ? AVERROR_EOF : int(got);
}

int64_t SeekFile(void* opaque, int64_t offset, int whence)
{
    auto& reading = *static_cast<MediaFile::Reading*>(opaque);
    struct stat info;
    // AVSEEK_SIZE asks for the file's size and moves nothing; AVSEEK_FORCE is a hint that is
    // masked out. fstat is needed just for these two cases.
    if ((whence & AVSEEK_SIZE) || (whence & ~AVSEEK_FORCE) == SEEK_END)
    {
        if (fstat(reading.fd, &info) != 0)
            return AVERROR(errno);
        if (whence & AVSEEK_SIZE)
            return int64_t(info.st_size);
    }
    const int from = whence & ~AVSEEK_FORCE;
    // In a file of 1000 bytes, -100 from SEEK_END gives 900. An unknown `whence` gives -1 and is
    // refused below, as is a place before the start.
    const int64_t at = from == SEEK_SET ? offset : from == SEEK_CUR ? reading.offset + offset
                     : from == SEEK_END ? int64_t(info.st_size) + offset : -1;
    if (at < 0)
        return AVERROR(EINVAL);
    reading.offset = at;
    return at;
}

// Whatever a container names besides itself stays unread.
int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// The buffer is freed through `io`, as FFmpeg may have replaced the one it was given.
void FreeReader(AVIOContext* io)
{
    if (!io)
        return;
    Ffmpeg().av_freep(&io->buffer);
    Ffmpeg().avio_context_free(&io);
}
}

MediaFile::~MediaFile()
{
    Close();
}

void MediaFile::Close()
{
    if (m_format)
    {
        // avformat_close_input sets m_format to null and leaves a custom reader to its owner, so
        // the pointer is saved first.
        AVIOContext* io = m_format->pb;
        Ffmpeg().avformat_close_input(&m_format);
        FreeReader(io);
    }
    if (m_reading.fd >= 0)
        close(m_reading.fd);
    // Puts the descriptor back to -1, so closing again does nothing.
    m_reading = Reading();
}

std::string MediaFile::Open(int fd, const std::string& name)
{
    // Saved first, as Close may change errno.
    const int why = errno;
    Close();
    if (fd < 0)
        return std::string("cannot be read: ") + strerror(why);
    if (!FfmpegLibrary::Get())
        return "cannot be read: FFmpeg's libraries (libavformat, libavcodec) are not installed";
    Ffmpeg().av_log_set_level(AV_LOG_QUIET);
    // "a/b.ogg" gives ".ogg"; "a/.hidden" and "v1.2/take" give none, since the dot starts the last
    // name or lies before it.
    const size_t slash = name.rfind('/'), dot = name.rfind('.');
    m_extension = dot == std::string::npos || (slash != std::string::npos && dot < slash + 2) ? "" : name.substr(dot);
    m_reading.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_reading.fd < 0)
        return std::string("cannot be read: ") + strerror(errno);
    const int size = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(Ffmpeg().av_malloc(size));
    AVIOContext* io = buffer ? Ffmpeg().avio_alloc_context(buffer, size, 0, &m_reading, ReadFile, nullptr, SeekFile) : nullptr;
    // Without a context the buffer still belongs to this function.
    if (!io)
        Ffmpeg().av_free(buffer);
    m_format = io ? Ffmpeg().avformat_alloc_context() : nullptr;
    if (!m_format)
    {
        FreeReader(io);
        return "cannot be read: out of memory";
    }
    m_format->pb = io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The context frees these strings itself, so they must come from FFmpeg's allocator. "none"
    // matches no protocol.
    m_format->format_whitelist = Ffmpeg().av_strdup(kContainers);
    m_format->protocol_whitelist = Ffmpeg().av_strdup("none");
    m_format->io_open = RefuseOtherFiles;
    // No name is given, so the format is found from the content read through `pb`.
    if (Ffmpeg().avformat_open_input(&m_format, nullptr, nullptr, nullptr) < 0)
    {
        // It frees the context on failure, but not a reader of our own.
        FreeReader(io);
        return "is not a sound or picture this tool can read";
    }
    // Looking into the streams decodes a frame of each: none larger than the bound, and
    // none of a video whose header already says it is larger.
    const unsigned streams = m_format->nb_streams;
    // One dictionary for each stream known so far, the form avformat_find_stream_info expects. Its
    // result is not checked: the container is open, and streams keep what was learned of them.
    std::vector<AVDictionary*> options(streams, nullptr);
    for (unsigned i = 0; i < streams; ++i)
    {
        AVStream* stream = m_format->streams[i];
        Ffmpeg().av_dict_set_int(&options[i], "max_pixels", kMaxFramePixels, 0);
        if (static_cast<long long>(stream->codecpar->width) * stream->codecpar->height > kMaxFramePixels)
            stream->discard = AVDISCARD_ALL;
    }
    Ffmpeg().avformat_find_stream_info(m_format, streams ? options.data() : nullptr);
    for (AVDictionary*& given : options)
        Ffmpeg().av_dict_free(&given);
    return std::string();
}
