/*
 * A counting semaphore with two places, its count kept in statics that all turns share.
 */
#include "media/decoding_turn.h"

std::mutex DecodingTurn::s_lock;
std::condition_variable DecodingTurn::s_free;
int DecodingTurn::s_decoding = 0;

DecodingTurn::DecodingTurn()
{
    std::unique_lock<std::mutex> lock(s_lock);
    s_free.wait(lock, [] { return s_decoding < 2; });
    ++s_decoding;
}

DecodingTurn::~DecodingTurn()
{
    {
        const std::lock_guard<std::mutex> lock(s_lock);
        --s_decoding;
    }
    // Notified after the lock is released, so the woken thread can take it at once.
    s_free.notify_one();
}
