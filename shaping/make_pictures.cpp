#include "shaping/make_pictures.h"

#include "package/mask_colour.h"
#include "package/package_writer.h"

#include <wx/quantize.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Below this alpha a pixel is left transparent; above it, it is drawn as blended.
const unsigned char kSeeThrough = 32;
// How far a small picture is enlarged: further, and its pixels show.
const double kMaxEnlargement = 3;

// `picture` as it looks over `ground`: soft edges and shadows take their colour from it,
// and transparent pixels, whatever colour they were stored with, bring no dark fringe
// into a scaled edge. Alpha stays, to tell what is transparent.
wxImage OnGround(const wxImage& picture, const wxColour& ground)
{
    wxImage out = picture.Copy();
    if (!out.HasAlpha())
        return out;
    unsigned char* rgb = out.GetData();
    const unsigned char* alpha = out.GetAlpha();
    const unsigned char g[3] = {ground.Red(), ground.Green(), ground.Blue()};
    const size_t pixels = size_t(out.GetWidth()) * size_t(out.GetHeight());
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[3 * i + c] = static_cast<unsigned char>((rgb[3 * i + c] * alpha[i] + g[c] * (255 - alpha[i]) + 127) / 255);
    return out;
}

// What can be seen of `picture`: its transparent margins cut off.
wxRect Visible(const wxImage& picture)
{
    if (!picture.HasAlpha())
        return wxRect(picture.GetSize());
    int left = picture.GetWidth(), top = picture.GetHeight(), right = -1, bottom = -1;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            if (picture.GetAlpha(x, y) >= kSeeThrough)
            {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return right < 0 ? wxRect(picture.GetSize()) : wxRect(left, top, right - left + 1, bottom - top + 1);
}

bool Opaque(const wxImage& picture)
{
    if (!picture.HasAlpha())
        return true;
    const unsigned char* alpha = picture.GetAlpha();
    const size_t pixels = size_t(picture.GetWidth()) * size_t(picture.GetHeight());
    return std::all_of(alpha, alpha + pixels, [](unsigned char a) { return a == 255; });
}

// Alpha becomes the mask colour; a drawn pixel that happens to be the mask colour moves
// by one step, so it is not taken for transparent.
wxImage Masked(const wxImage& picture, const wxSize& size, const wxPoint& at)
{
    wxImage card(size.x, size.y, false);
    card.SetRGB(wxRect(size), kMaskColour[0], kMaskColour[1], kMaskColour[2]);
    const bool alpha = picture.HasAlpha();
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
        {
            const int cx = at.x + x, cy = at.y + y;
            if (cx < 0 || cy < 0 || cx >= size.x || cy >= size.y || (alpha && picture.GetAlpha(x, y) < kSeeThrough))
                continue;
            unsigned char r = picture.GetRed(x, y);
            if (r == kMaskColour[0] && picture.GetGreen(x, y) == kMaskColour[1] && picture.GetBlue(x, y) == kMaskColour[2])
                ++r;
            card.SetRGB(cx, cy, r, picture.GetGreen(x, y), picture.GetBlue(x, y));
        }
    card.SetMaskColour(kMaskColour[0], kMaskColour[1], kMaskColour[2]);
    return card;
}
}

wxImage CardPicture(const wxImage& source, const wxSize& card, const wxColour& ground)
{
    wxImage picture = source.GetSubImage(Visible(source));
    // A photo wider than 4:3 or taller than 3:4 is cut around its middle, so that its
    // subject stays large on the card.
    if (Opaque(picture))
    {
        const int w = picture.GetWidth(), h = picture.GetHeight();
        if (3 * w > 4 * h)
            picture = picture.GetSubImage(wxRect((w - 4 * h / 3) / 2, 0, std::max(1, 4 * h / 3), h));
        else if (3 * h > 4 * w)
            picture = picture.GetSubImage(wxRect(0, (h - 4 * w / 3) / 2, w, std::max(1, 4 * w / 3)));
    }
    // The finder's flag sits in the bottom-right corner (20 x 22 on a 64-pixel card): the
    // picture goes above it or beside it, whichever lets it be larger.
    const int flagWidth = int(std::lround(20.0 * card.x / 64)) + 1, flagHeight = int(std::lround(22.0 * card.y / 64)) + 1;
    const wxSize places[] = {wxSize(card.x - 4, card.y - flagHeight - 2), wxSize(card.x - flagWidth - 2, card.y - 4)};
    double best = 0;
    wxSize fitted(1, 1), place = places[0];
    for (const wxSize& room : places)
    {
        const double scale = std::min({double(room.x) / picture.GetWidth(), double(room.y) / picture.GetHeight(),
                                       kMaxEnlargement});
        const wxSize size(std::max(1, int(std::lround(picture.GetWidth() * scale))),
                          std::max(1, int(std::lround(picture.GetHeight() * scale))));
        if (scale > best && size.x <= room.x && size.y <= room.y)
        {
            best = scale;
            fitted = size;
            place = room;
        }
    }
    const wxImage scaled = OnGround(picture, ground).Scale(fitted.x, fitted.y, wxIMAGE_QUALITY_HIGH);
    return Masked(scaled, card, wxPoint(2 + (place.x - fitted.x) / 2, 2 + (place.y - fitted.y) / 2));
}

wxImage FilledPicture(const wxImage& picture, const wxSize& size, const wxColour& ground)
{
    return Masked(OnGround(picture, ground).Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH), size, wxPoint(0, 0));
}

wxColour MeanColour(const wxImage& picture)
{
    double sum[3] = {0, 0, 0};
    const size_t pixels = size_t(picture.GetWidth()) * size_t(picture.GetHeight());
    const unsigned char* rgb = picture.GetData();
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += rgb[3 * i + c];
    const auto mean = [&](int c) { return static_cast<unsigned char>(pixels ? std::lround(sum[c] / pixels) : 0); };
    return wxColour(mean(0), mean(1), mean(2));
}

wxImage ReducedColours(const wxImage& picture)
{
    if (PackageWriter::Colours(picture, 256).size() <= 256)
        return picture;
    const size_t pixels = size_t(picture.GetWidth()) * size_t(picture.GetHeight());
    const unsigned char* data = picture.GetData();
    wxImage reduced;
    if (!wxQuantize::Quantize(picture, reduced, nullptr, 255, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE))
        return picture;
    // The quantiser may move the mask colour or give it to drawn pixels: put it back exactly.
    if (picture.HasMask())
    {
        const unsigned char m[3] = {picture.GetMaskRed(), picture.GetMaskGreen(), picture.GetMaskBlue()};
        unsigned char* out = reduced.GetData();
        for (size_t i = 0; i < pixels; ++i)
        {
            const bool wasMask = memcmp(data + 3 * i, m, 3) == 0;
            if (wasMask)
                memcpy(out + 3 * i, m, 3);
            else if (memcmp(out + 3 * i, m, 3) == 0)
                out[3 * i] = static_cast<unsigned char>(m[0] + 1);
        }
        reduced.SetMaskColour(m[0], m[1], m[2]);
    }
    return reduced;
}
