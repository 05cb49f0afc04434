#ifndef ASSETS_AUDIO_OUTPUT_H
#define ASSETS_AUDIO_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PulseOutput;
struct SdlAudio;

/// A sound ready for the device, made by AudioOutput::Prepare. A mono sound is kept mono
/// and made stereo as it is handed over, so that it takes half the memory.
struct PreparedSound
{
    /// Samples converted to the device's rate: 16-bit mono when `convertedMono`, otherwise
    /// in the device's format.
    std::vector<unsigned char> converted;
    bool convertedMono = false;
    /// Or, when set, the WAV's own 16-bit mono samples at the device's rate: they point into
    /// the bytes given to Prepare, which must outlive this. A first play then takes no
    /// fresh memory.
    const unsigned char* mono = nullptr;
    size_t monoBytes = 0;

    /// The samples as kept; `doubled` when each 16-bit sample goes to both channels.
    const unsigned char* Kept(size_t& bytes, bool& doubled) const;
    /// The bytes the device plays, made stereo in `room` where they are mono.
    const unsigned char* DeviceBytes(std::vector<unsigned char>& room, size_t& bytes) const;
    /// 16-bit mono samples written twice each, as stereo, to `stereo` (2 x `monoBytes`).
    static void Double(const unsigned char* mono, size_t monoBytes, unsigned char* stereo);
};

/// The one audio device, opened when a sound is to play and closed again three seconds
/// after the last sound has ended, so that nothing runs while nobody plays (the sound
/// server then sees no stream at all) while a player's clicks share one stream. One sound plays at a time: each Play cuts off whatever is playing.
/// Without a device every play is silent. The desktop's sound server is reached directly
/// (PulseOutput), other devices through SDL.
class AudioOutput
{
public:
    static AudioOutput& Get();

    /// Decodes WAV bytes and starts them at once; data that does not decode plays nothing.
    /// True when something was started.
    bool Play(const std::vector<unsigned char>& wav);

    /// Decodes WAV bytes into a sound ready for the device, for PlaySamples; false (and an
    /// empty sound) when they do not decode or there is no device.
    /// The most memory preparing WAV bytes takes while it runs, with its result.
    static size_t PreparingBytes(const std::vector<unsigned char>& wav);
    bool Prepare(const std::vector<unsigned char>& wav, PreparedSound& prepared);
    /// Starts a prepared sound at once, cutting off whatever plays; an empty one only stops it.
    bool PlaySamples(const PreparedSound& prepared);

    /// Loads the sound libraries without opening a device, so that the first sound does not wait for them.
    static void Preload();

    /// Whether a device is open (opening it if it is not).
    bool IsAvailable();
    /// Whether the device is open right now; false once it was closed for being idle.
    bool IsOpen() const { return m_device != 0 || m_pulse; }
    /// Closes the device if nothing is left to play; true when it is closed.
    bool CloseIfIdle();

    /// Frames per device buffer, the longest a new sound waits to start; 0 without a device.
    int GetBufferFrames();

    ~AudioOutput();

private:
    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool Open();
    /// Says once, until a device opens again, that there is no sound and why; false.
    bool Silent(const char* why);
    /// Opens SDL's device; false (with one line on standard error) without one.
    bool OpenSdl(const SdlAudio* sdl);
    /// Checks again, once what is queued has had time to play out, whether to close.
    void ScheduleClose(size_t queuedBytes);

    class IdleTimer;
    std::unique_ptr<IdleTimer> m_idleTimer;
    std::unique_ptr<PulseOutput> m_pulse;
    /// Whether the sound server was reached directly the first time, and is from then on.
    bool m_usePulse = false;
    bool m_sdlStarted = false;
    uint32_t m_device = 0;
    /// Whether "no sound" was said since a device last opened.
    bool m_silent = false;
    int m_format = 0;
    int m_channels = 0;
    int m_rate = 0;
    int m_bufferFrames = 0;
    /// Where mono samples are made stereo, a part at a time, on their way to SDL.
    std::vector<unsigned char> m_stereo;
};

#endif
