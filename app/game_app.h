#ifndef APP_GAME_APP_H
#define APP_GAME_APP_H

#include <wx/app.h>

/// Registers the picture and archive handlers and opens the main window.
class GameApp : public wxApp
{
public:
    bool OnInit() override;
};

wxDECLARE_APP(GameApp);

#endif
