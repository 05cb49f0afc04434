#include "assets/sdl_audio.h"

#include <cstdio>
#include <dlfcn.h>

namespace
{
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...)
{
}

// Without a sound server or card, the ALSA library that SDL tries prints lines of its own
// errors; the game says in one line that it has no sound. The library stays loaded, so
// SDL's own loading of it finds it with the handler set.
void QuietAlsa()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(IgnoreAlsaError);
}
}

const SdlAudio* SdlAudio::Get()
{
    static const SdlAudio* const loaded = []() -> const SdlAudio* {
        QuietAlsa();
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
        {
            fprintf(stderr, "tavrino: no sound: %s\n", dlerror());
            return nullptr;
        }
        static SdlAudio functions;
        bool complete = true;
#define TAVRINO_SDL_LOAD(name)                                                                 \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(library, "SDL_" #name)); \
    complete = complete && functions.name;
        TAVRINO_SDL_AUDIO_FUNCTIONS(TAVRINO_SDL_LOAD)
#undef TAVRINO_SDL_LOAD
        if (!complete)
        {
            fprintf(stderr, "tavrino: no sound: libSDL2 lacks a function it needs\n");
            return nullptr;
        }
        return &functions;
    }();
    return loaded;
}
