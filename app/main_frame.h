#ifndef APP_MAIN_FRAME_H
#define APP_MAIN_FRAME_H

#include <wx/frame.h>
#include <wx/timer.h>

class BoardPanel;

/// Menu command identifiers of the File menu.
enum
{
    ID_Quit = 1,
    ID_About = 2,
    ID_NewGame = 3
};

/// The game's only top-level window: the File menu and the board.
class MainFrame : public wxFrame
{
public:
    MainFrame(const wxString& title, const wxPoint& position, const wxSize& size);
    ~MainFrame() override;

    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnNewGame(wxCommandEvent& event);

    BoardPanel* GetBoard() const { return board; }

private:
    void OnClose(wxCloseEvent& event);
    void OnCloseTimer(wxTimerEvent& event);
    void FitToChildren();

    BoardPanel* board;
    wxTimer m_closeTimer;  // closes the window once a turn's pause has returned

    wxDECLARE_EVENT_TABLE();
};

#endif
