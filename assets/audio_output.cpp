#include "assets/audio_output.h"

#include <SDL.h>

#include <climits>
#include <cstdio>
#include <cstring>

AudioOutput& AudioOutput::Get()
{
    static AudioOutput output;
    return output;
}

AudioOutput::~AudioOutput()
{
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
    if (m_tried)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOutput::Open()
{
    if (m_tried)
        return m_device != 0;
    m_tried = true;

    // Otherwise SDL takes over SIGINT and SIGTERM and the game cannot be ended with them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        fprintf(stderr, "tavrino: no sound: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;  // a new sound starts within about 12 ms
    SDL_AudioSpec have;
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (m_device == 0)
    {
        fprintf(stderr, "tavrino: no sound: %s\n", SDL_GetError());
        return false;
    }
    m_format = have.format;
    m_channels = have.channels;
    m_rate = have.freq;
    m_bufferFrames = have.samples;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

bool AudioOutput::IsAvailable()
{
    return Open();
}

int AudioOutput::GetBufferFrames()
{
    return Open() ? m_bufferFrames : 0;
}

bool AudioOutput::Play(const std::vector<unsigned char>& wav)
{
    if (!Open())
        return false;
    // One sound at a time: whatever was queued goes, even when the new data is unplayable.
    SDL_ClearQueuedAudio(m_device);
    if (wav.empty() || wav.size() > INT_MAX)
        return false;

    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    SDL_RWops* memory = SDL_RWFromConstMem(wav.data(), int(wav.size()));
    if (!SDL_LoadWAV_RW(memory, 1, &spec, &samples, &length))
        return false;

    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, SDL_AudioFormat(m_format),
                          Uint8(m_channels), m_rate) < 0 ||
        uint64_t(length) * uint64_t(cvt.len_mult) > INT_MAX)
    {
        SDL_FreeWAV(samples);
        return false;
    }
    if (cvt.needed == 0)
    {
        const bool queued = SDL_QueueAudio(m_device, samples, length) == 0;
        SDL_FreeWAV(samples);
        return queued;
    }
    cvt.len = int(length);
    cvt.buf = static_cast<Uint8*>(SDL_malloc(size_t(length) * size_t(cvt.len_mult)));
    bool queued = false;
    if (cvt.buf)
    {
        memcpy(cvt.buf, samples, length);
        queued = SDL_ConvertAudio(&cvt) == 0 && SDL_QueueAudio(m_device, cvt.buf, Uint32(cvt.len_cvt)) == 0;
        SDL_free(cvt.buf);
    }
    SDL_FreeWAV(samples);
    return queued;
}
