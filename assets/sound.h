#ifndef ASSETS_SOUND_H
#define ASSETS_SOUND_H

#include <utility>
#include <vector>

/// WAV bytes held in memory, taken over from the reader; valid when it holds at least one byte.
class Sound
{
public:
    explicit Sound(std::vector<unsigned char> data) : m_data(std::move(data)) {}

    bool IsOk() const { return !m_data.empty(); }
    const std::vector<unsigned char>& GetData() const { return m_data; }

private:
    std::vector<unsigned char> m_data;
};

#endif
