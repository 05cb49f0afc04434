#include "assets/gif_decoder.h"

#include "assets/asset_limits.h"

#include <cstdint>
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

// Variable-length LZW as GIF uses it; fills `pixels` and reports whether the data held together.
bool Decompress(const std::vector<uint8_t>& data, int minimumCodeSize, std::vector<uint8_t>& pixels)
{
    const int clear = 1 << minimumCodeSize, end = clear + 1;
    std::vector<uint16_t> prefix(4096);
    std::vector<uint8_t> suffix(4096), stack(4097);
    for (int i = 0; i < clear; ++i)
        suffix[size_t(i)] = uint8_t(i);
    int codeSize = minimumCodeSize + 1, next = clear + 2, previous = -1;
    uint8_t first = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    size_t out = 0, in = 0;
    while (out < pixels.size())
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
        if (previous < 0)
        {
            if (code >= clear)
                return false;
            pixels[out++] = first = uint8_t(code);
            previous = code;
            continue;
        }
        if (code > next)
            return false;
        size_t depth = 0;
        int walk = code;
        if (code == next)
        {
            stack[depth++] = first;
            walk = previous;
        }
        while (walk >= clear)
        {
            if (depth >= 4096)
                return false;
            stack[depth++] = suffix[size_t(walk)];
            walk = prefix[size_t(walk)];
        }
        stack[depth++] = first = suffix[size_t(walk)];
        while (depth > 0 && out < pixels.size())
            pixels[out++] = stack[--depth];
        if (next < 4096)
        {
            prefix[size_t(next)] = uint16_t(previous);
            suffix[size_t(next)] = first;
            ++next;
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
    }
    return true;
}

// Rows of an interlaced picture come in four passes; put them in order.
std::vector<uint8_t> Deinterlace(const std::vector<uint8_t>& pixels, long width, long height)
{
    std::vector<uint8_t> ordered(pixels.size());
    long row = 0;
    const long starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (long y = starts[pass]; y < height; y += steps[pass], ++row)
            std::copy(pixels.begin() + row * width, pixels.begin() + (row + 1) * width, ordered.begin() + y * width);
    return ordered;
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
        std::vector<uint8_t> pixels(size_t(width * height), 0);
        if (!Decompress(data, minimumCodeSize, pixels))
            return wxImage();
        if (flags & 0x40)
            pixels = Deinterlace(pixels, width, height);

        wxImage image(int(width), int(height), false);
        unsigned char* rgb = image.GetData();
        const size_t colours = palette.size() / 3;
        for (size_t i = 0; i < pixels.size(); ++i, rgb += 3)
        {
            const size_t index = pixels[i];
            if (int(index) == transparent)
            {
                rgb[0] = 255, rgb[1] = 0, rgb[2] = 255;
                continue;
            }
            if (index < colours)
            {
                rgb[0] = palette[3 * index], rgb[1] = palette[3 * index + 1], rgb[2] = palette[3 * index + 2];
                if (transparent >= 0 && rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 255)
                    rgb[2] = 254;  // keep real magenta apart from the mask
            }
            else
                rgb[0] = rgb[1] = rgb[2] = 0;
        }
        if (transparent >= 0)
            image.SetMaskColour(255, 0, 255);
        return image;
    }
}
