#ifndef ASSETS_WAV_READER_H
#define ASSETS_WAV_READER_H

#include <cstddef>
#include <string>
#include <vector>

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

/// Reads a package's WAV bytes with libsndfile, for a tool that checks what the game
/// will play without opening a sound device: the same encodings the game's player takes
/// and the same bounds of rate and length.
class WavReader
{
public:
    /// False, with the reason, when playing the bytes would be silent (not a WAV the game
    /// plays, no samples, a rate no device plays, longer than a sound may be).
    static bool Examine(const std::vector<unsigned char>& wav, WavFormat& format, std::string& why);

    /// Interleaved float samples in -1..1 at their own rate and channels, those that are
    /// not numbers as silence; false when the bytes do not pass Examine.
    static bool DecodeFloat(const std::vector<unsigned char>& wav, std::vector<float>& samples, int& channels,
                            int& rate);
};

#endif
