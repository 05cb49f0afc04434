#ifndef GAME_RANDOM_GENERATOR_H
#define GAME_RANDOM_GENERATOR_H

#include <cstdint>

/// The C runtime's classic linear congruential generator, reproduced bit for bit
/// so that a seed always gives the same deck.
class RandomGenerator
{
public:
    void Seed(uint32_t seed) { m_state = seed; }

    /// Next value from 0 to 32767: bits 16 to 30 of the new state.
    int Draw()
    {
        m_state = m_state * 214013u + 2531011u;
        return int((m_state >> 16) & 0x7fffu);
    }

private:
    uint32_t m_state = 1;
};

#endif
