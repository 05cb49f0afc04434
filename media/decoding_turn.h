#ifndef MEDIA_DECODING_TURN_H
#define MEDIA_DECODING_TURN_H

#include <condition_variable>
#include <mutex>

/// A turn to decode a picture or a video's frame, held while it lives: at most two are
/// decoded at once, however many cores make cards, since a format that cannot scale while
/// it decodes (HEIC, PNG, a video frame) holds a whole picture, and its decoder as much
/// again. Any thread; it waits for a turn.
class DecodingTurn
{
public:
    DecodingTurn();
    ~DecodingTurn();
    DecodingTurn(const DecodingTurn&) = delete;
    DecodingTurn& operator=(const DecodingTurn&) = delete;

private:
    static std::mutex s_lock;
    static std::condition_variable s_free;
    static int s_decoding;
};

#endif
