#include "shaping/sound_budget.h"

#include <algorithm>

// Four one-minute cards at once (some 32 MB each); with the program, the pictures and the
// files being written, the make stays well within 300 MB.
const size_t SoundBudget::kBytes = size_t(128) << 20;

std::mutex SoundBudget::s_lock;
std::condition_variable SoundBudget::s_free;
size_t SoundBudget::s_held = 0;

// A share larger than the whole waits until none is held.
SoundBudget::SoundBudget(size_t bytes) : m_bytes(std::min(bytes, kBytes))
{
    std::unique_lock<std::mutex> lock(s_lock);
    s_free.wait(lock, [this] { return s_held + m_bytes <= kBytes; });
    s_held += m_bytes;
}

SoundBudget::~SoundBudget()
{
    {
        const std::lock_guard<std::mutex> lock(s_lock);
        s_held -= m_bytes;
    }
    s_free.notify_all();
}
