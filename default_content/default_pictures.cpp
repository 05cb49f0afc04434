/*
 * Turns drawing commands into card, board, player and flag images. Each picture function hands
 * Paint a lambda, which draws through a graphics context on a fresh canvas; MaskTransparent then
 * swaps any alpha channel for a mask colour. Sized pictures first scale the context, so
 * coordinates stay in fixed units: 64 x 64 for cards, 120 x 40 for player panels, 20 x 22 for
 * flags. The Elements table feeds both the list of names and the lookup by name. Pen, brush and
 * font are state of the context that the small shape helpers change, so the order of drawing calls
 * matters.
 */
#include "default_content/default_pictures.h"

#include <wx/brush.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace
{
const unsigned char* const kMask = kMaskColour;

// Gives Paint its starting canvas. With `transparent` set, `fill` is ignored, which is why callers
// then pass an empty wxColour; without it the image gets no alpha channel, and MaskTransparent
// later leaves it as it is.
wxImage Blank(int width, int height, bool transparent, const wxColour& fill = *wxWHITE)
{
    wxImage image(width, height);
    if (transparent)
    {
        image.SetRGB(wxRect(0, 0, width, height), kMask[0], kMask[1], kMask[2]);
        image.InitAlpha();
        // InitAlpha starts with opaque pixels, so the alpha is cleared by hand. Without this the
        // undrawn corners around a rounded card would count as drawn and never become the mask
        // colour.
        memset(image.GetAlpha(), 0, size_t(width) * height);
    }
    else
        image.SetRGB(wxRect(0, 0, width, height), fill.Red(), fill.Green(), fill.Blue());
    return image;
}
}

// Drawn with alpha, then every pixel that is mostly transparent becomes the mask colour.
wxImage MaskTransparent(wxImage image)
{
    // An opaque picture comes back unchanged and gets no mask colour.
    if (!image.HasAlpha())
        return image;
    const size_t n = size_t(image.GetWidth()) * image.GetHeight();
    unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.GetAlpha();
    // The cut is at half: alpha 127 becomes the mask colour, 128 keeps its own colour and ends up
    // fully opaque. A drawn pixel that happens to have exactly the mask colour is see-through as
    // well, so pictures must not use that colour.
    for (size_t i = 0; i < n; ++i)
        if (alpha[i] < 128)
            memcpy(rgb + 3 * i, kMask, 3);
    // Dropping the alpha has to wait until the loop is done, as `alpha` points into the buffer
    // that is released here. From then on the mask colour alone marks what is see-through.
    image.ClearAlpha();
    image.SetMaskColour(kMask[0], kMask[1], kMask[2]);
    return image;
}

namespace
{

using Painter = std::function<void(wxGraphicsContext&)>;

// The painter runs before Paint returns, so the lambdas passed in may capture their caller's
// parameters by reference. Width and height are in pixels; scaling from drawing units is left to
// the painter.
wxImage Paint(int width, int height, bool transparent, const wxColour& fill, const Painter& painter)
{
    wxImage image = Blank(width, height, transparent, fill);
    {
        // The context copies its drawing back into the image when it is destroyed. The inner block
        // forces that before MaskTransparent reads the pixels; without it the image could still be
        // blank there.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        painter(*gc);
    }
    return MaskTransparent(image);
}

// Centres the text across `centreX`, but `y` is its top edge, not its middle. The size is in
// points before the context's scale, so text grows with the rest of the picture.
void Label(wxGraphicsContext& gc, const wxString& text, double centreX, double y, double size,
           const wxColour& colour)
{
    gc.SetFont(wxFont(wxFontInfo(size).Family(wxFONTFAMILY_SWISS).Bold().FaceName("DejaVu Sans")), colour);
    double w, h;
    gc.GetTextExtent(text, &w, &h);
    gc.DrawText(text, centreX - w / 2, y);
}

// Leaves a transparent pen and its own brush set on the context. Code that outlines a shape after
// a Disc or a Polygon must set its pen again.
void Disc(wxGraphicsContext& gc, double x, double y, double r, const wxColour& fill)
{
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(fill));
    gc.DrawEllipse(x - r, y - r, 2 * r, 2 * r);
}

// Joins the points in the order given and closes the outline back to the first, so the list need
// not repeat it. The first point must be a move, since a path has no current point to draw a line
// from.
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
    // The width is cut to a whole number, so 1.5 draws as 1. The brush stays as it was, while the
    // pen remains set for whatever is drawn next.
    gc.SetPen(wxPen(colour, int(width)));
    gc.StrokeLine(x0, y0, x1, y1);
}

// One row of the element table. The icon draws in card units of 64 across and knows nothing of the
// final pixel size; IconPicture sets up the transform before calling it.
struct Element
{
    const char* name;
    wxColour background;
    Painter icon;
};

const wxColour kInk(30, 30, 40);
const wxColour kWhite(255, 255, 255);

// The order of the rows is the order DefaultElementNames returns. DefaultElementSound looks its
// sounds up by the same names, so a row added or renamed here needs the matching entry there, or
// the element has a picture and an empty sound. The table is built anew on each call.
std::vector<Element> Elements()
{
    return {
        {"bell", wxColour(255, 204, 102), [](wxGraphicsContext& gc) {
             Polygon(gc, {{32, 6}, {44, 14}, {48, 38}, {16, 38}, {20, 14}}, wxColour(204, 153, 0));
             Disc(gc, 32, 41, 5, kInk);
         }},
        {"drum", wxColour(204, 102, 51), [](wxGraphicsContext& gc) {
             gc.SetBrush(wxBrush(wxColour(255, 255, 204)));
             gc.SetPen(wxPen(kInk, 2));
             gc.DrawRectangle(16, 18, 32, 22);
             // The drum's skin spans y 12 to 24, so its middle lies on the body's top edge at 18.
             // Drawn after the body, it hides that edge and gives the drum a rounded top.
             gc.DrawEllipse(16, 12, 32, 12);
             Line(gc, 10, 4, 26, 16, 3, kInk);
             Line(gc, 54, 4, 38, 16, 3, kInk);
         }},
        {"bird", wxColour(153, 204, 255), [](wxGraphicsContext& gc) {
             Disc(gc, 30, 26, 13, wxColour(255, 102, 0));
             Disc(gc, 40, 16, 8, wxColour(255, 102, 0));
             Polygon(gc, {{47, 14}, {56, 17}, {47, 20}}, wxColour(255, 204, 0));
             Disc(gc, 42, 14, 2, kInk);
             Polygon(gc, {{18, 26}, {6, 20}, {10, 32}}, wxColour(204, 51, 0));
         }},
        {"rocket", wxColour(51, 51, 102), [](wxGraphicsContext& gc) {
             Polygon(gc, {{32, 4}, {42, 20}, {42, 38}, {22, 38}, {22, 20}}, wxColour(230, 230, 230));
             Polygon(gc, {{22, 30}, {14, 42}, {22, 38}}, wxColour(255, 51, 51));
             Polygon(gc, {{42, 30}, {50, 42}, {42, 38}}, wxColour(255, 51, 51));
             Disc(gc, 32, 22, 4, wxColour(51, 153, 255));
         }},
        {"chord", wxColour(255, 255, 255), [](wxGraphicsContext& gc) {
             // An organ's keyboard, the three keys of the chord lit.
             gc.SetPen(wxPen(kInk, 1));
             // Seven white keys, 7.7 units apart, run from x = 5 to 58.9. Lighting keys 0, 2 and
             // 4, every other one, gives the shape of a major triad, as the sound of this element
             // plays.
             for (int key = 0; key < 7; ++key)
             {
                 const bool lit = key == 0 || key == 2 || key == 4;
                 gc.SetBrush(wxBrush(lit ? wxColour(255, 153, 0) : kWhite));
                 gc.DrawRectangle(5 + 7.7 * key, 8, 7.7, 38);
             }
             gc.SetPen(*wxTRANSPARENT_PEN);
             gc.SetBrush(wxBrush(kInk));
             // Each black key straddles the border between two white ones: for key 0 it covers 10
             // to 15 around the border at 12.7. Skipping 2 leaves the gap that groups the black
             // keys in two and three. They come after the white keys so as to lie on top.
             for (int key : {0, 1, 3, 4, 5})
                 gc.DrawRectangle(10 + 7.7 * key, 8, 5, 22);
             Line(gc, 4, 8, 60, 8, 3, kInk);
         }},
        {"frog", wxColour(204, 255, 153), [](wxGraphicsContext& gc) {
             Disc(gc, 32, 30, 16, wxColour(51, 153, 51));
             Disc(gc, 22, 16, 7, wxColour(51, 153, 51));
             Disc(gc, 42, 16, 7, wxColour(51, 153, 51));
             Disc(gc, 22, 16, 3, kInk);
             Disc(gc, 42, 16, 3, kInk);
             Line(gc, 22, 34, 42, 34, 2, kInk);
         }},
        {"clock", wxColour(255, 255, 204), [](wxGraphicsContext& gc) {
             gc.SetBrush(wxBrush(kWhite));
             gc.SetPen(wxPen(kInk, 3));
             // The box of 36 units from (14, 6) puts the dial's centre at (32, 24), where both
             // hands start; moving one means moving the other.
             gc.DrawEllipse(14, 6, 36, 36);
             Line(gc, 32, 24, 32, 12, 3, kInk);
             Line(gc, 32, 24, 42, 28, 3, kInk);
         }},
        {"whistle", wxColour(255, 153, 204), [](wxGraphicsContext& gc) {
             // A whistle, and its note sliding down.
             const wxColour metal(120, 120, 140);
             Disc(gc, 22, 32, 13, metal);
             Polygon(gc, {{22, 19}, {58, 19}, {58, 30}, {30, 30}}, metal);
             Disc(gc, 22, 32, 6, wxColour(200, 200, 215));
             gc.SetPen(*wxTRANSPARENT_PEN);
             gc.SetBrush(wxBrush(kInk));
             gc.DrawRectangle(34, 15, 6, 5);
             gc.SetBrush(*wxTRANSPARENT_BRUSH);
             gc.SetPen(wxPen(wxColour(204, 0, 102), 3));
             wxGraphicsPath slide = gc.CreatePath();
             slide.MoveToPoint(40, 4);
             slide.AddCurveToPoint(46, 2, 50, 8, 54, 6);
             slide.AddCurveToPoint(58, 4, 60, 10, 62, 12);
             gc.StrokePath(slide);
         }},
        {"siren", wxColour(255, 255, 255), [](wxGraphicsContext& gc) {
             Polygon(gc, {{20, 40}, {22, 16}, {42, 16}, {44, 40}}, wxColour(0, 102, 255));
             Disc(gc, 32, 16, 10, wxColour(0, 102, 255));
             Line(gc, 8, 10, 14, 16, 3, wxColour(255, 0, 0));
             Line(gc, 56, 10, 50, 16, 3, wxColour(255, 0, 0));
             gc.SetBrush(wxBrush(kInk));
             gc.DrawRectangle(14, 40, 36, 5);
         }},
        {"rain", wxColour(204, 204, 204), [](wxGraphicsContext& gc) {
             const double xs[] = {14, 30, 46, 22, 40};
             const double ys[] = {10, 6, 12, 28, 30};
             // A drop is a triangle with a disc over its base. The first has its tip at (14, 10)
             // and its base at y = 18 from x = 10 to 18; the disc of radius 4 at (14, 19) is just
             // as wide and rounds off the bottom.
             for (int i = 0; i < 5; ++i)
             {
                 Polygon(gc, {{xs[i], ys[i]}, {xs[i] + 4, ys[i] + 8}, {xs[i] - 4, ys[i] + 8}},
                         wxColour(0, 102, 204));
                 Disc(gc, xs[i], ys[i] + 9, 4, wxColour(0, 102, 204));
             }
         }},
        {"gong", wxColour(102, 51, 0), [](wxGraphicsContext& gc) {
             // A gong in its frame, and the beater.
             const wxColour wood(255, 230, 180);
             Line(gc, 8, 4, 8, 50, 4, wood);
             Line(gc, 56, 4, 56, 50, 4, wood);
             Line(gc, 4, 6, 60, 6, 4, wood);
             Line(gc, 24, 6, 26, 12, 1.5, kWhite);
             Line(gc, 40, 6, 38, 12, 1.5, kWhite);
             // The three discs share a centre and go from largest to smallest, since a later one
             // covers what lies beneath it.
             Disc(gc, 32, 28, 17, wxColour(230, 160, 40));
             Disc(gc, 32, 28, 12, wxColour(200, 120, 20));
             Disc(gc, 32, 28, 5, wxColour(255, 200, 80));
             Line(gc, 44, 48, 58, 34, 3, wood);
             Disc(gc, 44, 48, 4, wxColour(204, 0, 0));
         }},
        {"heart", wxColour(255, 230, 230), [](wxGraphicsContext& gc) {
             Disc(gc, 24, 18, 10, wxColour(204, 0, 0));
             Disc(gc, 40, 18, 10, wxColour(204, 0, 0));
             Polygon(gc, {{15, 22}, {49, 22}, {32, 44}}, wxColour(204, 0, 0));
         }},
        {"laser", wxColour(0, 0, 0), [](wxGraphicsContext& gc) {
             // A ray gun and its beam.
             Polygon(gc, {{4, 22}, {30, 18}, {30, 30}, {4, 28}}, wxColour(180, 180, 200));
             Polygon(gc, {{8, 28}, {16, 28}, {12, 42}, {4, 42}}, wxColour(180, 180, 200));
             Disc(gc, 20, 24, 3, wxColour(51, 204, 255));
             Line(gc, 30, 24, 60, 12, 3, wxColour(255, 51, 51));
             Disc(gc, 60, 12, 4, wxColour(255, 255, 102));
         }},
        {"wave", wxColour(0, 153, 204), [](wxGraphicsContext& gc) {
             gc.SetPen(wxPen(kWhite, 4));
             for (int row = 0; row < 3; ++row)
             {
                 wxGraphicsPath path = gc.CreatePath();
                 path.MoveToPoint(4, 14 + 12 * row);
                 // Each step adds one hump 14 units wide, ending at x = 18, 32, 46 and 60. The
                 // control point is 8 units above the ends, which lifts the curve by half of that,
                 // 4 units. Rows are 12 units apart.
                 for (int k = 0; k < 4; ++k)
                     path.AddQuadCurveToPoint(10 + 14 * k, 6 + 12 * row, 18 + 14 * k, 14 + 12 * row);
                 gc.StrokePath(path);
             }
         }},
        {"horn", wxColour(255, 204, 0), [](wxGraphicsContext& gc) {
             Polygon(gc, {{8, 20}, {28, 20}, {52, 6}, {52, 42}, {28, 28}, {8, 28}}, kInk);
             Disc(gc, 10, 24, 5, wxColour(204, 51, 0));
         }},
        {"scale", wxColour(255, 255, 255), [](wxGraphicsContext& gc) {
             // A xylophone: bars shorter to the right, on two rails, and a beater.
             const wxColour bars[] = {wxColour(255, 51, 51), wxColour(255, 153, 0), wxColour(255, 204, 0),
                                      wxColour(51, 204, 51), wxColour(51, 102, 255), wxColour(153, 51, 204)};
             Line(gc, 4, 16, 60, 20, 2, kInk);
             Line(gc, 4, 38, 60, 32, 2, kInk);
             gc.SetPen(*wxTRANSPARENT_PEN);
             // Bars shrink by 3.5 units each, from 34 down to 16.5, and stay centred on y = 27.
             // The rails, drawn earlier, converge to the right so that they still pass under the
             // shortest bar, which spans 18.75 to 35.25.
             for (int i = 0; i < 6; ++i)
             {
                 gc.SetBrush(wxBrush(bars[i]));
                 const double height = 34 - 3.5 * i;
                 gc.DrawRoundedRectangle(5 + 9.5 * i, 27 - height / 2, 7.5, height, 2);
             }
             Line(gc, 40, 4, 56, 46, 2, wxColour(120, 80, 40));
             Disc(gc, 40, 4, 4, kInk);
         }},
        {"bubbles", wxColour(0, 102, 102), [](wxGraphicsContext& gc) {
             gc.SetBrush(*wxTRANSPARENT_BRUSH);
             gc.SetPen(wxPen(wxColour(153, 255, 255), 3));
             gc.DrawEllipse(10, 26, 16, 16);
             gc.DrawEllipse(30, 14, 12, 12);
             gc.DrawEllipse(40, 32, 10, 10);
             gc.DrawEllipse(22, 4, 8, 8);
         }},
        {"coin", wxColour(51, 102, 51), [](wxGraphicsContext& gc) {
             Disc(gc, 32, 24, 18, wxColour(255, 204, 0));
             Disc(gc, 32, 24, 13, wxColour(255, 153, 0));
             Label(gc, "$", 32, 12, 14, wxColour(255, 255, 102));
         }},
        {"phone", wxColour(255, 255, 255), [](wxGraphicsContext& gc) {
             gc.SetPen(*wxTRANSPARENT_PEN);
             gc.SetBrush(wxBrush(wxColour(153, 0, 153)));
             gc.DrawRoundedRectangle(20, 4, 24, 40, 5);
             gc.SetBrush(wxBrush(wxColour(204, 255, 255)));
             gc.DrawRectangle(24, 10, 16, 24);
             Line(gc, 8, 14, 14, 20, 2, kInk);
             Line(gc, 56, 14, 50, 20, 2, kInk);
         }},
        {"owl", wxColour(51, 0, 51), [](wxGraphicsContext& gc) {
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

// The element's icon alone, no word: made a little smaller and lifted, so that the
// finder's flag in the bottom-right corner of a taken card covers none of it.
wxImage IconPicture(const Element& element, const wxSize& size)
{
    return Paint(size.x, size.y, false, element.background, [&](wxGraphicsContext& gc) {
        // The transform set last acts on a point first: the icon shrinks to 0.8, moves by (6, 1),
        // then grows to the card's size. At 112 pixels the point (64, 50) goes to (57.2, 41) and
        // then to about (100, 72). Swapping the last two calls would shrink the offset too.
        gc.Scale(size.x / 64.0, size.y / 64.0);
        gc.Translate(6, 1);
        gc.Scale(0.8, 0.8);
        element.icon(gc);
    });
}

// Indexed with `player - 1` by PlayerPicture and FlagPicture, so players count from 1 and the
// valid numbers are 1 and 2. A further player needs a colour here first.
const wxColour kPlayerColours[] = {wxColour(204, 0, 0), wxColour(0, 51, 204)};
}

std::vector<std::string> DefaultElementNames()
{
    std::vector<std::string> names;
    for (const Element& element : Elements())
        names.push_back(element.name);
    return names;
}

wxImage DefaultElementPicture(const std::string& name, const wxSize& size)
{
    // An exact, case-sensitive match.
    for (const Element& element : Elements())
        if (name == element.name)
            return IconPicture(element, size);
    return wxImage();
}


// A mid green with lighter stripes: black score digits on it have a contrast of 5.9:1
// or more everywhere.
wxImage BoardBackground()
{
    return Paint(64, 64, false, wxColour(51, 153, 102), [](wxGraphicsContext& gc) {
        gc.SetPen(wxPen(wxColour(102, 204, 102), 1));
        // The first line of each pair crosses the upper left half along x + y = i, the second the
        // lower right half along x + y = 64 + i. A stripe leaving the right edge at height i
        // enters the left edge at the same height, so copies laid side by side join without a
        // break.
        for (int i = 0; i < 64; i += 8)
        {
            gc.StrokeLine(i, 0, 0, i);
            gc.StrokeLine(64, i, i, 64);
        }
    });
}

wxImage CardBackPicture(const wxSize& size)
{
    return Paint(size.x, size.y, true, wxColour(), [&](wxGraphicsContext& gc) {
        gc.Scale(size.x / 64.0, size.y / 64.0);
        gc.SetPen(wxPen(kWhite, 2));
        gc.SetBrush(wxBrush(wxColour(153, 51, 51)));
        // The one-unit inset leaves room for half of the two-unit outline; at 0 the border would
        // be cut off at the image's edge.
        gc.DrawRoundedRectangle(1, 1, 62, 62, 6);
        gc.SetPen(wxPen(wxColour(204, 102, 102), 1));
        // Draws the diagonals x + y = i, clamped to the square from 4 to 60 so that they stay
        // inside the border. For i = 16 the line runs from (4, 12) to (12, 4), for i = 64 from
        // corner to corner, and for i = 112 from (52, 60) to (60, 52).
        for (int i = 8; i < 120; i += 8)
            gc.StrokeLine(std::max(4, i - 60), std::min(60, i - 4), std::min(60, i - 4), std::max(4, i - 60));
        // The smaller disc repeats the card's own colour, which leaves a ring 4 units wide.
        Disc(gc, 32, 32, 10, wxColour(255, 204, 102));
        Disc(gc, 32, 32, 6, wxColour(153, 51, 51));
    });
}

// A turned card that is not taken yet: known only by its sound, so it shows a
// loudspeaker and the sound coming out of it.
wxImage TurnedCardPicture(const wxSize& size)
{
    return Paint(size.x, size.y, true, wxColour(), [&](wxGraphicsContext& gc) {
        gc.Scale(size.x / 64.0, size.y / 64.0);
        gc.SetPen(wxPen(wxColour(153, 51, 51), 2));
        gc.SetBrush(wxBrush(wxColour(255, 255, 230)));
        gc.DrawRoundedRectangle(1, 1, 62, 62, 6);
        Polygon(gc, {{12, 26}, {21, 26}, {32, 15}, {32, 49}, {21, 38}, {12, 38}}, kInk);
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        gc.SetPen(wxPen(wxColour(204, 51, 0), 3));
        for (int ring = 0; ring < 3; ++ring)
        {
            wxGraphicsPath arc = gc.CreatePath();
            // Radii are 8, 15 and 22 about the card's centre. Angle 0 points right and the arc
            // runs clockwise from -0.8 to 0.8 radians, about 46 degrees to each side; the other
            // direction would go the long way round, through the loudspeaker.
            arc.AddArc(32, 32, 8 + 7 * ring, -0.8, 0.8, true);
            gc.StrokePath(arc);
        }
    });
}


// A player's panel, read without words: the player's colour and flag, and a sign for the
// state. Lit in the player's colour while it is the player's turn or the player won.
wxImage PlayerPicture(int player, const wxString& state, double scale)
{
    const wxColour colour = kPlayerColours[player - 1];
    // Rounds to the nearest pixel rather than cutting off; scale 1.5 gives 180 x 60.
    return Paint(int(std::lround(120 * scale)), int(std::lround(40 * scale)), true, wxColour(), [&](wxGraphicsContext& gc) {
        gc.Scale(scale, scale);
        const bool lit = state == "active" || state == "won";
        gc.SetPen(wxPen(lit ? wxColour(255, 255, 255) : wxColour(102, 102, 102), 2));
        gc.SetBrush(wxBrush(lit ? colour : wxColour(153, 153, 153)));
        gc.DrawRoundedRectangle(1, 1, 118, 38, 8);
        // The player's flag, as on the pairs the player takes.
        Line(gc, 86, 6, 86, 34, 3, kInk);
        // Flag and digit swap colours with the panel: a lit panel already has the player's colour,
        // so its flag is white with a coloured digit, and a grey panel has a coloured flag with a
        // white digit.
        Polygon(gc, {{88, 7}, {112, 14}, {88, 21}}, lit ? kWhite : colour);
        Label(gc, wxString::Format("%d", player), 96, 7, 8, lit ? colour : kWhite);
        // Signs are chosen by exact text. Whatever is not "active", "inactive" or "won" falls
        // through to the sad face, so a misspelt state shows as a loss.
        if (state == "active")
        {
            // A bold arrow down to the board: "you play now".
            Polygon(gc, {{26, 4}, {44, 4}, {44, 18}, {56, 18}, {35, 37}, {14, 18}, {26, 18}}, kWhite);
        }
        else if (state == "inactive")
        {
            // An hourglass: "wait".
            const wxColour sand(230, 230, 230);
            Polygon(gc, {{22, 7}, {48, 7}, {35, 20}}, sand);
            Polygon(gc, {{35, 20}, {48, 33}, {22, 33}}, sand);
            Line(gc, 20, 6, 50, 6, 3, wxColour(80, 80, 80));
            Line(gc, 20, 34, 50, 34, 3, wxColour(80, 80, 80));
        }
        else if (state == "won")
        {
            // A crown.
            Polygon(gc, {{12, 32}, {12, 10}, {24, 22}, {36, 6}, {48, 22}, {60, 10}, {60, 32}},
                    wxColour(255, 204, 0));
            Disc(gc, 36, 26, 3, wxColour(204, 0, 0));
        }
        else
        {
            // A sad face.
            Disc(gc, 36, 20, 15, wxColour(204, 204, 204));
            Disc(gc, 30, 16, 2.5, kInk);
            Disc(gc, 42, 16, 2.5, kInk);
            gc.SetBrush(*wxTRANSPARENT_BRUSH);
            gc.SetPen(wxPen(kInk, 2));
            wxGraphicsPath mouth = gc.CreatePath();
            // The circle's centre lies below the mouth and the arc passes over its top: the middle
            // is at y = 26 and the ends at about 28.6, under the two eyes. Ends lower than the
            // middle make the frown.
            mouth.AddArc(36, 34, 8, -2.4, -0.74, true);
            gc.StrokePath(mouth);
        }
    });
}

wxImage FlagPicture(int player, double scale)
{
    const wxColour colour = kPlayerColours[player - 1];
    // The size must stay in step with the coordinates below, which reach x = 19 and y = 21 before
    // scaling.
    return Paint(int(std::lround(20 * scale)), int(std::lround(22 * scale)), true, wxColour(), [&](wxGraphicsContext& gc) {
        gc.Scale(scale, scale);
        Line(gc, 3, 1, 3, 21, 2, kInk);
        Polygon(gc, {{4, 2}, {19, 7}, {4, 12}}, colour);
        Label(gc, wxString::Format("%d", player), 9, 2, 6, kWhite);
    });
}

// The colour's brightness is a weighted sum with weights adding up to 1000, so the threshold of
// 128000 is mid-scale, 128. For (255, 204, 0) the sum is 195993, which counts as light and gets
// dark words.
wxImage LetteredCard(const wxString& text, const wxColour& colour, const wxSize& size)
{
    // Dark words on a light card and light words on a dark one.
    const bool light = colour.Red() * 299 + colour.Green() * 587 + colour.Blue() * 114 > 128000;
    return Paint(size.x, size.y, true, wxColour(), [&](wxGraphicsContext& gc) {
        // `size` is still the card's size here. Further down a point size of the same name hides
        // it, so the scaling has to stay above that declaration.
        gc.Scale(size.x / 64.0, size.y / 64.0);
        gc.SetPen(wxPen(light ? kInk : kWhite, 2));
        gc.SetBrush(wxBrush(colour));
        gc.DrawRoundedRectangle(1, 1, 62, 62, 6);
        // As large as fits in the card above the finder's flag: at most 14 points.
        double size = 14, w = 0, h = 0;
        // Tries 14, 13.5 and so on down to 5.5. If none fits, the loop ends with the size at 5
        // while `w` holds the width at 5.5, so the shortening below measures slightly wide of what
        // is drawn. An empty text fits at once.
        for (; size > 5; size -= 0.5)
        {
            // Must be the same font that Label sets, or the measured width would not be the drawn
            // one. The colour plays no part in measuring.
            gc.SetFont(wxFont(wxFontInfo(size).Family(wxFONTFAMILY_SWISS).Bold().FaceName("DejaVu Sans")), kInk);
            gc.GetTextExtent(text, &w, &h);
            if (w <= 54)
                break;
        }
        // Still too long: the middle gives way, as phones' names differ at their ends
        // ("Recording_20250115_1730", "..._1731"), so that two cards never look alike.
        wxString shown = text;
        // `keep` counts the characters left of the original, the odd one going to the front:
        // "abcdefgh" with 5 kept becomes "abc…gh". The loop is skipped when the text already fits,
        // and cuts no further than three kept characters, "ab…h".
        for (size_t keep = text.length(); w > 54 && keep > 2; --keep)
        {
            shown = text.Left((keep + 1) / 2) + wxString::FromUTF8("\u2026") + text.Right(keep / 2);
            gc.GetTextExtent(shown, &w, &h);
        }
        // A last resort for text that is too wide even when shortened: it is cut at x = 4 and 60,
        // inside the card's outline.
        gc.Clip(4, 0, 56, 64);
        // Centres the text on y = 22 rather than on the card's middle, using the height from the
        // last measurement; Label sets the font again with the final size and colour.
        Label(gc, shown, 32, 22 - h / 2, size, light ? kInk : kWhite);
    });
}
