/*
 * Checks DecodeGif against two sources of bytes: a picture written by the package's own encoder,
 * and small files that RawGif builds byte by byte, so that one field at a time can be set or
 * spoilt. Good input is judged by its pixels, its row order and its mask. Damaged input has to
 * come back as an image for which IsOk is false.
 */
#include "assets/gif_decoder.h"
#include "package/package_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A GIF whose compressed data is only literals, each pair after a clear code, so the
// codes stay 3 bits wide: easy to write by hand, valid for any decoder.
std::string RawGif(int width, int height, const std::vector<int>& indices, bool interlaced, int transparent = -1,
                   int codeOverride = -1)
{
    std::string gif = "GIF89a";
    // GIF stores 16-bit numbers low byte first: 300 is written as 0x2c, 0x01.
    auto word = [&](int v) { gif += char(v & 0xff); gif += char(v >> 8); };
    word(width);
    word(height);
    gif += char(0x81);  // global palette of 4 colours
    gif += '\0';
    gif += '\0';
    // Index 0 is black, 1 white, 2 magenta, 3 blue. The tests below name colours by these indices,
    // so the order matters to them.
    const unsigned char palette[12] = {0, 0, 0, 255, 255, 255, 255, 0, 255, 0, 0, 255};
    gif.append(reinterpret_cast<const char*>(palette), 12);
    // The length 6 is given because the block contains zero bytes, at which a plain C string would
    // end. Its flag byte 1 says that the index after the delay is transparent.
    if (transparent >= 0)
        gif += std::string("\x21\xf9\x04\x01\x00\x00", 6) + char(transparent) + '\0';
    gif += ',';
    word(0);
    word(0);
    word(width);
    word(height);
    gif += char(interlaced ? 0x40 : 0);
    // With a code size of 2, codes 0 to 3 are colours, 4 clears the table and 5 ends the data.
    gif += char(2);
    std::vector<int> codes;
    for (size_t i = 0; i < indices.size(); ++i)
    {
        // For the indices {0, 2, 1} the codes are 4 0 2 4 1 5.
        if (i % 2 == 0)
            codes.push_back(4);
        codes.push_back(indices[i]);
    }
    if (codeOverride >= 0)
        codes.push_back(codeOverride);
    codes.push_back(5);
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes)
    {
        // Codes are packed from the lowest bit up. 4, 0, 2 give 4 + (2 << 6) = 132, so 0x84 goes
        // out and one bit stays for the next byte.
        bits |= uint32_t(code) << count;
        count += 3;
        while (count >= 8)
        {
            data += char(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        data += char(bits & 0xff);
    // A block's length is a single byte, hence at most 255 bytes in each; the zero written after
    // the loop ends the chain.
    for (size_t at = 0; at < data.size(); at += 255)
    {
        const std::string chunk = data.substr(at, 255);
        gif += char(chunk.size());
        gif += chunk;
    }
    gif += '\0';
    gif += ';';
    return gif;
}
}

TEST(GifDecoderTest, DecodesWhatTheToolkitEncodes)
{
    // Noise in many colours fills the code table, so it is cleared and rebuilt.
    wxImage source(150, 120);
    uint32_t state = 7;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 150; ++x)
        {
            state = state * 1103515245u + 12345u;
            // Six levels per channel in steps of 51 make at most 216 colours, which fit a GIF
            // palette, so the comparison below can be exact.
            source.SetRGB(x, y, (state >> 8) % 6 * 51, (state >> 12) % 6 * 51, (state >> 16) % 6 * 51);
        }
    const wxImage decoded = DecodeGif(PackageWriter::EncodeGif(source));
    ASSERT_TRUE(decoded.IsOk());
    ASSERT_EQ(decoded.GetSize(), source.GetSize());
    EXPECT_EQ(memcmp(decoded.GetData(), source.GetData(), 150 * 120 * 3), 0);
    EXPECT_FALSE(decoded.HasMask());
}

TEST(GifDecoderTest, InterlacedRowsComeOutInOrder)
{
    const int height = 10;
    // Rows in file order of an interlaced picture: 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9.
    const int fileOrder[] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    std::vector<int> indices;
    // White and blue rows both have blue 255, so the first check shows that each row was filled
    // and the red check shows which row landed there.
    for (int row : fileOrder)
        indices.push_back(row % 2 == 0 ? 1 : 3);
    const wxImage image = DecodeGif(RawGif(1, height, indices, true));
    ASSERT_TRUE(image.IsOk());
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(image.GetBlue(0, y), 255) << y;
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(image.GetRed(0, y), y % 2 == 0 ? 255 : 0) << y;
}

TEST(GifDecoderTest, TransparentIndexBecomesTheMaskAndMagentaStaysApart)
{
    const wxImage image = DecodeGif(RawGif(3, 1, {0, 2, 1}, false, 0));
    ASSERT_TRUE(image.IsOk());
    ASSERT_TRUE(image.HasMask());
    EXPECT_TRUE(image.IsTransparent(0, 0));
    EXPECT_FALSE(image.IsTransparent(1, 0));  // the palette's own magenta
    // One step off 255 keeps this pixel from equalling a magenta mask colour, since wxImage marks
    // transparency by colour.
    EXPECT_EQ(image.GetBlue(1, 0), 254);
    const wxImage opaque = DecodeGif(RawGif(3, 1, {0, 2, 1}, false));
    EXPECT_FALSE(opaque.HasMask());
    EXPECT_EQ(opaque.GetBlue(1, 0), 255);
}

TEST(GifDecoderTest, DamagedDataGivesTheInvalidImage)
{
    const std::string good = RawGif(4, 4, std::vector<int>(16, 1), false);
    ASSERT_TRUE(DecodeGif(good).IsOk());
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::string huge = good;
    huge[6] = huge[7] = huge[8] = huge[9] = char(0xff);  // screen size alone does not matter
    std::string hugeFrame = good;
    // Five bytes past the comma, over the frame's left and top, lies its width, then its height.
    const size_t frame = hugeFrame.find(',') + 5;
    hugeFrame[frame] = hugeFrame[frame + 1] = hugeFrame[frame + 2] = hugeFrame[frame + 3] = char(0xff);
    // In the code case the table after a clear and one literal could at most accept 6, so 7 has no
    // meaning yet.
    const Case cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 13)},
        {"cut inside the palette", good.substr(0, 20)},
        {"cut inside the data", good.substr(0, good.size() - 6)},
        {"frame of 4 gigapixels", hugeFrame},
        {"code beyond the table", RawGif(4, 4, {1}, false, -1, 7)},
        {"not a GIF", "GIF90a" + good.substr(6)},
        {"no picture before the trailer", good.substr(0, 19) + ";"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodeGif(c.bytes).IsOk()) << c.what;
    EXPECT_TRUE(DecodeGif(huge).IsOk()) << "a wrong screen size alone";
}
