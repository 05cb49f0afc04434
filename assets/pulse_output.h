#ifndef ASSETS_PULSE_OUTPUT_H
#define ASSETS_PULSE_OUTPUT_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

struct pa_context;
struct pa_mainloop_api;
struct pa_time_event;
struct pa_stream;
struct pa_threaded_mainloop;

/// A playback stream on the desktop's sound server (PulseAudio, or PipeWire through its
/// PulseAudio service), given each sound in one write: the server holds every sample of a
/// sound of up to its buffer (some 23 s) before the first one plays, so that a sound never
/// runs dry inside however late the game's own threads run on a busy machine; the rest of
/// a longer one is written in large steps as the buffer empties. A stream refilled a few
/// milliseconds ahead, as SDL's is, leaves silence inside a sound whenever a refill comes
/// late. libpulse is loaded with SDL once the board is shown (Preload), or else by the
/// first sound.
class PulseOutput
{
public:
    /// Connects to the server and opens a stream of 16-bit samples; nullptr when there is
    /// no server (or libpulse cannot be loaded). A server that is there but has not
    /// answered within kConnectMilliseconds holds up a click no longer than that: the
    /// stream is returned still connecting, `hangs` (when given) is set, and what it is
    /// given plays once it is ready.
    static std::unique_ptr<PulseOutput> Open(int rate, int channels, int bufferFrames, bool* hangs = nullptr);
    /// Loads libpulse without connecting.
    static void Preload();

    static const int kConnectMilliseconds = 150;
    ~PulseOutput();

    /// Plays `bytes` of samples at once, cutting off whatever plays; empty ones only stop
    /// it. `doubled`: the samples are 16-bit mono, each written to both channels. On a
    /// stream still connecting they are kept and played once it is ready. False when the
    /// server has gone.
    bool Play(const unsigned char* data, size_t bytes, bool doubled = false);
    /// Bytes of the last sound not yet played, as the clock reckons them.
    size_t QueuedBytes() const;
    /// False once the server has gone or the stream has failed; true while it connects.
    bool IsConnected() const;
    /// Whether the stream is ready to play.
    bool IsReady() const;

private:
    PulseOutput() = default;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnWritable(pa_stream* stream, size_t bytes, void* self);
    static void OnDeadline(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    /// Hands the server what is left of a sound longer than its buffer holds.
    void WriteRest();
    /// Waits, with the loop locked, until the stream is ready, has failed or is late.
    bool WaitUntilReady();
    /// Opens the stream once the context is ready (loop locked).
    void ConnectStream();
    /// Takes the ready stream's buffer and plays what was given meanwhile (loop locked).
    void StreamReady();
    /// Flushes what plays and hands the server a sound (loop locked); false on failure.
    bool Start(const unsigned char* data, size_t bytes, bool doubled);
    bool Ready() const;
    bool IsConnectedLocked() const;

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    int m_rate = 0;
    int m_channels = 0;
    int m_bufferFrames = 0;
    /// Set (loop locked) when the stream cannot be used: the server's buffer too small.
    bool m_failed = false;
    size_t m_frameBytes = 4;
    size_t m_bytesPerSecond = 0;
    size_t m_serverBytes = 0;
    /// What did not fit in the server's buffer, as it was given: written as it empties
    /// (loop locked).
    std::vector<unsigned char> m_rest;
    size_t m_restWritten = 0;
    bool m_restDoubled = false;
    /// A sound given before the stream was ready, as it was given (loop locked).
    std::vector<unsigned char> m_pending;
    bool m_pendingDoubled = false;
    /// Where mono is made stereo for a write.
    std::vector<unsigned char> m_stereo;
    /// Writes `bytes` of samples as given, made stereo when `doubled`; false on failure.
    bool Write(const unsigned char* data, size_t bytes, bool doubled);
    /// When the last sound ends (loop locked).
    std::chrono::steady_clock::time_point m_end;
    /// Whether a sound was written, so that a new stream is never flushed.
    bool m_written = false;
    /// Set (loop locked) when connecting took longer than kConnectMilliseconds.
    bool m_late = false;
};

#endif
