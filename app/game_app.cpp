#include "app/game_app.h"

#include "app/main_frame.h"

#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "resources/gridicon.xpm"

wxIMPLEMENT_APP(GameApp);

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

    auto* frame = new MainFrame("Tavrino", wxPoint(50, 50), wxSize(450, 340));
    frame->SetIcon(wxICON(gridicon));
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
