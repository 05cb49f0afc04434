/*
 * Walks the blocks of a GIF from signature to trailer without decoding pixels, and tells whether
 * they hold together. Reader keeps the position and each read moves it on, so GifLooksWhole has to
 * read the fields in file order. Running out of bytes gives -1 or false, which refuses the
 * picture, except between blocks once a frame has been seen.
 */
#include "assets/gif_check.h"

#include <cstdint>

namespace
{
class Reader
{
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}

    // m_at never passes the size, so this cannot wrap, as m_at + count could.
    bool Has(size_t count) const { return m_bytes.size() - m_at >= count; }
    bool AtEnd() const { return m_at == m_bytes.size(); }
    int Byte() { return Has(1) ? uint8_t(m_bytes[m_at++]) : -1; }
    int Word()
    {
        // Separate declarators, so that the low byte is read first: 0x2c, 0x01 gives 300.
        const int low = Byte(), high = Byte();
        return low < 0 || high < 0 ? -1 : low | high << 8;
    }
    bool Skip(size_t count)
    {
        if (!Has(count))
            return false;
        m_at += count;
        return true;
    }
    // Data sub-blocks up to and including the empty one that ends them.
    bool SkipSubBlocks()
    {
        for (;;)
        {
            const int size = Byte();
            if (size < 0)
                return false;
            if (size == 0)
                return true;
            if (!Skip(size_t(size)))
                return false;
        }
    }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

size_t ColourTableBytes(int flags)
{
    // Three bytes for each of 2^(n+1) colours, n being the low three bits: 0x81 gives 3 << 2 = 12.
    return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0;
}
}

bool GifLooksWhole(const std::string& bytes)
{
    if (bytes.compare(0, 6, "GIF87a") != 0 && bytes.compare(0, 6, "GIF89a") != 0)
        return false;
    Reader in(bytes);
    in.Skip(6);
    const long width = in.Word(), height = in.Word();
    const int flags = in.Byte();
    // The skips come last and in this order, moving past two unused bytes and then the colour
    // table. 4096 x 4096 is just allowed.
    if (width <= 0 || height <= 0 || flags < 0 || width * height > (16L << 20) || !in.Skip(2) ||
        !in.Skip(ColourTableBytes(flags)))
        return false;
    bool frames = false;
    for (;;)
    {
        const int block = in.Byte();
        if (block == 0x3b || (block < 0 && frames))
            return frames;  // trailer, or the end right after a whole frame
        if (block == 0x21)
        {
            if (in.Byte() < 0 || !in.SkipSubBlocks())
                return false;
        }
        else if (block == 0x2c)
        {
            const long left = in.Word(), top = in.Word(), w = in.Word(), h = in.Word();
            const int frameFlags = in.Byte();
            // A missing left or top reads as -1, but then frameFlags is negative too.
            if (frameFlags < 0 || w <= 0 || h <= 0 || left + w > width || top + h > height ||
                !in.Skip(ColourTableBytes(frameFlags)))
                return false;
            const int codeSize = in.Byte();
            if (codeSize < 1 || codeSize > 11 || !in.SkipSubBlocks())
                return false;
            frames = true;
        }
        else
            return false;
    }
}
