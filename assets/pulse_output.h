#ifndef ASSETS_PULSE_OUTPUT_H
#define ASSETS_PULSE_OUTPUT_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

/// A playback stream on the desktop's sound server (PulseAudio, or PipeWire through its
/// PulseAudio service), given a whole sound at once: the server holds every sample before
/// the first one plays, so that a sound never runs dry inside however late the game's own
/// threads run on a busy machine. A stream refilled a few milliseconds ahead, as SDL's is,
/// leaves silence inside a sound whenever a refill comes late. libpulse is loaded when
/// the first sound needs it, as SDL is.
class PulseOutput
{
public:
    /// Connects to the server and opens a stream of 16-bit samples; nullptr when no
    /// server answers (or libpulse cannot be loaded).
    static std::unique_ptr<PulseOutput> Open(int rate, int channels, int bufferFrames);
    ~PulseOutput();

    /// Plays `bytes` of samples at once, cutting off whatever plays; empty ones only stop
    /// it. False when the server has gone.
    bool Play(const unsigned char* data, size_t bytes);
    /// Bytes of the last sound not yet played, as the clock reckons them.
    size_t QueuedBytes() const;
    /// False once the server has gone or the stream has failed.
    bool IsConnected() const;

private:
    PulseOutput() = default;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnWritable(pa_stream* stream, size_t bytes, void* self);
    /// Hands the server what is left of a sound longer than its buffer holds.
    void WriteRest();
    /// Waits, with the loop locked, until the context and stream are ready or have failed.
    bool WaitUntilReady();

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    size_t m_frameBytes = 4;
    size_t m_bytesPerSecond = 0;
    size_t m_serverBytes = 0;
    /// What did not fit in the server's buffer: written as it empties (loop locked).
    std::vector<unsigned char> m_rest;
    size_t m_restWritten = 0;
    std::chrono::steady_clock::time_point m_end;
};

#endif
