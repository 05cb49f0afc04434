#include "assets/sdl_audio.h"

#include <cstdio>
#include <dlfcn.h>

const SdlAudio* SdlAudio::Get()
{
    static const SdlAudio* const loaded = []() -> const SdlAudio* {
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
