#include "app/game_app.h"

#include "app/main_frame.h"

#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/icon.h>
#include <wx/image.h>

#include "resources/gridicon.xpm"

wxIMPLEMENT_APP(GameApp);

bool GameApp::OnInit()
{
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxFileSystem::AddHandler(new wxZipFSHandler);

    auto* frame = new MainFrame("Tavrino", wxPoint(50, 50), wxSize(450, 340));
    frame->SetIcon(wxICON(gridicon));
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
