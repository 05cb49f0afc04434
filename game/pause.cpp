#include "game/pause.h"

#include <wx/evtloop.h>
#include <wx/timer.h>

namespace
{
int gLength = 1000;
wxGUIEventLoop* gLoop = nullptr;
bool gCut = false;
bool gExiting = false;

// Exit must reach the nested loop once only: a second request would end the loop outside it.
void ExitOnce(bool cut)
{
    if (!gLoop || gExiting)
        return;
    gExiting = true;
    gCut = cut;
    gLoop->Exit();
}
}

bool Pause::Run()
{
    if (gLoop)
        return true;
    // A nested loop ended by a one-shot timer: a loop of Yield and sleep would freeze
    // the window when the pause starts inside another Yield.
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { ExitOnce(false); });
    gLoop = &loop;
    gCut = false;
    gExiting = false;
    timer.StartOnce(gLength);
    loop.Run();
    timer.Stop();
    gLoop = nullptr;
    return !gCut;
}

void Pause::CutShort()
{
    ExitOnce(true);
}

bool Pause::IsRunning()
{
    return gLoop != nullptr;
}

void Pause::SetLength(int milliseconds)
{
    gLength = milliseconds > 0 ? milliseconds : 1;
}

int Pause::GetLength()
{
    return gLength;
}
