#ifndef SHAPING_SOUND_BUDGET_H
#define SHAPING_SOUND_BUDGET_H

#include <condition_variable>
#include <cstddef>
#include <mutex>

/// A share of the memory that the samples of the sounds made side by side may take,
/// held while it lives: it waits until the share fits beside those held, or until none is
/// held (a share larger than the whole goes alone). Any thread.
class SoundBudget
{
public:
    /// The whole that the shares held at once stay within.
    static const size_t kBytes;

    explicit SoundBudget(size_t bytes);
    ~SoundBudget();
    SoundBudget(const SoundBudget&) = delete;
    SoundBudget& operator=(const SoundBudget&) = delete;

private:
    size_t m_bytes;

    static std::mutex s_lock;
    static std::condition_variable s_free;
    static size_t s_held;
};

#endif
