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
    const auto gaveUp = [&] {
        if (hangs)
            *hangs = output->m_late;
        return nullptr;
    };
    if (!timer.event || !output->WaitUntilReady())
        return gaveUp();
    const pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(rate), uint8_t(channels)};
    output->m_stream = pa->stream_new(output->m_context, "Card sounds", &spec, nullptr);
    if (!output->m_stream)
        return nullptr;
    pa->stream_set_state_callback(output->m_stream, OnStreamState, output.get());
    pa->stream_set_write_callback(output->m_stream, OnWritable, output.get());
    const uint32_t frameBytes = uint32_t(2 * channels);
    pa_buffer_attr want;
    want.maxlength = uint32_t(-1);
    // The server's target latency: what a new sound waits behind at most.
    want.tlength = uint32_t(bufferFrames) * frameBytes;
    // Playing starts with the first frame: every sound arrives whole in one write.
    want.prebuf = frameBytes;
    want.minreq = uint32_t(-1);
    want.fragsize = uint32_t(-1);
    if (pa->stream_connect_playback(output->m_stream, nullptr, &want, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) <
            0 ||
        !output->WaitUntilReady())
        return gaveUp();
    const pa_buffer_attr* have = pa->stream_get_buffer_attr(output->m_stream);
    if (!have || have->maxlength <= have->tlength)
        return nullptr;
    // What one write may hand the server, leaving it room for its own target.
    output->m_serverBytes = (have->maxlength - have->tlength) / frameBytes * frameBytes;
    output->m_frameBytes = frameBytes;
    output->m_bytesPerSecond = size_t(rate) * frameBytes;
    return output;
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
    const Pulse* pa = Pulse::Get();
    for (;;)
    {
        if (m_late)
            return false;
        const pa_context_state_t context = pa->context_get_state(m_context);
        if (!PA_CONTEXT_IS_GOOD(context))
            return false;
        if (context == PA_CONTEXT_READY)
        {
            if (!m_stream)
                return true;
            const pa_stream_state_t stream = pa->stream_get_state(m_stream);
            if (!PA_STREAM_IS_GOOD(stream))
                return false;
            if (stream == PA_STREAM_READY)
                return true;
        }
        pa->threaded_mainloop_wait(m_loop);
    }
}

void PulseOutput::OnContextState(pa_context*, void* self)
{
    Pulse::Get()->threaded_mainloop_signal(static_cast<PulseOutput*>(self)->m_loop, 0);
}

void PulseOutput::OnStreamState(pa_stream*, void* self)
{
    Pulse::Get()->threaded_mainloop_signal(static_cast<PulseOutput*>(self)->m_loop, 0);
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

bool PulseOutput::Play(const unsigned char* data, size_t bytes, bool doubled)
{
    const Pulse* pa = Pulse::Get();
    Locked locked(m_loop);
    m_rest.clear();
    m_rest.shrink_to_fit();
    m_restWritten = 0;
    m_end = std::chrono::steady_clock::now();
    if (pa->context_get_state(m_context) != PA_CONTEXT_READY || pa->stream_get_state(m_stream) != PA_STREAM_READY)
        return false;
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

size_t PulseOutput::QueuedBytes() const
{
    const auto left = m_end - std::chrono::steady_clock::now();
    if (left <= left.zero())
        return 0;
    return size_t(std::chrono::duration<double>(left).count() * double(m_bytesPerSecond)) + 1;
}

bool PulseOutput::IsConnected() const
{
    const Pulse* pa = Pulse::Get();
    Locked locked(m_loop);
    return pa->context_get_state(m_context) == PA_CONTEXT_READY && pa->stream_get_state(m_stream) == PA_STREAM_READY;
}
