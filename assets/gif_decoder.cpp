#include "assets/gif_decoder.h"

#include "assets/asset_limits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
class Reader
{
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}

    int Byte() { return m_at < m_bytes.size() ? uint8_t(m_bytes[m_at++]) : -1; }
    long Word()
    {
        const int low = Byte(), high = Byte();
        return low < 0 || high < 0 ? -1 : low | high << 8;
    }
    bool Read(size_t count, std::vector<uint8_t>& into)
    {
        if (m_bytes.size() - m_at < count)
            return false;
        into.insert(into.end(), m_bytes.begin() + long(m_at), m_bytes.begin() + long(m_at + count));
        m_at += count;
        return true;
    }
    // Data sub-blocks up to the empty one that ends them, appended to `into` when given.
    bool SubBlocks(std::vector<uint8_t>* into)
    {
        std::vector<uint8_t> ignored;
        for (;;)
        {
            const int size = Byte();
            if (size < 0)
                return false;
            if (size == 0)
                return true;
            if (!Read(size_t(size), into ? *into : ignored))
                return false;
            ignored.clear();
        }
    }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

// Variable-length LZW as GIF uses it; fills the `total` pixels at `output` with colour
// indices and reports whether the data held together. A code's string was written out before, where the code was made: it is copied
// from there, rather than walked pixel by pixel back through the table, which large
// pictures of few colours (long strings) would spend most of their decoding on.
bool Decompress(const std::vector<uint8_t>& data, int minimumCodeSize, uint8_t* const output, const size_t total)
{
    const int clear = 1 << minimumCodeSize, end = clear + 1;
    std::vector<uint32_t> start(4096);  // where each code's string lies in `pixels`
    std::vector<uint16_t> length(4096, 1);
    int codeSize = minimumCodeSize + 1, next = clear + 2, previous = -1;
    uint32_t bits = 0;
    int bitCount = 0;
    size_t out = 0, in = 0, previousStart = 0;
    while (out < total)
    {
        while (bitCount < codeSize)
        {
            if (in == data.size())
                return out > 0;  // short data: the rest of the picture stays at index 0
            bits |= uint32_t(data[in++]) << bitCount;
            bitCount += 8;
        }
        const int code = int(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;
        if (code == clear)
        {
            codeSize = minimumCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            break;
        if (previous < 0 && code >= clear)
            return false;
        if (code > next || (code == next && previous < 0))
            return false;
        // The string of `code`; for the code about to be made, the previous string and its
        // own first pixel. Pixels past the picture's end are dropped.
        const size_t here = out;
        if (code < clear)
            output[out++] = uint8_t(code);
        else
        {
            const int source = code == next ? previous : code;
            const size_t from = source < clear ? here : start[size_t(source)];
            const size_t count = std::min<size_t>(length[size_t(source)], total - out);
            if (source < clear)
                output[out] = uint8_t(source);
            else
                memcpy(output + out, output + from, count);
            out += count;
            if (code == next && out < total)
                output[out++] = output[here];
        }
        if (previous >= 0 && next < 4096)
        {
            // The previous string and this one's first pixel, which follows it in `pixels`.
            start[size_t(next)] = uint32_t(previousStart);
            length[size_t(next)] = uint16_t((previous < clear ? 1 : length[size_t(previous)]) + 1);
            ++next;
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
        previousStart = here;
    }
    return true;
}

// Rows of an interlaced picture come in four passes; put them in order.
void Deinterlace(uint8_t* pixels, long width, long height)
{
    const std::vector<uint8_t> passes(pixels, pixels + width * height);
    long row = 0;
    const long starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (long y = starts[pass]; y < height; y += steps[pass], ++row)
            std::copy(passes.begin() + row * width, passes.begin() + (row + 1) * width, pixels + y * width);
}
}

wxImage DecodeGif(const std::string& bytes, bool* tooLarge)
{
    if (bytes.compare(0, 6, "GIF87a") != 0 && bytes.compare(0, 6, "GIF89a") != 0)
        return wxImage();
    Reader in(bytes);
    for (int i = 0; i < 6; ++i)
        in.Byte();
    in.Word();  // the logical screen; the picture is the first frame
    in.Word();
    const int screenFlags = in.Byte();
    if (screenFlags < 0 || in.Byte() < 0 || in.Byte() < 0)
        return wxImage();
    std::vector<uint8_t> globalPalette;
    if ((screenFlags & 0x80) && !in.Read(3u << ((screenFlags & 7) + 1), globalPalette))
        return wxImage();

    int transparent = -1;
    for (;;)
    {
        const int block = in.Byte();
        if (block == 0x21)
        {
            const int label = in.Byte();
            std::vector<uint8_t> extension;
            if (label < 0 || !in.SubBlocks(&extension))
                return wxImage();
            if (label == 0xf9 && extension.size() >= 4 && (extension[0] & 1))
                transparent = extension[3];
            continue;
        }
        if (block != 0x2c)
            return wxImage();  // trailer or junk before any picture

        in.Word();  // position on the screen: not used for a single picture
        in.Word();
        const long width = in.Word(), height = in.Word();
        const int flags = in.Byte();
        if (width <= 0 || height <= 0 || flags < 0)
            return wxImage();
        if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
        {
            if (tooLarge)
                *tooLarge = true;
            return wxImage();
        }
        std::vector<uint8_t> palette = globalPalette;
        if (flags & 0x80)
        {
            palette.clear();
            if (!in.Read(3u << ((flags & 7) + 1), palette))
                return wxImage();
        }
        const int minimumCodeSize = in.Byte();
        std::vector<uint8_t> data;
        if (minimumCodeSize < 2 || minimumCodeSize > 11 || !in.SubBlocks(&data))
            return wxImage();
        // The indices are decoded into the start of the picture's own bytes and made
        // colours from the last backwards, each written at or after its index: no second
        // picture-sized buffer.
        wxImage image(int(width), int(height), false);
        unsigned char* const rgb = image.GetData();
        const size_t count = size_t(width * height);
        memset(rgb, 0, count);
        if (!Decompress(data, minimumCodeSize, rgb, count))
            return wxImage();
        if (flags & 0x40)
            Deinterlace(rgb, width, height);

        // Each index's colour once: the transparent one as the mask colour, real magenta
        // kept apart from it, indices beyond the palette black.
        uint8_t colours[256][3] = {};
        for (size_t index = 0; index < 256 && 3 * index + 2 < palette.size(); ++index)
        {
            uint8_t* colour = colours[index];
            colour[0] = palette[3 * index], colour[1] = palette[3 * index + 1], colour[2] = palette[3 * index + 2];
            if (transparent >= 0 && colour[0] == 255 && colour[1] == 0 && colour[2] == 255)
                colour[2] = 254;
        }
        if (transparent >= 0)
            colours[transparent][0] = 255, colours[transparent][1] = 0, colours[transparent][2] = 255;
        // A run of one index at a time, filled by doubling what is written: large pictures
        // of few colours are mostly long runs.
        for (size_t end = count; end > 0;)
        {
            const uint8_t index = rgb[end - 1];
            size_t begin = end - 1;
            // Eight indices at a time while they are all this one.
            const uint64_t eight = 0x0101010101010101ull * index;
            for (uint64_t word; begin >= 8 && (memcpy(&word, rgb + begin - 8, 8), word == eight);)
                begin -= 8;
            while (begin > 0 && rgb[begin - 1] == index)
                --begin;
            uint8_t* const run = rgb + 3 * begin;
            const size_t bytes = 3 * (end - begin);
            memcpy(run, colours[index], 3);
            for (size_t filled = 3; filled < bytes; filled *= 2)
                memcpy(run + filled, run, std::min(filled, bytes - filled));
            end = begin;
        }
        if (transparent >= 0)
            image.SetMaskColour(255, 0, 255);
        return image;
    }
}
