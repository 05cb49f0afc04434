#include "assets/pulse_output.h"

#include "assets/audio_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <dlfcn.h>
#include <sys/time.h>

namespace
{
#define TAVRINO_PULSE_FUNCTIONS(X)                                                                                 \
    X(threaded_mainloop_new) X(threaded_mainloop_free) X(threaded_mainloop_start) X(threaded_mainloop_stop)         \
    X(threaded_mainloop_lock) X(threaded_mainloop_unlock) X(threaded_mainloop_wait) X(threaded_mainloop_signal)     \
    X(threaded_mainloop_get_api) X(proplist_new) X(proplist_sets) X(proplist_free) X(context_new_with_proplist)      \
    X(context_unref) X(context_connect) X(context_disconnect) X(context_get_state) X(context_set_state_callback)    \
    X(stream_new) X(stream_unref) X(stream_connect_playback) X(stream_disconnect) X(stream_get_state)                \
    X(stream_set_state_callback) X(stream_set_write_callback) X(stream_write) X(stream_flush)                      \
    X(stream_get_buffer_attr) X(operation_unref)

// libpulse's functions, loaded rather than linked for the same reason as SDL's.
struct Pulse
{
#define TAVRINO_PULSE_POINTER(name) decltype(&pa_##name) name = nullptr;
    TAVRINO_PULSE_FUNCTIONS(TAVRINO_PULSE_POINTER)
#undef TAVRINO_PULSE_POINTER

    static const Pulse* Get()
    {
        static const Pulse* const loaded = []() -> const Pulse* {
            void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!library)
                return nullptr;
            static Pulse functions;
            bool complete = true;
#define TAVRINO_PULSE_LOAD(name)                                                                 \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(library, "pa_" #name)); \
    complete = complete && functions.name;
            TAVRINO_PULSE_FUNCTIONS(TAVRINO_PULSE_LOAD)
#undef TAVRINO_PULSE_LOAD
            return complete ? &functions : nullptr;
        }();
        return loaded;
    }
};

// Holds the loop's lock for a scope.
class Locked
{
public:
    explicit Locked(pa_threaded_mainloop* loop) : m_loop(loop) { Pulse::Get()->threaded_mainloop_lock(m_loop); }
    ~Locked() { Pulse::Get()->threaded_mainloop_unlock(m_loop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};
}

std::unique_ptr<PulseOutput> PulseOutput::Open(int rate, int channels, int bufferFrames, bool* hangs)
{
    if (hangs)
        *hangs = false;
    const Pulse* pa = Pulse::Get();
    if (!pa || rate <= 0 || channels < 1 || channels > 2)
        return nullptr;
    std::unique_ptr<PulseOutput> output(new PulseOutput);
    output->m_loop = pa->threaded_mainloop_new();
    if (!output->m_loop)
        return nullptr;
    pa_proplist* properties = pa->proplist_new();
    pa->proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tavrino");
    pa->proplist_sets(properties, PA_PROP_APPLICATION_ID, "org.tavrino.Tavrino");
    pa->proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "org.tavrino.Tavrino");
    pa->proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
    output->m_context =
        pa->context_new_with_proplist(pa->threaded_mainloop_get_api(output->m_loop), "Tavrino", properties);
    pa->proplist_free(properties);
    if (!output->m_context)
        return nullptr;
    output->m_rate = rate;
    output->m_channels = channels;
    output->m_bufferFrames = bufferFrames;
    output->m_frameBytes = size_t(2 * channels);
    output->m_bytesPerSecond = size_t(rate) * output->m_frameBytes;
    output->m_end = std::chrono::steady_clock::now();
    pa->context_set_state_callback(output->m_context, OnContextState, output.get());
    // No autospawn: a game does not start a sound server of its own.
    if (pa->context_connect(output->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa->threaded_mainloop_start(output->m_loop) < 0)
        return nullptr;

    Locked locked(output->m_loop);
    // Connecting waits for the server at most this long.
    pa_mainloop_api* api = pa->threaded_mainloop_get_api(output->m_loop);
    struct timeval deadline;
    gettimeofday(&deadline, nullptr);
    deadline.tv_usec += kConnectMilliseconds * 1000;
    deadline.tv_sec += deadline.tv_usec / 1000000;
    deadline.tv_usec %= 1000000;
    struct Deadline
    {
        pa_mainloop_api* api;
        pa_time_event* event;
        ~Deadline()
        {
            if (event)
                api->time_free(event);
        }
    } timer{api, api->time_new(api, &deadline, OnDeadline, output.get())};
    if (!timer.event)
        return nullptr;
    const bool ready = output->WaitUntilReady();
    if (!ready && !output->IsConnectedLocked())
        return nullptr;
    // A server that is there but slow to answer, as on a busy machine, is not given up:
    // the click goes on, and the connection on the loop's thread, which plays what it is
    // given as soon as the stream is ready.
    if (hangs)
        *hangs = !ready;
    return output;
}

void PulseOutput::ConnectStream()
{
    const Pulse* pa = Pulse::Get();
    const pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(m_rate), uint8_t(m_channels)};
    m_stream = pa->stream_new(m_context, "Card sounds", &spec, nullptr);
    if (!m_stream)
    {
        m_failed = true;
        return;
    }
    pa->stream_set_state_callback(m_stream, OnStreamState, this);
    pa->stream_set_write_callback(m_stream, OnWritable, this);
    const uint32_t frameBytes = uint32_t(m_frameBytes);
    pa_buffer_attr want;
    want.maxlength = uint32_t(-1);
    // The server's target latency: what a new sound waits behind at most.
    want.tlength = uint32_t(m_bufferFrames) * frameBytes;
    // Playing starts with the first frame: every sound arrives whole in one write.
    want.prebuf = frameBytes;
    want.minreq = uint32_t(-1);
    want.fragsize = uint32_t(-1);
    if (pa->stream_connect_playback(m_stream, nullptr, &want, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
        m_failed = true;
}

void PulseOutput::StreamReady()
{
    const pa_buffer_attr* have = Pulse::Get()->stream_get_buffer_attr(m_stream);
    if (!have || have->maxlength <= have->tlength)
    {
        m_failed = true;
        return;
    }
    // What one write may hand the server, leaving it room for its own target.
    m_serverBytes = (have->maxlength - have->tlength) / m_frameBytes * m_frameBytes;
    if (m_pending.empty())
        return;
    // Late rather than lost: the sound was given while the stream connected.
    std::vector<unsigned char> pending;
    pending.swap(m_pending);
    if (!Start(pending.data(), pending.size(), m_pendingDoubled))
        m_failed = true;
}

PulseOutput::~PulseOutput()
{
    const Pulse* pa = Pulse::Get();
    if (!m_loop)
        return;
    pa->threaded_mainloop_stop(m_loop);
    if (m_stream)
    {
        pa->stream_disconnect(m_stream);
        pa->stream_unref(m_stream);
    }
    if (m_context)
    {
        pa->context_disconnect(m_context);
        pa->context_unref(m_context);
    }
    pa->threaded_mainloop_free(m_loop);
}

void PulseOutput::Preload()
{
    Pulse::Get();
}

bool PulseOutput::WaitUntilReady()
{
    for (;;)
    {
        if (Ready())
            return true;
        if (m_late || !IsConnectedLocked())
            return false;
        Pulse::Get()->threaded_mainloop_wait(m_loop);
    }
}

void PulseOutput::OnContextState(pa_context* context, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    // The stream is opened here, on the loop's thread, so that a connection that outlasts
    // the click's wait still comes to a stream.
    if (Pulse::Get()->context_get_state(context) == PA_CONTEXT_READY && !output->m_stream)
        output->ConnectStream();
    Pulse::Get()->threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::OnStreamState(pa_stream* stream, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    if (Pulse::Get()->stream_get_state(stream) == PA_STREAM_READY && output->m_serverBytes == 0)
        output->StreamReady();
    Pulse::Get()->threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    output->m_late = true;
    Pulse::Get()->threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::OnWritable(pa_stream*, size_t, void* self)
{
    static_cast<PulseOutput*>(self)->WriteRest();
}

bool PulseOutput::Write(const unsigned char* data, size_t bytes, bool doubled)
{
    if (doubled)
    {
        m_stereo.resize(2 * bytes);
        PreparedSound::Double(data, bytes, m_stereo.data());
        data = m_stereo.data();
        bytes *= 2;
    }
    const bool written = Pulse::Get()->stream_write(m_stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
    // The server has its copy: room for one write is kept, no more.
    if (m_stereo.size() > m_serverBytes)
        std::vector<unsigned char>().swap(m_stereo);
    return written;
}

void PulseOutput::WriteRest()
{
    // Called when the server's buffer is down to its target: half of it again keeps the
    // write within what the buffer holds.
    const size_t left = m_rest.size() - m_restWritten;
    if (left == 0)
        return;
    const size_t half = m_serverBytes / 2 / m_frameBytes * m_frameBytes;
    const size_t chunk = std::min(left, m_restDoubled ? half / 2 : half);
    if (!Write(m_rest.data() + m_restWritten, chunk, m_restDoubled))
    {
        m_rest.clear();
        m_restWritten = 0;
        return;
    }
    m_restWritten += chunk;
    if (m_restWritten == m_rest.size())
    {
        m_rest.clear();
        m_rest.shrink_to_fit();
        m_restWritten = 0;
    }
}

bool PulseOutput::Ready() const
{
    const Pulse* pa = Pulse::Get();
    return !m_failed && m_serverBytes > 0 && pa->context_get_state(m_context) == PA_CONTEXT_READY &&
           m_stream && pa->stream_get_state(m_stream) == PA_STREAM_READY;
}

bool PulseOutput::IsConnectedLocked() const
{
    const Pulse* pa = Pulse::Get();
    return !m_failed && PA_CONTEXT_IS_GOOD(pa->context_get_state(m_context)) &&
           (!m_stream || PA_STREAM_IS_GOOD(pa->stream_get_state(m_stream)));
}

bool PulseOutput::Start(const unsigned char* data, size_t bytes, bool doubled)
{
    const Pulse* pa = Pulse::Get();
    m_rest.clear();
    m_rest.shrink_to_fit();
    m_restWritten = 0;
    m_end = std::chrono::steady_clock::now();
    // Whatever plays goes; the next write then starts at once. A new stream has nothing
    // to flush.
    if (m_written)
        if (pa_operation* flush = pa->stream_flush(m_stream, nullptr, nullptr))
            pa->operation_unref(flush);
    if (bytes == 0)
        return true;
    // As much as the server's buffer holds in one write; the rest, kept as given (mono
    // at half the size), as it empties.
    const size_t first = std::min(bytes, doubled ? m_serverBytes / 2 : m_serverBytes);
    if (!Write(data, first, doubled))
        return false;
    m_written = true;
    if (bytes > first)
    {
        m_rest.assign(data + first, data + bytes);
        m_restDoubled = doubled;
    }
    const size_t played = doubled ? 2 * bytes : bytes;
    m_end += std::chrono::microseconds(uint64_t(double(played) / double(m_bytesPerSecond) * 1e6));
    return true;
}

bool PulseOutput::Play(const unsigned char* data, size_t bytes, bool doubled)
{
    Locked locked(m_loop);
    if (Ready())
        return Start(data, bytes, doubled);
    if (!IsConnectedLocked())
        return false;
    // Still connecting: the sound waits for the stream, one at a time as ever.
    m_pending.assign(data, data + bytes);
    m_pendingDoubled = doubled;
    const size_t played = doubled ? 2 * bytes : bytes;
    m_end = std::chrono::steady_clock::now() +
            std::chrono::microseconds(uint64_t(double(played) / double(m_bytesPerSecond) * 1e6));
    return true;
}

size_t PulseOutput::QueuedBytes() const
{
    Locked locked(m_loop);
    const auto left = m_end - std::chrono::steady_clock::now();
    if (left <= left.zero())
        return 0;
    return size_t(std::chrono::duration<double>(left).count() * double(m_bytesPerSecond)) + 1;
}

bool PulseOutput::IsConnected() const
{
    Locked locked(m_loop);
    return IsConnectedLocked();
}

bool PulseOutput::IsReady() const
{
    Locked locked(m_loop);
    return Ready();
}
