// The floor for start-up cost: the least a wxWidgets program does to open one frame
// of the game's size and paint one rectangle in it.
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/wx.h>

class FloorFrame : public wxFrame
{
public:
    FloorFrame() : wxFrame(nullptr, wxID_ANY, "floor", wxPoint(50, 50), wxSize(450, 340))
    {
        SetClientSize(449, 355);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetBrush(*wxGREEN_BRUSH);
            dc.DrawRectangle(GetClientRect());
        });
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
