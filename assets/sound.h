#ifndef ASSETS_SOUND_H
#define ASSETS_SOUND_H

#include <cstddef>
#include <utility>
#include <vector>

/// WAV bytes held in memory. The sound keeps its own copy, so the caller's buffer
/// may go at once; it is valid when it holds at least one byte.
class Sound
{
public:
    Sound(const void* data, size_t count);
    explicit Sound(std::vector<unsigned char> data) : m_data(std::move(data)) {}

    bool IsOk() const { return !m_data.empty(); }
    const std::vector<unsigned char>& GetData() const { return m_data; }

private:
    std::vector<unsigned char> m_data;
};

#endif
