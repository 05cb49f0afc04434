// The floor for start-up cost: the same kind of window as the game's, with nothing of
// the game: a frame with the same menu bar (the same items and accelerators, tear-off
// style), a panel of the default board's size, and a line of 14-point bold text drawn
// at the first paint.
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/wx.h>

class FloorFrame : public wxFrame
{
public:
    FloorFrame() : wxFrame(nullptr, wxID_ANY, "floor", wxPoint(50, 50), wxSize(450, 340))
    {
        auto* file = new wxMenu(wxString(), wxMENU_TEAROFF);
        file->Append(3, "New Game\tCtrl-N", "Start new game");
        file->AppendSeparator();
        file->Append(2, "&About...\tCtrl-A", "Show about dialog");
        file->AppendSeparator();
        file->Append(1, "E&xit\tAlt-X", "Quit this program");
        auto* bar = new wxMenuBar();
        bar->Append(file, "&File");
        SetMenuBar(bar);

        // The default board: 6 x 4 cells of 120 pixels and the margins around them.
        auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(6 * 120 + 10, 4 * 120 + 60));
        panel->Bind(wxEVT_PAINT, [panel](wxPaintEvent&) {
            wxPaintDC dc(panel);
            dc.SetBrush(*wxGREEN_BRUSH);
            dc.DrawRectangle(panel->GetClientRect());
            dc.SetFont(wxFont(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
            dc.DrawText("0", 80, 20);
        });
        SetClientSize(6 * 120 + 17, 4 * 120 + 67);
    }
};

class FloorApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new FloorFrame;
        frame->Show();
        SetTopWindow(frame);
        return true;
    }
};

wxIMPLEMENT_APP(FloorApp);
