#ifndef RESOURCES_WINDOW_ICONS_H
#define RESOURCES_WINDOW_ICONS_H

#include <cstddef>

/// The application id the desktop knows the game by: its window class, desktop entry,
/// icon and metainfo all carry it.
const char* const kApplicationId = "org.tavrino.Tavrino";

/// The icon rendered at one size, as PNG bytes built into the program.
struct WindowIcon
{
    int size;
    const unsigned char* png;
    size_t length;
};
extern const WindowIcon kWindowIcons[];
extern const size_t kWindowIconCount;

#endif
