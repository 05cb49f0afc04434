/*
 * Loads libheif at run time into one shared table of function pointers, which callers get only
 * when every listed function was found.
 */
#include "media/heif_library.h"

#include <dlfcn.h>

#include <mutex>

const HeifLibrary* HeifLibrary::Get()
{
    static HeifLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // By the name of the version this program was built with.
        void* const handle = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        loaded = true;
        const auto find = [&](const char* name) -> void* {
            void* symbol = dlsym(handle, name);
            // Once false it stays false, so a later symbol that is found cannot hide an earlier
            // miss.
            loaded = loaded && symbol;
            return symbol;
        };
#define TAVRINO_HEIF_FIND(name) library.name = reinterpret_cast<decltype(&::name)>(find(#name));
        TAVRINO_HEIF_FUNCTIONS(TAVRINO_HEIF_FIND)
#undef TAVRINO_HEIF_FIND
    });
    return loaded ? &library : nullptr;
}
