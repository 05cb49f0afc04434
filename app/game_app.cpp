#include "app/game_app.h"

#include "app/main_frame.h"
#include "assets/audio_output.h"
#include "board/board_panel.h"

#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/iconbndl.h>
#include <wx/mstream.h>
#include <wx/utils.h>

#include <glib.h>

#include <memory>

#include "resources/gridicon.xpm"
#include "resources/window_icons.h"

wxIMPLEMENT_APP(GameApp);

namespace
{
// The "gridicon" first, then the rendered sizes it does not cover.
wxIconBundle WindowIcons()
{
    const wxIcon grid = wxICON(gridicon);
    wxIconBundle icons(grid);
    for (size_t i = 0; i < kWindowIconCount; ++i)
    {
        const WindowIcon& rendered = kWindowIcons[i];
        if (grid.IsOk() && rendered.size == grid.GetWidth())
            continue;
        wxMemoryInputStream png(rendered.png, rendered.length);
        const wxImage image(png, wxBITMAP_TYPE_PNG);
        if (!image.IsOk())
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        icons.AddIcon(icon);
    }
    return icons;
}
}

bool GameApp::OnInit()
{
    // The toolkit's old WXTRACE convention: masks of trace output to show, comma-separated.
    // They go to standard error, like the rest of the log while tracing.
    wxString masks;
    if (wxGetEnv("WXTRACE", &masks))
    {
        for (const wxString& mask : wxSplit(masks, ','))
            wxLog::AddTraceMask(mask);
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxLog::SetLogLevel(wxLOG_Trace);
    }

    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxFileSystem::AddHandler(new wxZipFSHandler);

    // One id for the desktop: the toolkit names the window's class after the display name.
    SetAppName(kApplicationId);
    SetAppDisplayName(kApplicationId);
    g_set_prgname(kApplicationId);  // the app id under Wayland

    auto* frame = new MainFrame("Tavrino", wxPoint(50, 50), wxSize(450, 340));
    frame->SetIcon(wxICON(gridicon));
    // The other icon sizes and the sound library once the board is on the screen:
    // they would otherwise hold up the first paint.
    BoardPanel* board = frame->GetBoard();
    auto iconsSet = std::make_shared<bool>(false);
    board->Bind(wxEVT_PAINT, [frame, iconsSet](wxPaintEvent& event) {
        event.Skip();
        if (!*iconsSet)
            frame->CallAfter([frame] {
                frame->SetIcons(WindowIcons());
                AudioOutput::Preload();
            });
        *iconsSet = true;
    });
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
