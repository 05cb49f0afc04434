// Makes the default asset package: the game a new player meets first. Every element
// has a sound told apart by ear and a picture told apart by eye that goes with it.
// Usage: make_package OUTPUT_DIR  (writes OUTPUT_DIR/rsrc/res and OUTPUT_DIR/rsrc/res.zip)
#include "tools/package_writer.h"

#include <wx/brush.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
const int kRate = 22050;
const double kPi = 3.14159265358979323846;
// Transparent pixels; not a multiple of 51, so no drawn colour can take its place.
const unsigned char kMask[3] = {3, 250, 7};

using Samples = std::vector<float>;

// A fixed noise source, so the package comes out the same every time.
struct Noise
{
    uint32_t state = 12345;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state) / 2147483648.0);
    }
};

Samples Silence(double seconds)
{
    return Samples(size_t(seconds * kRate), 0.0f);
}

double Decay(double t, double rate)
{
    return std::exp(-t * rate);
}

// Soft start and end so that no sound clicks.
void Fade(Samples& s)
{
    const size_t n = std::min<size_t>(s.size() / 2, 220);
    for (size_t i = 0; i < n; ++i)
    {
        s[i] *= float(i) / n;
        s[s.size() - 1 - i] *= float(i) / n;
    }
}

void Normalise(Samples& s, float peak = 0.8f)
{
    float top = 0;
    for (float v : s)
        top = std::max(top, std::fabs(v));
    if (top > 0)
        for (float& v : s)
            v *= peak / top;
    Fade(s);
}

// Adds a tone of a sweeping frequency (f0 to f1) with a decaying envelope.
void AddTone(Samples& s, double start, double length, double f0, double f1, double amp, double decay,
             int harmonics = 1)
{
    double phase = 0;
    const size_t first = size_t(start * kRate);
    const size_t count = size_t(length * kRate);
    for (size_t i = 0; i < count && first + i < s.size(); ++i)
    {
        const double t = double(i) / kRate;
        const double f = f0 + (f1 - f0) * t / length;
        phase += 2 * kPi * f / kRate;
        double v = 0;
        for (int h = 1; h <= harmonics; ++h)
            v += std::sin(phase * h) / h;
        const double attack = std::min(1.0, t / 0.005);
        s[first + i] += float(amp * v * attack * Decay(t, decay));
    }
}

Samples Bell()
{
    Samples s = Silence(1.1);
    for (double ratio : {1.0, 2.76, 5.4, 8.93})
        AddTone(s, 0, 1.1, 880 * ratio, 880 * ratio, 1.0 / ratio, 3.0 + ratio);
    Normalise(s);
    return s;
}

Samples DrumRoll()
{
    Samples s = Silence(0.9);
    Noise noise;
    for (int hit = 0; hit < 14; ++hit)
    {
        const size_t start = size_t(hit * 0.06 * kRate);
        for (size_t i = 0; i < size_t(0.06 * kRate) && start + i < s.size(); ++i)
        {
            const double t = double(i) / kRate;
            s[start + i] += float((0.6 * noise.Next() + 0.6 * std::sin(2 * kPi * 150 * t)) * Decay(t, 40) *
                                  (0.5 + 0.5 * hit / 14.0));
        }
    }
    Normalise(s);
    return s;
}

Samples BirdCall()
{
    Samples s = Silence(0.8);
    for (int chirp = 0; chirp < 3; ++chirp)
    {
        const double start = chirp * 0.22;
        const size_t first = size_t(start * kRate);
        double phase = 0;
        for (size_t i = 0; i < size_t(0.15 * kRate); ++i)
        {
            const double t = double(i) / kRate;
            const double f = 3200 + 1400 * std::sin(2 * kPi * 28 * t) - 3000 * t;
            phase += 2 * kPi * f / kRate;
            s[first + i] += float(std::sin(phase) * std::sin(kPi * t / 0.15));
        }
    }
    Normalise(s);
    return s;
}

Samples RisingChirp()
{
    Samples s = Silence(0.7);
    AddTone(s, 0, 0.7, 200, 1800, 1.0, 0.5, 3);
    Normalise(s);
    return s;
}

Samples Chord()
{
    Samples s = Silence(1.2);
    for (double f : {261.63, 329.63, 392.0, 523.25})
        AddTone(s, 0, 1.2, f, f, 1.0, 2.0, 4);
    Normalise(s);
    return s;
}

Samples Frog()
{
    Samples s = Silence(0.7);
    for (int croak = 0; croak < 2; ++croak)
    {
        const size_t first = size_t(croak * 0.32 * kRate);
        for (size_t i = 0; i < size_t(0.22 * kRate); ++i)
        {
            const double t = double(i) / kRate;
            // A low buzz pulsed 30 times a second.
            const double buzz = std::sin(2 * kPi * 110 * t) + 0.5 * std::sin(2 * kPi * 330 * t);
            s[first + i] += float(buzz * (0.5 + 0.5 * std::sin(2 * kPi * 30 * t)) * std::sin(kPi * t / 0.22));
        }
    }
    Normalise(s);
    return s;
}

Samples ClockTicks()
{
    Samples s = Silence(1.0);
    for (int tick = 0; tick < 4; ++tick)
        AddTone(s, tick * 0.25, 0.03, tick % 2 ? 1800 : 2600, tick % 2 ? 1800 : 2600, 1.0, 150);
    Normalise(s);
    return s;
}

Samples FallingWhistle()
{
    Samples s = Silence(0.8);
    AddTone(s, 0, 0.8, 2400, 600, 1.0, 0.3);
    Normalise(s);
    return s;
}

Samples Siren()
{
    Samples s = Silence(1.0);
    for (int half = 0; half < 4; ++half)
        AddTone(s, half * 0.25, 0.25, half % 2 ? 660 : 880, half % 2 ? 660 : 880, 1.0, 0, 3);
    Normalise(s);
    return s;
}

Samples Raindrops()
{
    Samples s = Silence(1.0);
    const double times[] = {0.0, 0.11, 0.19, 0.34, 0.42, 0.57, 0.63, 0.78, 0.86};
    const double pitches[] = {1400, 2100, 1700, 2500, 1500, 2300, 1900, 1600, 2200};
    for (int i = 0; i < 9; ++i)
        AddTone(s, times[i], 0.08, pitches[i], pitches[i] * 1.6, 1.0, 45);
    Normalise(s);
    return s;
}

Samples Gong()
{
    Samples s = Silence(1.2);
    for (double ratio : {1.0, 1.48, 2.12, 2.9, 3.71})
        AddTone(s, 0, 1.2, 98 * ratio, 98 * ratio * 0.99, 1.0 / ratio, 1.5 + ratio * 0.5);
    Normalise(s);
    return s;
}

Samples Heartbeat()
{
    Samples s = Silence(1.0);
    for (double start : {0.0, 0.18, 0.55, 0.73})
        AddTone(s, start, 0.15, 70, 45, 1.0, 20, 2);
    Normalise(s);
    return s;
}

Samples Laser()
{
    Samples s = Silence(0.75);
    for (int zap = 0; zap < 3; ++zap)
        AddTone(s, zap * 0.25, 0.2, 3000, 300, 1.0, 8, 5);
    Normalise(s);
    return s;
}

Samples OceanWave()
{
    Samples s = Silence(1.2);
    Noise noise;
    double low = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = double(i) / kRate;
        low += 0.08 * (noise.Next() - low);  // soft, low-passed noise
        s[i] = float(low * std::sin(kPi * t / 1.2));
    }
    Normalise(s);
    return s;
}

Samples Horn()
{
    Samples s = Silence(0.8);
    for (double start : {0.0, 0.45})
        for (size_t i = 0; i < size_t(0.3 * kRate); ++i)
        {
            const double t = double(i) / kRate;
            const double square = std::sin(2 * kPi * 350 * t) > 0 ? 1 : -1;
            const double square2 = std::sin(2 * kPi * 440 * t) > 0 ? 1 : -1;
            s[size_t(start * kRate) + i] += float(0.5 * (square + square2));
        }
    Normalise(s, 0.6f);
    return s;
}

Samples Xylophone()
{
    Samples s = Silence(1.1);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5, 1318.5};
    for (int i = 0; i < 5; ++i)
        AddTone(s, i * 0.16, 0.4, notes[i], notes[i], 1.0, 12, 2);
    Normalise(s);
    return s;
}

Samples Bubbles()
{
    Samples s = Silence(0.9);
    const double starts[] = {0.0, 0.09, 0.2, 0.27, 0.41, 0.5, 0.62};
    for (int i = 0; i < 7; ++i)
        AddTone(s, starts[i], 0.07, 400 + 60 * i, 1100 + 120 * i, 1.0, 25);
    Normalise(s);
    return s;
}

Samples Coin()
{
    Samples s = Silence(0.7);
    AddTone(s, 0, 0.1, 987.77, 987.77, 1.0, 4, 2);
    AddTone(s, 0.08, 0.6, 1318.5, 1318.5, 1.0, 6, 2);
    Normalise(s);
    return s;
}

Samples PhoneTrill()
{
    Samples s = Silence(1.0);
    for (int i = 0; i < 20; ++i)
        AddTone(s, i * 0.04, 0.04, i % 2 ? 1200 : 1500, i % 2 ? 1200 : 1500, 1.0, 0);
    Normalise(s, 0.6f);
    return s;
}

Samples OwlHoots()
{
    Samples s = Silence(1.1);
    AddTone(s, 0.0, 0.35, 420, 380, 1.0, 2, 2);
    AddTone(s, 0.5, 0.55, 400, 340, 1.0, 2, 2);
    Normalise(s);
    return s;
}

Samples Fanfare()
{
    Samples s = Silence(1.6);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    const double starts[] = {0.0, 0.15, 0.3, 0.45};
    const double lengths[] = {0.15, 0.15, 0.15, 1.1};
    for (int i = 0; i < 4; ++i)
        AddTone(s, starts[i], lengths[i], notes[i], notes[i], 1.0, i == 3 ? 1.5 : 4, 6);
    Normalise(s);
    return s;
}

// ---- pictures ----

wxImage Blank(int width, int height, bool transparent, const wxColour& fill = *wxWHITE)
{
    wxImage image(width, height);
    if (transparent)
    {
        image.SetRGB(wxRect(0, 0, width, height), kMask[0], kMask[1], kMask[2]);
        image.InitAlpha();
        memset(image.GetAlpha(), 0, size_t(width) * height);
    }
    else
        image.SetRGB(wxRect(0, 0, width, height), fill.Red(), fill.Green(), fill.Blue());
    return image;
}

// Drawn with alpha, then every pixel that is mostly transparent becomes the mask colour.
wxImage Flatten(wxImage image)
{
    if (!image.HasAlpha())
        return image;
    const size_t n = size_t(image.GetWidth()) * image.GetHeight();
    unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.GetAlpha();
    for (size_t i = 0; i < n; ++i)
        if (alpha[i] < 128)
            memcpy(rgb + 3 * i, kMask, 3);
    image.ClearAlpha();
    image.SetMaskColour(kMask[0], kMask[1], kMask[2]);
    return image;
}

using Painter = std::function<void(wxGraphicsContext&)>;

wxImage Paint(int width, int height, bool transparent, const wxColour& fill, const Painter& painter)
{
    wxImage image = Blank(width, height, transparent, fill);
    {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        painter(*gc);
    }
    return Flatten(image);
}

void Label(wxGraphicsContext& gc, const wxString& text, double centreX, double y, double size,
           const wxColour& colour)
{
    gc.SetFont(wxFont(wxFontInfo(size).Family(wxFONTFAMILY_SWISS).Bold().FaceName("DejaVu Sans")), colour);
    double w, h;
    gc.GetTextExtent(text, &w, &h);
    gc.DrawText(text, centreX - w / 2, y);
}

void Disc(wxGraphicsContext& gc, double x, double y, double r, const wxColour& fill)
{
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(fill));
    gc.DrawEllipse(x - r, y - r, 2 * r, 2 * r);
}

void Polygon(wxGraphicsContext& gc, std::initializer_list<wxPoint2DDouble> points, const wxColour& fill)
{
    wxGraphicsPath path = gc.CreatePath();
    bool first = true;
    for (const wxPoint2DDouble& p : points)
    {
        if (first)
            path.MoveToPoint(p);
        else
            path.AddLineToPoint(p);
        first = false;
    }
    path.CloseSubpath();
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(fill));
    gc.FillPath(path);
}

void Line(wxGraphicsContext& gc, double x0, double y0, double x1, double y1, double width, const wxColour& colour)
{
    gc.SetPen(wxPen(colour, int(width)));
    gc.StrokeLine(x0, y0, x1, y1);
}

struct Element
{
    const char* name;
    const char* label;
    wxColour background;
    Samples (*sound)();
    Painter icon;
};

const wxColour kInk(30, 30, 40);
const wxColour kWhite(255, 255, 255);

std::vector<Element> Elements()
{
    return {
        {"bell", "bell", wxColour(255, 204, 102), Bell, [](wxGraphicsContext& gc) {
             Polygon(gc, {{32, 6}, {44, 14}, {48, 38}, {16, 38}, {20, 14}}, wxColour(204, 153, 0));
             Disc(gc, 32, 41, 5, kInk);
         }},
        {"drum", "drum", wxColour(204, 102, 51), DrumRoll, [](wxGraphicsContext& gc) {
             gc.SetBrush(wxBrush(wxColour(255, 255, 204)));
             gc.SetPen(wxPen(kInk, 2));
             gc.DrawRectangle(16, 18, 32, 22);
             gc.DrawEllipse(16, 12, 32, 12);
             Line(gc, 10, 4, 26, 16, 3, kInk);
             Line(gc, 54, 4, 38, 16, 3, kInk);
         }},
        {"bird", "bird", wxColour(153, 204, 255), BirdCall, [](wxGraphicsContext& gc) {
             Disc(gc, 30, 26, 13, wxColour(255, 102, 0));
             Disc(gc, 40, 16, 8, wxColour(255, 102, 0));
             Polygon(gc, {{47, 14}, {56, 17}, {47, 20}}, wxColour(255, 204, 0));
             Disc(gc, 42, 14, 2, kInk);
             Polygon(gc, {{18, 26}, {6, 20}, {10, 32}}, wxColour(204, 51, 0));
         }},
        {"rocket", "rise", wxColour(51, 51, 102), RisingChirp, [](wxGraphicsContext& gc) {
             Polygon(gc, {{32, 4}, {42, 20}, {42, 38}, {22, 38}, {22, 20}}, wxColour(230, 230, 230));
             Polygon(gc, {{22, 30}, {14, 42}, {22, 38}}, wxColour(255, 51, 51));
             Polygon(gc, {{42, 30}, {50, 42}, {42, 38}}, wxColour(255, 51, 51));
             Disc(gc, 32, 22, 4, wxColour(51, 153, 255));
         }},
        {"chord", "chord", wxColour(255, 255, 255), Chord, [](wxGraphicsContext& gc) {
             for (int i = 0; i < 5; ++i)
                 Line(gc, 6, 10 + 7 * i, 58, 10 + 7 * i, 1, kInk);
             for (int i = 0; i < 3; ++i)
                 Disc(gc, 32, 38 - 7 * i, 4, kInk);
             Line(gc, 36, 38, 36, 6, 2, kInk);
         }},
        {"frog", "frog", wxColour(204, 255, 153), Frog, [](wxGraphicsContext& gc) {
             Disc(gc, 32, 30, 16, wxColour(51, 153, 51));
             Disc(gc, 22, 16, 7, wxColour(51, 153, 51));
             Disc(gc, 42, 16, 7, wxColour(51, 153, 51));
             Disc(gc, 22, 16, 3, kInk);
             Disc(gc, 42, 16, 3, kInk);
             Line(gc, 22, 34, 42, 34, 2, kInk);
         }},
        {"clock", "clock", wxColour(255, 255, 204), ClockTicks, [](wxGraphicsContext& gc) {
             gc.SetBrush(wxBrush(kWhite));
             gc.SetPen(wxPen(kInk, 3));
             gc.DrawEllipse(14, 6, 36, 36);
             Line(gc, 32, 24, 32, 12, 3, kInk);
             Line(gc, 32, 24, 42, 28, 3, kInk);
         }},
        {"whistle", "fall", wxColour(255, 153, 204), FallingWhistle, [](wxGraphicsContext& gc) {
             Polygon(gc, {{28, 4}, {36, 4}, {36, 28}, {46, 28}, {32, 44}, {18, 28}, {28, 28}},
                     wxColour(204, 0, 102));
         }},
        {"siren", "siren", wxColour(255, 255, 255), Siren, [](wxGraphicsContext& gc) {
             Polygon(gc, {{20, 40}, {22, 16}, {42, 16}, {44, 40}}, wxColour(0, 102, 255));
             Disc(gc, 32, 16, 10, wxColour(0, 102, 255));
             Line(gc, 8, 10, 14, 16, 3, wxColour(255, 0, 0));
             Line(gc, 56, 10, 50, 16, 3, wxColour(255, 0, 0));
             gc.SetBrush(wxBrush(kInk));
             gc.DrawRectangle(14, 40, 36, 5);
         }},
        {"rain", "rain", wxColour(204, 204, 204), Raindrops, [](wxGraphicsContext& gc) {
             const double xs[] = {14, 30, 46, 22, 40};
             const double ys[] = {10, 6, 12, 28, 30};
             for (int i = 0; i < 5; ++i)
             {
                 Polygon(gc, {{xs[i], ys[i]}, {xs[i] + 4, ys[i] + 8}, {xs[i] - 4, ys[i] + 8}},
                         wxColour(0, 102, 204));
                 Disc(gc, xs[i], ys[i] + 9, 4, wxColour(0, 102, 204));
             }
         }},
        {"gong", "gong", wxColour(102, 51, 0), Gong, [](wxGraphicsContext& gc) {
             Disc(gc, 32, 24, 18, wxColour(255, 204, 51));
             Disc(gc, 32, 24, 7, wxColour(204, 153, 0));
             Line(gc, 8, 4, 56, 4, 3, kWhite);
         }},
        {"heart", "heart", wxColour(255, 230, 230), Heartbeat, [](wxGraphicsContext& gc) {
             Disc(gc, 24, 18, 10, wxColour(204, 0, 0));
             Disc(gc, 40, 18, 10, wxColour(204, 0, 0));
             Polygon(gc, {{15, 22}, {49, 22}, {32, 44}}, wxColour(204, 0, 0));
         }},
        {"laser", "zap", wxColour(0, 0, 0), Laser, [](wxGraphicsContext& gc) {
             Polygon(gc, {{36, 2}, {16, 26}, {30, 26}, {24, 46}, {48, 18}, {34, 18}}, wxColour(255, 255, 0));
         }},
        {"wave", "wave", wxColour(0, 153, 204), OceanWave, [](wxGraphicsContext& gc) {
             gc.SetPen(wxPen(kWhite, 4));
             for (int row = 0; row < 3; ++row)
             {
                 wxGraphicsPath path = gc.CreatePath();
                 path.MoveToPoint(4, 14 + 12 * row);
                 for (int k = 0; k < 4; ++k)
                     path.AddQuadCurveToPoint(10 + 14 * k, 6 + 12 * row, 18 + 14 * k, 14 + 12 * row);
                 gc.StrokePath(path);
             }
         }},
        {"horn", "horn", wxColour(255, 204, 0), Horn, [](wxGraphicsContext& gc) {
             Polygon(gc, {{8, 20}, {28, 20}, {52, 6}, {52, 42}, {28, 28}, {8, 28}}, kInk);
             Disc(gc, 10, 24, 5, wxColour(204, 51, 0));
         }},
        {"scale", "scale", wxColour(255, 255, 255), Xylophone, [](wxGraphicsContext& gc) {
             const wxColour bars[] = {wxColour(255, 51, 51), wxColour(255, 153, 0), wxColour(255, 204, 0),
                                      wxColour(51, 204, 51), wxColour(51, 102, 255)};
             for (int i = 0; i < 5; ++i)
             {
                 gc.SetPen(*wxTRANSPARENT_PEN);
                 gc.SetBrush(wxBrush(bars[i]));
                 gc.DrawRectangle(6 + 11 * i, 40 - 7 * i - 8, 9, 8 + 7 * i);
             }
         }},
        {"bubbles", "blub", wxColour(0, 102, 102), Bubbles, [](wxGraphicsContext& gc) {
             gc.SetBrush(*wxTRANSPARENT_BRUSH);
             gc.SetPen(wxPen(wxColour(153, 255, 255), 3));
             gc.DrawEllipse(10, 26, 16, 16);
             gc.DrawEllipse(30, 14, 12, 12);
             gc.DrawEllipse(40, 32, 10, 10);
             gc.DrawEllipse(22, 4, 8, 8);
         }},
        {"coin", "coin", wxColour(51, 102, 51), Coin, [](wxGraphicsContext& gc) {
             Disc(gc, 32, 24, 18, wxColour(255, 204, 0));
             Disc(gc, 32, 24, 13, wxColour(255, 153, 0));
             Label(gc, "$", 32, 12, 14, wxColour(255, 255, 102));
         }},
        {"phone", "ring", wxColour(255, 255, 255), PhoneTrill, [](wxGraphicsContext& gc) {
             gc.SetPen(*wxTRANSPARENT_PEN);
             gc.SetBrush(wxBrush(wxColour(153, 0, 153)));
             gc.DrawRoundedRectangle(20, 4, 24, 40, 5);
             gc.SetBrush(wxBrush(wxColour(204, 255, 255)));
             gc.DrawRectangle(24, 10, 16, 24);
             Line(gc, 8, 14, 14, 20, 2, kInk);
             Line(gc, 56, 14, 50, 20, 2, kInk);
         }},
        {"owl", "owl", wxColour(51, 0, 51), OwlHoots, [](wxGraphicsContext& gc) {
             Disc(gc, 32, 28, 16, wxColour(153, 102, 51));
             Disc(gc, 25, 22, 7, kWhite);
             Disc(gc, 39, 22, 7, kWhite);
             Disc(gc, 25, 22, 3, kInk);
             Disc(gc, 39, 22, 3, kInk);
             Polygon(gc, {{29, 30}, {35, 30}, {32, 36}}, wxColour(255, 153, 0));
             Polygon(gc, {{18, 14}, {20, 4}, {26, 12}}, wxColour(153, 102, 51));
             Polygon(gc, {{46, 14}, {44, 4}, {38, 12}}, wxColour(153, 102, 51));
         }},
    };
}

wxImage ElementPicture(const Element& element)
{
    const bool dark = element.background.Red() + element.background.Green() + element.background.Blue() < 300;
    return Paint(64, 64, false, element.background, [&](wxGraphicsContext& gc) {
        element.icon(gc);
        Label(gc, element.label, 32, 47, 9, dark ? kWhite : kInk);
    });
}

wxImage Background()
{
    return Paint(64, 64, false, wxColour(0, 102, 51), [](wxGraphicsContext& gc) {
        gc.SetPen(wxPen(wxColour(0, 153, 51), 1));
        for (int i = 0; i < 64; i += 8)
        {
            gc.StrokeLine(i, 0, 0, i);
            gc.StrokeLine(64, i, i, 64);
        }
    });
}

wxImage CardBack()
{
    return Paint(64, 64, true, wxColour(), [](wxGraphicsContext& gc) {
        gc.SetPen(wxPen(kWhite, 2));
        gc.SetBrush(wxBrush(wxColour(153, 51, 51)));
        gc.DrawRoundedRectangle(1, 1, 62, 62, 6);
        gc.SetPen(wxPen(wxColour(204, 102, 102), 1));
        for (int i = 8; i < 120; i += 8)
            gc.StrokeLine(std::max(4, i - 60), std::min(60, i - 4), std::min(60, i - 4), std::max(4, i - 60));
        Disc(gc, 32, 32, 10, wxColour(255, 204, 102));
        Disc(gc, 32, 32, 6, wxColour(153, 51, 51));
    });
}

// A turned card that is not taken yet: known only by its sound.
wxImage CardPressed(const wxString& word)
{
    return Paint(64, 64, true, wxColour(), [&](wxGraphicsContext& gc) {
        gc.SetPen(wxPen(wxColour(153, 51, 51), 2));
        gc.SetBrush(wxBrush(wxColour(255, 255, 230)));
        gc.DrawRoundedRectangle(1, 1, 62, 62, 6);
        Polygon(gc, {{16, 22}, {24, 22}, {34, 12}, {34, 44}, {24, 34}, {16, 34}}, kInk);
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        gc.SetPen(wxPen(kInk, 2));
        gc.DrawEllipse(32, 18, 10, 20);
        gc.DrawEllipse(30, 12, 18, 32);
        Label(gc, word, 32, 46, 8, kInk);
    });
}

const wxColour kPlayerColours[] = {wxColour(204, 0, 0), wxColour(0, 51, 204)};

wxImage PlayerPicture(int player, const wxString& state, const wxString& name, const wxString& word)
{
    const wxColour colour = kPlayerColours[player - 1];
    return Paint(120, 40, true, wxColour(), [&](wxGraphicsContext& gc) {
        const bool lit = state == "active" || state == "won";
        gc.SetPen(wxPen(lit ? wxColour(255, 255, 255) : wxColour(102, 102, 102), 2));
        gc.SetBrush(wxBrush(lit ? colour : wxColour(153, 153, 153)));
        gc.DrawRoundedRectangle(1, 1, 118, 38, 8);
        if (state == "won")
            Polygon(gc, {{8, 30}, {8, 12}, {14, 20}, {20, 8}, {26, 20}, {32, 12}, {32, 30}}, wxColour(255, 204, 0));
        else if (state == "active")
            Polygon(gc, {{10, 10}, {30, 20}, {10, 30}}, kWhite);
        else if (state == "lost")
        {
            Line(gc, 10, 12, 28, 28, 4, wxColour(51, 51, 51));
            Line(gc, 28, 12, 10, 28, 4, wxColour(51, 51, 51));
        }
        else
            Disc(gc, 20, 20, 7, wxColour(204, 204, 204));
        const wxColour ink = lit ? kWhite : wxColour(51, 51, 51);
        Label(gc, name, 76, 4, 10, ink);
        Label(gc, word, 76, 21, 8, ink);
    });
}

wxImage Flag(int player)
{
    const wxColour colour = kPlayerColours[player - 1];
    return Paint(20, 22, true, wxColour(), [&](wxGraphicsContext& gc) {
        Line(gc, 3, 1, 3, 21, 2, kInk);
        Polygon(gc, {{4, 2}, {19, 7}, {4, 12}}, colour);
        Label(gc, wxString::Format("%d", player), 9, 2, 6, kWhite);
    });
}

std::string Gif(const wxImage& image)
{
    return PackageWriter::EncodeGif(image);
}

void AddPlayers(PackageWriter& package, const std::string& prefix, const wxString& name,
                const wxString (&words)[4])
{
    const char* const states[] = {"active", "inactive", "won", "lost"};
    for (int player = 1; player <= 2; ++player)
        for (int s = 0; s < 4; ++s)
            package.Add(prefix + wxString::Format("png/field_player%d_%s.gif", player, states[s]).ToStdString(),
                        Gif(PlayerPicture(player, states[s], wxString::Format("%s %d", name, player), words[s])));
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: make_package OUTPUT_DIR\n");
        return 2;
    }
    wxInitializer initializer;
    if (!initializer.IsOk())
        return 1;
    wxImage::AddHandler(new wxGIFHandler);

    PackageWriter package;
    package.Add("definitions.txt",
                "// Board of the default game: 6 columns, 4 rows, cells of 72 x 72 pixels.\n"
                "1000=6\n1001=4\n1002=72\n1003=72\n1005=Tavrino - a memory game for the ears\n");
    package.Add("ger/definitions.txt", "// Deutscher Titel\n1005=Tavrino - Das Memory f\xc3\xbcr die Ohren\n");

    package.Add("png/background.gif", Gif(Background()));
    package.Add("png/field_unpressed.gif", Gif(CardBack()));
    package.Add("png/field_pressed.gif", Gif(CardPressed("listen")));
    package.Add("ger/png/field_pressed.gif", Gif(CardPressed(wxString::FromUTF8("h\xc3\xb6r zu"))));
    const wxString english[4] = {"your turn", "waits", "wins!", "loses"};
    const wxString german[4] = {"ist dran", "wartet", wxString::FromUTF8("gewinnt!"), "verliert"};
    AddPlayers(package, "", "Player", english);
    AddPlayers(package, "ger/", "Spieler", german);
    for (int player = 1; player <= 2; ++player)
        package.Add(wxString::Format("png/field_player%d_flag.gif", player).ToStdString(), Gif(Flag(player)));

    for (const Element& element : Elements())
    {
        const std::string stem = std::string("fields/") + element.name;
        package.Add(stem + ".gif", Gif(ElementPicture(element)));
        package.Add(stem + ".wav", PackageWriter::EncodeWav(element.sound(), kRate));
    }
    package.Add("wav/winner.wav", PackageWriter::EncodeWav(Fanfare(), kRate));

    for (const auto& [name, bytes] : package.GetFiles())
    {
        if (bytes.empty())
        {
            fprintf(stderr, "make_package: %s came out empty\n", name.c_str());
            return 1;
        }
    }
    const wxString root = wxString::FromUTF8(argv[1]);
    if (!package.WriteTree(root) || !package.WriteArchive(root))
    {
        fprintf(stderr, "make_package: cannot write the package under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
