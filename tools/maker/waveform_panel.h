#ifndef TOOLS_MAKER_WAVEFORM_PANEL_H
#define TOOLS_MAKER_WAVEFORM_PANEL_H

#include <wx/window.h>

#include <functional>
#include <vector>

/// A recording's outline with the stretch its card was made from marked. A click in it,
/// or a drag of the stretch, chooses where the stretch starts; the arrow keys move it by a
/// tenth of a second.
class WaveformPanel : public wxWindow
{
public:
    WaveformPanel(wxWindow* parent, wxWindowID id);

    /// The outline (peaks from 0 to 1) of `seconds` of sound, and the stretch marked.
    void Show(const std::vector<float>& outline, double seconds, double from, double to);
    void Clear();
    /// Called with the start chosen, in seconds, once the mouse or key lets go.
    void OnChosen(std::function<void(double)> chosen) { m_chosen = std::move(chosen); }

    double From() const { return m_from; }
    /// Whether an outline is shown.
    bool HasOutline() const { return !m_outline.empty(); }
    /// Chooses a start as a click or drag would.
    void Choose(double start);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    double SecondsAt(int x) const;
    int XOf(double seconds) const;

    std::vector<float> m_outline;
    double m_seconds = 0, m_from = 0, m_to = 0;
    double m_grabbed = -1;  ///< where in the stretch the mouse holds it, in seconds
    std::function<void(double)> m_chosen;
};

#endif
