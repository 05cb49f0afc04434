#ifndef ASSETS_WAV_READER_H
#define ASSETS_WAV_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SdlAudio;

/// What WAV bytes hold, as decoding for playback sees them.
struct WavFormat
{
    int channels = 0;
    int rate = 0;
    int bits = 0;
    bool isFloat = false;
    double seconds = 0;
    /// Float samples that are not numbers or far beyond full scale: the game plays them
    /// as silence or at full scale.
    size_t damagedSamples = 0;
};

/// WAV bytes decoded with SDL's WAV loader and no sound device: the one decoder of the
/// game's player and of the tools that check what it will play. SDL's types stay out of
/// this header, so that a tool that decodes holds no symbol of SDL's.
class WavReader
{
public:
    /// Decodes the bytes; nothing (and the reason in Why) when they do not decode, hold
    /// no samples, have a rate no device plays or would play longer than a sound may.
    /// Float samples come mended: those that are not numbers as silence, the rest held to
    /// full scale.
    explicit WavReader(const std::vector<unsigned char>& wav);
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    bool IsDecoded() const { return m_samples != nullptr; }
    const std::string& Why() const { return m_why; }
    /// SDL's sample format (an SDL_AudioFormat) of the decoded samples, their channels and rate.
    int GetFormat() const { return m_format; }
    int GetChannels() const { return m_channels; }
    int GetRate() const { return m_rate; }
    const unsigned char* GetSamples() const { return m_samples; }
    size_t GetBytes() const { return m_bytes; }
    /// Float samples that were not numbers or far beyond full scale.
    size_t GetDamagedSamples() const { return m_damaged; }

    /// Converts the decoded samples to SDL's `format` with `channels` at `rate`, and lets
    /// them go as soon as they are copied (conversion may need several times their size);
    /// false when SDL cannot or they come out empty.
    bool Convert(int format, int channels, int rate, std::vector<unsigned char>& samples);

    /// False, with the reason, when playing the bytes would be silent (no samples, a rate
    /// no device plays, longer than a sound may be, not convertible for the device).
    static bool Examine(const std::vector<unsigned char>& wav, WavFormat& format, std::string& why);

    /// Interleaved float samples in -1..1 at their own rate and channels; false when the
    /// bytes do not decode.
    static bool DecodeFloat(const std::vector<unsigned char>& wav, std::vector<float>& samples, int& channels,
                            int& rate);

    /// Where the body of the first chunk `id` of WAV bytes starts (0 without one), and
    /// the size its header gives.
    static size_t FindChunk(const std::vector<unsigned char>& wav, const char* id, uint32_t& size);

    /// A little-endian number of `bytes` bytes at `at` in WAV bytes.
    static uint32_t LittleEndian(const std::vector<unsigned char>& wav, size_t at, int bytes);

private:
    void Release();

    const SdlAudio* m_sdl = nullptr;
    unsigned char* m_samples = nullptr;
    size_t m_bytes = 0;
    int m_format = 0;
    int m_channels = 0;
    int m_rate = 0;
    size_t m_damaged = 0;
    std::string m_why;
};

#endif
