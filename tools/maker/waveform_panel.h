#ifndef TOOLS_MAKER_WAVEFORM_PANEL_H
#define TOOLS_MAKER_WAVEFORM_PANEL_H

#include <wx/window.h>

#include <functional>
#include <vector>

/// A recording's outline with the stretch its card was made from marked. A click chooses
/// where the stretch starts, a drag of it moves it, a drag of its edges makes it longer or
/// shorter (kShortestPart to kLongestPart); the arrow keys move it by a tenth of a second,
/// with Shift they lengthen or shorten it.
class WaveformPanel : public wxWindow
{
public:
    WaveformPanel(wxWindow* parent, wxWindowID id);

    /// The outline (peaks from 0 to 1) of `seconds` of sound, and the stretch marked.
    void Show(const std::vector<float>& outline, double seconds, double from, double to);
    void Clear();
    /// Called with the start and length chosen, in seconds, once the mouse or key lets go.
    void OnChosen(std::function<void(double, double)> chosen) { m_chosen = std::move(chosen); }

    double From() const { return m_from; }
    double To() const { return m_to; }
    /// Whether an outline is shown.
    bool HasOutline() const { return !m_outline.empty(); }
    /// Chooses a start, and a length (0: as it is), as the mouse or keys would.
    void Choose(double start, double length = 0);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    double SecondsAt(int x) const;
    int XOf(double seconds) const;

    std::vector<float> m_outline;
    double m_seconds = 0, m_from = 0, m_to = 0;
    enum class Grip { None, Stretch, Start, End };
    Grip m_grip = Grip::None;
    double m_grabbed = 0;  ///< where in the stretch the mouse holds it, in seconds
    int m_downX = 0;       ///< where the mouse went down: a click there, not a drag, starts the stretch there
    bool m_dragged = false;
    std::function<void(double, double)> m_chosen;
};

#endif
