#ifndef ASSETS_SDL_AUDIO_H
#define ASSETS_SDL_AUDIO_H

#include <SDL.h>

// The SDL functions that decoding WAVs (WavReader) and playing sounds need: one table for both.
#define TAVRINO_SDL_AUDIO_FUNCTIONS(X)                                                                    \
    X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(GetError) X(SetError) X(OpenAudioDevice)             \
    X(PauseAudioDevice) X(CloseAudioDevice) X(ClearQueuedAudio) X(QueueAudio) X(GetQueuedAudioSize)      \
    X(LockAudioDevice) X(UnlockAudioDevice) X(GetCurrentAudioDriver) X(RWFromConstMem) X(LoadWAV_RW)      \
    X(FreeWAV) X(BuildAudioCVT) X(ConvertAudio)

/// SDL's audio functions, loaded from libSDL2 when a sound is first decoded or played
/// rather than linked: SDL and the sound libraries it pulls in would otherwise be loaded,
/// and make every symbol lookup slower, before the game's window is first painted.
struct SdlAudio
{
    /// The functions, loaded on the first call; nullptr when libSDL2 cannot be loaded.
    static const SdlAudio* Get();

#define TAVRINO_SDL_POINTER(name) decltype(&SDL_##name) name = nullptr;
    TAVRINO_SDL_AUDIO_FUNCTIONS(TAVRINO_SDL_POINTER)
#undef TAVRINO_SDL_POINTER
};

#endif
