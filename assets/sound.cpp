/*
 * Builds a Sound by copying a range of raw bytes.
 */
#include "assets/sound.h"

Sound::Sound(const void* data, size_t count)
    : m_data(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + count)
{
}
