/*
 * Opens five FFmpeg libraries at run time and fills one shared table of function pointers from
 * them, all or nothing: a library or function that is not found makes this and every later call
 * return null.
 */
#include "media/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace
{
// By the names of the versions this program was built with.
void* Open(const char* name, int major)
{
    return dlopen(("lib" + std::string(name) + ".so." + std::to_string(major)).c_str(), RTLD_NOW | RTLD_LOCAL);
}
}

const FfmpegLibrary* FfmpegLibrary::Get()
{
    static FfmpegLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    // Threads that call during the first load wait here until it ends; a failed load is not tried
    // again.
    std::call_once(once, [] {
        void* const handles[] = {Open("avutil", LIBAVUTIL_VERSION_MAJOR), Open("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                 Open("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                 Open("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
                                 Open("swscale", LIBSWSCALE_VERSION_MAJOR)};
        for (void* handle : handles)
            if (!handle)
                return;
        loaded = true;
        const auto find = [&](const char* name) -> void* {
            for (void* handle : handles)
                if (void* symbol = dlsym(handle, name))
                    return symbol;
            // No library has the name: one miss rejects the whole table, though the remaining
            // names are still looked up.
            loaded = false;
            return nullptr;
        };
#define TAVRINO_FFMPEG_FIND(name) library.name = reinterpret_cast<decltype(&::name)>(find(#name));
        TAVRINO_FFMPEG_FUNCTIONS(TAVRINO_FFMPEG_FIND)
#undef TAVRINO_FFMPEG_FIND
    });
    return loaded ? &library : nullptr;
}
