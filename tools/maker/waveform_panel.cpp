/*
 * Draws a recording's outline with the stretch chosen for its card, and lets mouse and keys change
 * that stretch. Show sets the outline and stretch without reporting back; dragging edits the two
 * ends directly and only repaints. Letting the button go, like an arrow key, goes through Choose,
 * which enforces the bounds and calls the listener. An empty outline turns drawing and input off.
 */
#include "tools/maker/waveform_panel.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "authoring/package_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// How near an edge of the stretch, in pixels, the mouse takes that edge.
const int kEdge = 5;
}

WaveformPanel::WaveformPanel(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(480, 90), wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE)
{
    // wxAutoBufferedPaintDC needs this style, as OnPaint draws the background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &WaveformPanel::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &WaveformPanel::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &WaveformPanel::OnMouse, this);
    Bind(wxEVT_MOTION, &WaveformPanel::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &WaveformPanel::OnKey, this);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
}

void WaveformPanel::Show(const std::vector<float>& outline, double seconds, double from, double to)
{
    // Drawn to its own loudest peak: a quiet recording shows its shape too.
    const float loudest = outline.empty() ? 0.0f : *std::max_element(outline.begin(), outline.end());
    // Peaks 0.1 and 0.2 become 0.5 and 1. An outline of zeros is left as it is, which avoids
    // dividing by zero.
    m_outline = outline;
    if (loudest > 0)
        for (float& peak : m_outline)
            peak /= loudest;
    m_seconds = seconds;
    m_from = from;
    m_to = to;
    Refresh();
}

void WaveformPanel::Clear()
{
    Show({}, 0, 0, 0);
}

double WaveformPanel::SecondsAt(int x) const
{
    const int width = std::max(1, GetClientSize().x);
    return std::clamp(double(x) / width * m_seconds, 0.0, m_seconds);
}

int WaveformPanel::XOf(double seconds) const
{
    return m_seconds > 0 ? int(std::lround(seconds / m_seconds * GetClientSize().x)) : 0;
}

// A length of zero or less keeps the present one. The start gives way to the length: in a 10 s
// recording, a 3 s stretch asked to start at 9 runs from 7 to 10.
void WaveformPanel::Choose(double start, double length)
{
    if (length <= 0)
        length = m_to - m_from;
    // The recording's length is applied last, so one shorter than the shortest part is taken
    // whole.
    length = std::min(std::clamp(length, kShortestPart, kLongestPart), m_seconds);
    m_from = std::clamp(start, 0.0, std::max(0.0, m_seconds - length));
    m_to = m_from + length;
    Refresh();
    if (m_chosen)
        m_chosen(m_from, m_to - m_from);
}

void WaveformPanel::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    if (m_outline.empty())
        return;
    // The stretch taken, under the outline.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(255, 214, 120)));
    dc.DrawRectangle(XOf(m_from), 0, std::max(2, XOf(m_to) - XOf(m_from)), size.y);
    // Its two edges, to be dragged.
    dc.SetBrush(wxBrush(wxColour(200, 120, 0)));
    dc.DrawRectangle(XOf(m_from), 0, 3, size.y);
    dc.DrawRectangle(XOf(m_to) - 3, 0, 3, size.y);
    dc.SetPen(wxPen(wxColour(40, 70, 140)));
    const int middle = size.y / 2;
    for (int x = 0; x < size.x; ++x)
    {
        // Each column samples one peak: with 1000 peaks over 500 pixels, column 250 shows peak
        // 500. Half a height of at least 1 keeps silence visible as a line.
        const float peak = m_outline[std::min(m_outline.size() - 1, size_t(x) * m_outline.size() / size_t(size.x))];
        const int half = std::max(1, int(peak * (size.y / 2 - 2)));
        dc.DrawLine(x, middle - half, x, middle + half + 1);
    }
    if (HasFocus())
    {
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(1, 1, size.x - 2, size.y - 2);
    }
}

void WaveformPanel::OnMouse(wxMouseEvent& event)
{
    if (m_outline.empty())
        return;
    const double at = SecondsAt(event.GetX());
    const double length = m_to - m_from;
    if (event.LeftDown())
    {
        SetFocus();
        CaptureMouse();
        m_downX = event.GetX();
        m_dragged = false;
        // An edge, a few pixels either side of it, is taken to change the length.
        const int x = event.GetX();
        // The midpoint settles which edge is meant when both are near: with edges at 100 and 106,
        // a press at 102 takes the start, one at 104 the end.
        if (std::abs(x - XOf(m_from)) <= kEdge && x < (XOf(m_from) + XOf(m_to)) / 2)
            m_grip = Grip::Start;
        else if (std::abs(x - XOf(m_to)) <= kEdge)
            m_grip = Grip::End;
        else
        {
            // The grabbed offset keeps the stretch from jumping under the mouse: pressed at 4 s in
            // a stretch from 3 to 6, it is 1, so moving to 5 s starts it at 4.
            m_grip = Grip::Stretch;
            // Outside the stretch it starts where clicked, at once.
            m_grabbed = at >= m_from && at <= m_to ? at - m_from : 0;
            m_from = std::clamp(at - m_grabbed, 0.0, std::max(0.0, m_seconds - length));
            m_to = m_from + length;
        }
        Refresh();
    }
    else if (event.Dragging() && m_grip != Grip::None)
    {
        // Once past the threshold it stays a drag, even if the mouse comes back to where it was
        // pressed.
        m_dragged = m_dragged || std::abs(event.GetX() - m_downX) > kEdge;
        if (m_grip == Grip::Start)
            m_from = std::clamp(at, std::max(0.0, m_to - kLongestPart), std::max(0.0, m_to - kShortestPart));
        else if (m_grip == Grip::End)
            m_to = std::clamp(at, std::min(m_seconds, m_from + kShortestPart), std::min(m_seconds, m_from + kLongestPart));
        else
        {
            m_from = std::clamp(at - m_grabbed, 0.0, std::max(0.0, m_seconds - length));
            m_to = m_from + length;
        }
        Refresh();
    }
    else if (event.LeftUp() && m_grip != Grip::None)
    {
        if (HasCapture())
            ReleaseMouse();
        // The grip is cleared before Choose calls the listener, so the drag is already over by
        // then.
        const Grip grip = m_grip;
        m_grip = Grip::None;
        // A click inside the stretch, not a drag, moves it to start there too.
        if (grip == Grip::Stretch && !m_dragged)
            Choose(at);
        else
            Choose(m_from, m_to - m_from);
    }
}

void WaveformPanel::OnKey(wxKeyEvent& event)
{
    if (m_outline.empty() || (event.GetKeyCode() != WXK_LEFT && event.GetKeyCode() != WXK_RIGHT))
    {
        event.Skip();
        return;
    }
    const double step = event.GetKeyCode() == WXK_LEFT ? -0.1 : 0.1;
    // Shift changes the length, plain arrows the start, by 0.1 s. At the recording's end a longer
    // stretch grows backwards: 7 to 10 of 10 s becomes 6.9 to 10.
    if (event.ShiftDown())
        Choose(m_from, m_to - m_from + step);
    else
        Choose(m_from + step);
}
