#include "app/main_frame.h"

#include "assets/asset_store.h"
#include "assets/resource_manager.h"
#include "board/board_panel.h"
#include "game/pause.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>

wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(ID_Quit, MainFrame::OnQuit)
    EVT_MENU(ID_About, MainFrame::OnAbout)
    EVT_MENU(ID_NewGame, MainFrame::OnNewGame)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_TIMER(wxID_ANY, MainFrame::OnCloseTimer)
wxEND_EVENT_TABLE()

MainFrame::MainFrame(const wxString& title, const wxPoint& position, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE, "frame"),
      board(nullptr),
      m_closeTimer(this)
{
    theResourceManager = new ResourceManager();
    const AssetStore& store = theResourceManager->GetAssetStore();
    if (!store.HasPackage())
        wxMessageOutputStderr().Printf(
            "tavrino: no asset package: neither %s nor %s can be read; the game reads its package from the folder "
            "it is started in (see \"Make your own asset package\" in the README)\n",
            store.GetBaseDirectory(), store.GetArchivePath());
    const wxString packageTitle = theResourceManager->GetText(1005);
    if (!packageTitle.empty())
        SetTitle(packageTitle);

    auto* fileMenu = new wxMenu(wxString(), wxMENU_TEAROFF);
    fileMenu->Append(ID_NewGame, "New Game\tCtrl-N", "Start new game");
    fileMenu->AppendSeparator();
    fileMenu->Append(ID_About, "&About...\tCtrl-A", "Show about dialog");
    fileMenu->AppendSeparator();
    fileMenu->Append(ID_Quit, "E&xit\tAlt-X", "Quit this program");
    auto* menuBar = new wxMenuBar();
    menuBar->Append(fileMenu, "&File");
    SetMenuBar(menuBar);

    board = new BoardPanel(this, wxDefaultPosition, wxDefaultSize);
    FitToChildren();
    board->StartNewGame();
}

MainFrame::~MainFrame()
{
    delete theResourceManager;
    theResourceManager = nullptr;
}

void MainFrame::FitToChildren()
{
    if (GetChildren().empty())
        return;
    int right = 0;
    int bottom = 0;
    for (const wxWindow* child : GetChildren())
    {
        if (child->IsTopLevel())
            continue;
        const wxRect rect = child->GetRect();
        right = std::max(right, rect.GetRight() + 1);
        bottom = std::max(bottom, rect.GetBottom() + 1);
    }
    SetClientSize(right + 7, bottom + 7);
}

void MainFrame::OnQuit(wxCommandEvent&)
{
    Close(true);
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    wxMessageBox("Tavrino.\n", "About tavrino", wxOK | wxICON_INFORMATION, this);
}

void MainFrame::OnNewGame(wxCommandEvent&)
{
    board->StartNewGame();
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    if (!Pause::IsRunning())
    {
        event.Skip();  // the frame's own handling destroys it
        return;
    }
    // A turn waiting in its pause still has the board and its cards on the stack: end
    // the pause, which drops the comparison, and go once the turn has returned.
    // A timer, not CallAfter: the toolkit would run a re-posted call again and again
    // inside the pause's own loop and never let it end.
    Pause::CutShort();
    m_closeTimer.StartOnce(10);
}

void MainFrame::OnCloseTimer(wxTimerEvent&)
{
    if (Pause::IsRunning())
        m_closeTimer.StartOnce(10);
    else
        Destroy();
}
