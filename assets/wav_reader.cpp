/*
 * Decodes WAV bytes into samples that SDL allocates, and converts them to the format a caller asks
 * for. The constructor does all the decoding and checking, and leaves either a sample buffer or a
 * reason, so IsDecoded comes before any use of the rest. Convert gives the samples up once: it
 * frees SDL's buffer, and a second call on the same reader fails. DecodeFloat and Examine each run
 * a reader of their own.
 */
#include "assets/wav_reader.h"

#include "assets/asset_limits.h"
#include "assets/sdl_audio.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Float samples beyond this are not a loud sound but damaged data.
const float kFarBeyondFullScale = 16;

// Float samples that are not numbers play as silence, and the rest are held to full
// scale: converted as they are, both become full-scale noise. Returns how many were
// not numbers or far beyond full scale.
size_t MendFloatSamples(Uint8* data, Uint32 length)
{
    size_t damaged = 0;
    float* samples = reinterpret_cast<float*>(data);
    for (size_t i = 0; i < length / sizeof(float); ++i)
    {
        float& sample = samples[i];
        if (!std::isfinite(sample))
        {
            sample = 0;
            ++damaged;
            continue;
        }
        // Counted before the clamp, which would hide how far off the value was: 20 is counted and
        // becomes 1, while 1.5 becomes 1 uncounted.
        damaged += std::fabs(sample) > kFarBeyondFullScale;
        sample = std::max(-1.0f, std::min(1.0f, sample));
    }
    return damaged;
}

// The bits per sample that the WAV's format chunk gives; SDL widens 24-bit samples to 32.
int StoredBits(const std::vector<unsigned char>& wav)
{
    uint32_t size = 0;
    const size_t at = WavReader::FindChunk(wav, "fmt ", size);
    // The bit depth is the two bytes at offset 14 of the chunk's body, so 16 bytes of it must be
    // declared and present. With 0, Examine falls back to the decoded width.
    return at > 0 && size >= 16 && at + 16 <= wav.size() ? int(WavReader::LittleEndian(wav, at + 14, 2)) : 0;
}
}

WavReader::WavReader(const std::vector<unsigned char>& wav) : m_sdl(SdlAudio::Get())
{
    if (!m_sdl)
    {
        m_why = "libSDL2 cannot be loaded";
        return;
    }
    // SDL takes the size as an int, so a larger one must be refused before the cast below.
    if (wav.empty() || wav.size() > INT_MAX)
    {
        m_why = wav.empty() ? "no bytes" : "larger than 2 GB";
        return;
    }
    SDL_AudioSpec spec;
    Uint8* decoded = nullptr;
    Uint32 length = 0;
    SDL_RWops* memory = m_sdl->RWFromConstMem(wav.data(), int(wav.size()));
    // The 1 has SDL close the memory stream itself, also when decoding fails.
    if (!m_sdl->LoadWAV_RW(memory, 1, &spec, &decoded, &length))
    {
        m_why = m_sdl->GetError();
        return;
    }
    if (!decoded || length == 0)
    {
        m_sdl->FreeWAV(decoded);
        m_why = "no samples";
        return;
    }
    // A frame is one sample for each channel: in 16-bit stereo it has 4 bytes, so 176400 bytes at
    // 44100 Hz last 1 second. No channels or no rate gives 0 seconds instead of a division by
    // zero.
    const size_t frameBytes = size_t(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    const double seconds = frameBytes > 0 && spec.freq > 0 ? double(length) / double(frameBytes) / spec.freq : 0;
    char why[160];
    if (spec.freq < kMinSoundRate || spec.freq > kMaxSoundRate)
        snprintf(why, sizeof why, "a sample rate of %d Hz, outside the %d Hz to %d kHz a sound device plays",
                 spec.freq, kMinSoundRate, kMaxSoundRate / 1000);
    else if (seconds > kMaxSoundSeconds)
        snprintf(why, sizeof why, "%.0f s long, longer than the %.0f s a sound may play", seconds, kMaxSoundSeconds);
    else
    {
        m_damaged = SDL_AUDIO_ISFLOAT(spec.format) ? MendFloatSamples(decoded, length) : 0;
        // From here the reader owns SDL's buffer, and Release frees it; a refused sound is freed
        // below instead.
        m_samples = decoded;
        m_bytes = length;
        m_format = spec.format;
        m_channels = spec.channels;
        m_rate = spec.freq;
        return;
    }
    m_why = why;
    m_sdl->FreeWAV(decoded);
}

WavReader::~WavReader()
{
    Release();
}

void WavReader::Release()
{
    // Samples are only ever set with SDL loaded, so this test covers m_sdl too. Clearing the
    // pointer lets the destructor run after Convert without freeing twice.
    if (m_samples)
        m_sdl->FreeWAV(m_samples);
    m_samples = nullptr;
    m_bytes = 0;
}

bool WavReader::Convert(int format, int channels, int rate, std::vector<unsigned char>& samples)
{
    SDL_AudioCVT cvt;
    const size_t length = m_bytes;
    // BuildAudioCVT fills cvt, so it must come before len_mult is read. The product is taken in 64
    // bits because SDL's lengths are ints.
    if (!m_samples ||
        m_sdl->BuildAudioCVT(&cvt, SDL_AudioFormat(m_format), Uint8(m_channels), m_rate, SDL_AudioFormat(format),
                             Uint8(channels), rate) < 0 ||
        uint64_t(length) * uint64_t(cvt.len_mult) > INT_MAX)
    {
        Release();
        return false;
    }
    samples.clear();
    samples.shrink_to_fit();
    // Converted in place, in a buffer large enough for the longest intermediate stage.
    samples.reserve(length * size_t(cvt.needed ? cvt.len_mult : 1));
    samples.assign(m_samples, m_samples + length);
    Release();
    if (cvt.needed)
    {
        // ConvertAudio works over buf itself and needs len * len_mult bytes there; len_cvt then
        // says how many of them are the result.
        samples.resize(length * size_t(cvt.len_mult));
        cvt.len = int(length);
        cvt.buf = samples.data();
        if (m_sdl->ConvertAudio(&cvt) != 0)
        {
            samples.clear();
            return false;
        }
        samples.resize(size_t(cvt.len_cvt));
        samples.shrink_to_fit();  // the intermediate stages may need far more than the result
    }
    return !samples.empty();
}

uint32_t WavReader::LittleEndian(const std::vector<unsigned char>& wav, size_t at, int bytes)
{
    // Starts at the highest byte: 44 AC in the data gives 0xAC44, which is 44100. The caller keeps
    // at + bytes within the data and bytes at 4 or fewer.
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | wav[at + size_t(i)];
    return value;
}

size_t WavReader::FindChunk(const std::vector<unsigned char>& wav, const char* id, uint32_t& size)
{
    // Chunks begin after the 12-byte RIFF header. The size is as declared and may run past the
    // data, so a caller checks it, as StoredBits does.
    for (size_t at = 12; at + 8 <= wav.size();)
    {
        size = LittleEndian(wav, at + 4, 4);
        if (memcmp(&wav[at], id, 4) == 0)
            return at + 8;
        // A body of odd size is followed by a pad byte: size 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size_t(size) + (size & 1);
    }
    return 0;
}

bool WavReader::DecodeFloat(const std::vector<unsigned char>& wav, std::vector<float>& samples, int& channels,
                            int& rate)
{
    samples.clear();
    WavReader reader(wav);
    if (!reader.IsDecoded())
        return false;
    channels = reader.GetChannels();
    rate = reader.GetRate();
    std::vector<unsigned char> buffer;
    if (!reader.Convert(AUDIO_F32SYS, channels, rate, buffer))
        return false;
    samples.resize(buffer.size() / sizeof(float));
    memcpy(samples.data(), buffer.data(), samples.size() * sizeof(float));
    return !samples.empty();
}

bool WavReader::Examine(const std::vector<unsigned char>& wav, WavFormat& format, std::string& why)
{
    format = WavFormat();
    WavReader reader(wav);
    if (!reader.IsDecoded())
    {
        why = reader.Why();
        return false;
    }
    const SDL_AudioFormat decoded = SDL_AudioFormat(reader.GetFormat());
    format.damagedSamples = reader.GetDamagedSamples();
    format.channels = reader.GetChannels();
    format.rate = reader.GetRate();
    const int stored = StoredBits(wav);
    format.bits = stored > 0 ? stored : SDL_AUDIO_BITSIZE(decoded);
    format.isFloat = SDL_AUDIO_ISFLOAT(decoded);
    // The byte count is of decoded samples, so their width counts here and not format.bits: 24-bit
    // mono takes 4 bytes a frame.
    const int frameBytes = format.channels * (SDL_AUDIO_BITSIZE(decoded) / 8);
    format.seconds = frameBytes > 0 && format.rate > 0 ? double(reader.GetBytes()) / frameBytes / format.rate : 0;
    // The device is usually 16-bit stereo at 44.1 kHz; the data must convert to it.
    SDL_AudioCVT cvt;
    // Only sets the conversion up, without converting a sample. The format is already filled in
    // when this fails.
    if (reader.m_sdl->BuildAudioCVT(&cvt, decoded, Uint8(format.channels), format.rate, AUDIO_S16SYS, 2, 44100) < 0)
    {
        why = reader.m_sdl->GetError();
        return false;
    }
    return true;
}
