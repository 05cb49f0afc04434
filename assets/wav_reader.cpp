#include "assets/wav_reader.h"

#include "assets/asset_limits.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Float samples beyond this are not a loud sound but damaged data.
const float kFarBeyondFullScale = 16;
// The most channels a sound device is given.
const int kMaxChannels = 8;

// WAV bytes in memory, read through libsndfile's virtual I/O.
struct Memory
{
    const std::vector<unsigned char>& bytes;
    sf_count_t at = 0;
};

sf_count_t Length(void* data)
{
    return sf_count_t(static_cast<Memory*>(data)->bytes.size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* data)
{
    Memory& memory = *static_cast<Memory*>(data);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? memory.at : Length(data);
    if (offset < -base || base + offset > Length(data))
        return -1;
    return memory.at = base + offset;
}

sf_count_t Read(void* out, sf_count_t count, void* data)
{
    Memory& memory = *static_cast<Memory*>(data);
    count = std::max<sf_count_t>(0, std::min(count, Length(data) - memory.at));
    memcpy(out, memory.bytes.data() + memory.at, size_t(count));
    memory.at += count;
    return count;
}

sf_count_t Write(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t Tell(void* data)
{
    return static_cast<Memory*>(data)->at;
}

// The stored bits of the encodings the game's player takes; 0 for any other.
int StoredBits(int subtype)
{
    switch (subtype)
    {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
        return 4;
    default:
        return 0;
    }
}

// Opens and examines the bytes; the open file, or null with the reason.
SNDFILE* Open(Memory& memory, SF_INFO& info, WavFormat& format, std::string& why)
{
    format = WavFormat();
    info = SF_INFO();
    if (memory.bytes.empty())
    {
        why = "no bytes";
        return nullptr;
    }
    SF_VIRTUAL_IO io = {Length, Seek, Read, Write, Tell};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
    {
        why = sf_strerror(nullptr);
        return nullptr;
    }
    const int type = info.format & SF_FORMAT_TYPEMASK;
    const int bits = StoredBits(info.format & SF_FORMAT_SUBMASK);
    char text[160];
    if ((type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) || bits == 0)
        snprintf(text, sizeof text, "not an encoding of WAV that the game plays");
    else if (info.frames <= 0)
        snprintf(text, sizeof text, "no samples");
    else if (info.samplerate < kMinSoundRate || info.samplerate > kMaxSoundRate)
        snprintf(text, sizeof text, "a sample rate of %d Hz, outside the %d Hz to %d kHz a sound device plays",
                 info.samplerate, kMinSoundRate, kMaxSoundRate / 1000);
    else if (info.channels < 1 || info.channels > kMaxChannels)
        snprintf(text, sizeof text, "%d channels, more than the %d a sound device is given", info.channels,
                 kMaxChannels);
    else if (double(info.frames) / info.samplerate > kMaxSoundSeconds)
        snprintf(text, sizeof text, "%.0f s long, longer than the %.0f s a sound may play",
                 double(info.frames) / info.samplerate, kMaxSoundSeconds);
    else
    {
        format.channels = info.channels;
        format.rate = info.samplerate;
        format.bits = bits;
        format.isFloat = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
        format.seconds = double(info.frames) / info.samplerate;
        return file;
    }
    why = text;
    sf_close(file);
    return nullptr;
}

// Reads every sample, those that are not numbers as silence and the rest held to full
// scale, as the game plays them; how many were not numbers or far beyond full scale.
size_t ReadMended(SNDFILE* file, const SF_INFO& info, std::vector<float>& samples)
{
    samples.resize(size_t(info.frames) * size_t(info.channels));
    samples.resize(size_t(sf_readf_float(file, samples.data(), info.frames)) * size_t(info.channels));
    size_t damaged = 0;
    for (float& sample : samples)
    {
        if (!std::isfinite(sample))
        {
            sample = 0;
            ++damaged;
            continue;
        }
        damaged += std::fabs(sample) > kFarBeyondFullScale;
        sample = std::max(-1.0f, std::min(1.0f, sample));
    }
    return damaged;
}
}

bool WavReader::Examine(const std::vector<unsigned char>& wav, WavFormat& format, std::string& why)
{
    Memory memory{wav};
    SF_INFO info;
    SNDFILE* file = Open(memory, info, format, why);
    if (!file)
        return false;
    std::vector<float> samples;
    format.damagedSamples = ReadMended(file, info, samples);
    sf_close(file);
    if (samples.empty())
    {
        why = "no samples";
        return false;
    }
    return true;
}

bool WavReader::DecodeFloat(const std::vector<unsigned char>& wav, std::vector<float>& samples, int& channels,
                            int& rate)
{
    samples.clear();
    Memory memory{wav};
    SF_INFO info;
    WavFormat format;
    std::string why;
    SNDFILE* file = Open(memory, info, format, why);
    if (!file)
        return false;
    ReadMended(file, info, samples);
    sf_close(file);
    channels = format.channels;
    rate = format.rate;
    return !samples.empty();
}
