#include "tools/maker/waveform_panel.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

WaveformPanel::WaveformPanel(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(480, 90), wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE)
{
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

void WaveformPanel::Choose(double start)
{
    const double length = m_to - m_from;
    m_from = std::clamp(start, 0.0, std::max(0.0, m_seconds - length));
    m_to = m_from + length;
    Refresh();
    if (m_chosen)
        m_chosen(m_from);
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
    dc.SetPen(wxPen(wxColour(40, 70, 140)));
    const int middle = size.y / 2;
    for (int x = 0; x < size.x; ++x)
    {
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
    if (event.LeftDown())
    {
        SetFocus();
        CaptureMouse();
        // Inside the stretch it is dragged; elsewhere the stretch starts where clicked.
        m_grabbed = at >= m_from && at <= m_to ? at - m_from : 0;
        const double length = m_to - m_from;
        m_from = std::clamp(at - m_grabbed, 0.0, std::max(0.0, m_seconds - length));
        m_to = m_from + length;
        Refresh();
    }
    else if (event.Dragging() && m_grabbed >= 0)
    {
        const double length = m_to - m_from;
        m_from = std::clamp(at - m_grabbed, 0.0, std::max(0.0, m_seconds - length));
        m_to = m_from + length;
        Refresh();
    }
    else if (event.LeftUp() && m_grabbed >= 0)
    {
        if (HasCapture())
            ReleaseMouse();
        m_grabbed = -1;
        Choose(m_from);
    }
}

void WaveformPanel::OnKey(wxKeyEvent& event)
{
    if (m_outline.empty() || (event.GetKeyCode() != WXK_LEFT && event.GetKeyCode() != WXK_RIGHT))
    {
        event.Skip();
        return;
    }
    Choose(m_from + (event.GetKeyCode() == WXK_LEFT ? -0.1 : 0.1));
}
