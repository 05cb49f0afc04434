#include "assets/audio_output.h"

#include "assets/asset_limits.h"
#include "assets/pulse_output.h"
#include "assets/sdl_audio.h"
#include "assets/wav_reader.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const int kIdleCloseMilliseconds = 3000;

// Mono is made stereo for SDL in parts of this size.
const size_t kStereoPartBytes = size_t(1) << 20;

// Where, in the WAV bytes, the samples that SDL decoded from them lie (so checked by all
// of SDL's checks), when they are 16-bit mono at `rate`; null otherwise.
const unsigned char* MonoSamplesAtRate(const std::vector<unsigned char>& wav, const WavReader& decoded, int rate)
{
    uint32_t size = 0;
    const size_t at = WavReader::FindChunk(wav, "data", size);
    if (decoded.GetFormat() == AUDIO_S16SYS && decoded.GetChannels() == 1 && decoded.GetRate() == rate && at > 0 &&
        decoded.GetBytes() <= wav.size() - at && memcmp(&wav[at], decoded.GetSamples(), decoded.GetBytes()) == 0)
        return &wav[at];
    return nullptr;
}
}

// Checks, on the GUI thread, whether the device has played out; only while a sound plays.
class AudioOutput::IdleTimer : public wxTimer
{
public:
    explicit IdleTimer(AudioOutput& output) : m_output(output) {}
    void Notify() override { m_output.CloseIfIdle(); }

private:
    AudioOutput& m_output;
};

AudioOutput& AudioOutput::Get()
{
    static AudioOutput output;
    return output;
}

AudioOutput::~AudioOutput()
{
    const SdlAudio* sdl = SdlAudio::Get();
    if (m_idleTimer)
        m_idleTimer->Stop();
    m_pulse.reset();
    if (m_device != 0 && sdl)
        sdl->CloseAudioDevice(m_device);
    if (m_sdlStarted && sdl)
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
}

namespace
{
// The game's device: 16-bit stereo at 44.1 kHz, 512 frames (about 12 ms) ahead at most.
const int kDeviceRate = 44100;
const int kDeviceChannels = 2;
const int kDeviceFrames = 512;

// SDL's driver is used as it is asked for; otherwise the desktop's sound server first.
bool SoundServerFirst()
{
    const char* driver = getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || strcmp(driver, "pulseaudio") == 0;
}
}

bool AudioOutput::Open()
{
    if (m_pulse && !m_pulse->IsConnected())
        m_pulse.reset();  // the server went away: connect again
    if (m_pulse && m_silent && m_pulse->IsReady())
        m_silent = false;  // a slow server answered: the next outage is said again
    // A connection still under way is kept, not started again: the next click plays
    // through it.
    if (m_device != 0 || m_pulse)
        return true;
    const SdlAudio* sdl = SdlAudio::Get();
    if (!sdl)
        return Silent("libSDL2 cannot be loaded");
    // Until a device was opened once, every click tries again from the start, so that a
    // game started before the sound server plays once the server is there.
    const bool first = m_format == 0;
    if (first ? SoundServerFirst() : m_usePulse)
    {
        bool hangs = false;
        m_pulse = PulseOutput::Open(kDeviceRate, kDeviceChannels, kDeviceFrames, &hangs);
        if (m_pulse)
        {
            m_usePulse = true;
            m_format = AUDIO_S16SYS;
            m_channels = kDeviceChannels;
            m_rate = kDeviceRate;
            m_bufferFrames = kDeviceFrames;
            // Slow to answer: the sound plays late if the server does answer, so it is
            // still said, once.
            if (hangs)
                Silent("the sound server does not answer");
            else
                m_silent = false;
            ScheduleClose(0);
            return true;
        }
        if (!first)
            return Silent("the sound server does not answer");
    }
    return OpenSdl(sdl);
}

bool AudioOutput::Silent(const char* why)
{
    // One line each time sound goes, not one for every click while it is gone.
    if (!m_silent)
        fprintf(stderr, "tavrino: no sound: %s\n", why);
    m_silent = true;
    return false;
}

bool AudioOutput::OpenSdl(const SdlAudio* sdl)
{
    SDL_AudioSpec want{};
    SDL_AudioSpec have;
    if (m_format == 0)
    {
        // Otherwise SDL takes over SIGINT and SIGTERM and the game cannot be ended with them.
        sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (!m_sdlStarted && sdl->InitSubSystem(SDL_INIT_AUDIO) != 0)
            return Silent(sdl->GetError());
        m_sdlStarted = true;
        want.freq = kDeviceRate;
        want.format = AUDIO_S16SYS;
        want.channels = kDeviceChannels;
        want.samples = kDeviceFrames;
        m_device = sdl->OpenAudioDevice(nullptr, 0, &want, &have,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    }
    else
    {
        // Opened again after an idle close: the format the cached samples were made for.
        want.freq = m_rate;
        want.format = SDL_AudioFormat(m_format);
        want.channels = Uint8(m_channels);
        want.samples = Uint16(m_bufferFrames);
        m_device = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (m_device == 0)
        return Silent(sdl->GetError());
    m_silent = false;
    m_format = have.format;
    m_channels = have.channels;
    m_rate = have.freq;
    m_bufferFrames = have.samples;
    sdl->PauseAudioDevice(m_device, 0);
    ScheduleClose(0);
    return true;
}

void AudioOutput::ScheduleClose(size_t queuedBytes)
{
    // Only where a GUI event loop runs the timer; tools and console tests keep the device.
    const wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app || !app->IsGUI())
        return;
    // Closing saves a sound server or a sound card; SDL's file and null drivers have
    // neither, and reopening the file driver would start its capture file anew.
    const char* driver = m_pulse ? nullptr : SdlAudio::Get()->GetCurrentAudioDriver();
    if (driver && (strcmp(driver, "disk") == 0 || strcmp(driver, "dummy") == 0))
        return;
    if (!m_idleTimer)
        m_idleTimer = std::make_unique<IdleTimer>(*this);
    const size_t frameBytes = size_t(SDL_AUDIO_BITSIZE(m_format) / 8) * size_t(std::max(m_channels, 1));
    const double seconds = m_rate > 0 ? double(queuedBytes) / double(frameBytes) / m_rate : 0;
    // Three seconds after the end: a player's clicks keep the device, and the sound server's
    // connection, open from one to the next, rather than set up a connection for each.
    m_idleTimer->StartOnce(int(seconds * 1000) + kIdleCloseMilliseconds);
}

bool AudioOutput::CloseIfIdle()
{
    if (!IsOpen())
        return true;
    const SdlAudio* sdl = SdlAudio::Get();
    const size_t queued = m_pulse ? m_pulse->QueuedBytes() : sdl->GetQueuedAudioSize(m_device);
    if (queued > 0)
    {
        ScheduleClose(queued);
        return false;
    }
    if (m_pulse)
        m_pulse.reset();
    else
        sdl->CloseAudioDevice(m_device);
    m_device = 0;
    return true;
}

void AudioOutput::Preload()
{
    SdlAudio::Get();
    PulseOutput::Preload();
}

bool AudioOutput::IsAvailable()
{
    return Open();
}

int AudioOutput::GetBufferFrames()
{
    return Open() ? m_bufferFrames : 0;
}

const unsigned char* PreparedSound::Kept(size_t& bytes, bool& doubled) const
{
    doubled = mono || convertedMono;
    bytes = mono ? monoBytes / sizeof(int16_t) * sizeof(int16_t) : converted.size();
    return mono ? mono : converted.data();
}

void PreparedSound::Double(const unsigned char* mono, size_t monoBytes, unsigned char* stereo)
{
    for (size_t in = 0, out = 0; in + 1 < monoBytes; in += 2, out += 4)
    {
        stereo[out] = stereo[out + 2] = mono[in];
        stereo[out + 1] = stereo[out + 3] = mono[in + 1];
    }
}

const unsigned char* PreparedSound::DeviceBytes(std::vector<unsigned char>& room, size_t& bytes) const
{
    bool doubled = false;
    const unsigned char* samples = Kept(bytes, doubled);
    if (!doubled)
        return samples;
    if (room.size() < 2 * bytes)
        room.resize(2 * bytes);
    Double(samples, bytes, room.data());
    bytes *= 2;
    return room.data();
}

bool AudioOutput::Play(const std::vector<unsigned char>& wav)
{
    PreparedSound prepared;
    Prepare(wav, prepared);
    return PlaySamples(prepared);
}

bool AudioOutput::PlaySamples(const PreparedSound& prepared)
{
    size_t bytes = 0;
    bool doubled = false;
    const unsigned char* samples = prepared.Kept(bytes, doubled);
    // Nothing to play and nothing playing: no device is opened just to stop it (a sound
    // that could not be prepared has already tried).
    if ((bytes == 0 && !IsOpen()) || !Open())
        return false;
    const size_t deviceBytes = doubled ? 2 * bytes : bytes;
    bool played = false;
    if (m_pulse)
    {
        bool handed = m_pulse->Play(samples, bytes, doubled);
        if (!handed && !m_pulse->IsConnected())
        {
            // The server went while the stream was held, unnoticed until now: once more on
            // a new connection, so that the press is heard if the server is back.
            m_pulse.reset();
            handed = Open() && m_pulse && m_pulse->Play(samples, bytes, doubled);
        }
        played = handed && bytes > 0;
    }
    else
    {
        const SdlAudio* sdl = SdlAudio::Get();
        // One sound at a time: whatever was queued goes, even when nothing new can play.
        // Locked, so that the device never plays a buffer of silence between the two.
        sdl->LockAudioDevice(m_device);
        sdl->ClearQueuedAudio(m_device);
        played = bytes > 0 && deviceBytes <= UINT32_MAX;
        // Mono is made stereo a part at a time: SDL keeps its own copy of what is queued.
        const size_t part = doubled ? kStereoPartBytes / 2 : std::max<size_t>(bytes, 1);
        for (size_t at = 0; played && at < bytes; at += part)
        {
            const size_t length = std::min(part, bytes - at);
            const unsigned char* queued = samples + at;
            if (doubled)
            {
                m_stereo.resize(2 * length);
                PreparedSound::Double(samples + at, length, m_stereo.data());
                queued = m_stereo.data();
            }
            played = sdl->QueueAudio(m_device, queued, Uint32(doubled ? 2 * length : length)) == 0;
        }
        sdl->UnlockAudioDevice(m_device);
    }
    ScheduleClose(played ? deviceBytes : 0);
    return played;
}

bool AudioOutput::Prepare(const std::vector<unsigned char>& wav, PreparedSound& prepared)
{
    prepared = PreparedSound();
    if (!Open())
        return false;
    WavReader decoded(wav);
    if (!decoded.IsDecoded())
        return false;
    const bool stereoDevice = m_format == AUDIO_S16SYS && m_channels == 2;
    if (stereoDevice)
        prepared.mono = MonoSamplesAtRate(wav, decoded, m_rate);
    if (!prepared.mono)
    {
        // Mono stays mono until it is played.
        prepared.convertedMono = stereoDevice && decoded.GetChannels() == 1;
        return decoded.Convert(m_format, prepared.convertedMono ? 1 : m_channels, m_rate, prepared.converted);
    }
    prepared.monoBytes = decoded.GetBytes();
    return true;
}

size_t AudioOutput::PreparingBytes(const std::vector<unsigned char>& wav)
{
    // From the headers: the samples decoded, converted in a buffer of up to four times the
    // result (the widest of SDL's stages), and the result; at the device's rate, 16-bit,
    // in two channels at most.
    uint32_t size = 0;
    const size_t format = WavReader::FindChunk(wav, "fmt ", size);
    const size_t data = WavReader::FindChunk(wav, "data", size);
    if (format == 0 || data == 0 || format + 16 > wav.size())
        return wav.size();
    const uint32_t channels = std::max<uint32_t>(1, WavReader::LittleEndian(wav, format + 2, 2));
    const uint32_t rate = std::max<uint32_t>(kMinSoundRate, WavReader::LittleEndian(wav, format + 4, 4));
    const uint32_t align = std::max<uint32_t>(1, WavReader::LittleEndian(wav, format + 12, 2));
    const double frames = std::min<double>(double(std::min<size_t>(size, wav.size() - data)) / align,
                                           kMaxSoundSeconds * rate);
    const double result = frames * kDeviceRate / rate * sizeof(int16_t) * std::min<uint32_t>(channels, 2);
    return size_t(double(std::min<size_t>(size, wav.size())) * 2 + 5 * result);
}
