// tavrino-maker: a game from a folder of sounds and pictures, in a window.
#include "tools/maker/maker_frame.h"

#include <wx/app.h>
#include <wx/filefn.h>

#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstring>

class MakerApp : public wxApp
{
public:
    bool OnInit() override
    {
        PackageMaker::AddImageHandlers();
        // Its own id for the desktop, as its entry's StartupWMClass and under Wayland.
        SetAppName("org.tavrino.Maker");
        SetAppDisplayName("org.tavrino.Maker");
        g_set_prgname("org.tavrino.Maker");
        MakerFrame* frame = new MakerFrame();
        frame->Show();
        // Handled on this thread, from the event loop: a make under way stops and removes
        // its staging folder before the program ends.
        for (const int signal : {SIGTERM, SIGINT})
            SetSignalHandler(signal, &MakerApp::OnStopSignal);
        if (argc > 1)
        {
            // A folder is made into a game; anything else is a shared game (the desktop
            // opens FILE.tavrino with the maker by its type, whatever its name).
            const wxString path = argv[1];
            if (wxDirExists(path))
                frame->CallAfter([frame, path] { frame->OpenFolder(path); });
            else
                frame->CallAfter([frame, path] { frame->OpenShared(path); });
        }
        return true;
    }

private:
    static void OnStopSignal(int signal)
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (MakerFrame* frame = dynamic_cast<MakerFrame*>(window))
            {
                frame->EndBySignal(signal);
                return;
            }
        ::signal(signal, SIG_DFL);
        raise(signal);
    }
};

wxIMPLEMENT_APP_NO_MAIN(MakerApp);

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0)
    {
        printf("tavrino-maker %s\n", TAVRINO_VERSION);
        return 0;
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-'))
    {
        fprintf(stderr, "Usage: tavrino-maker [FOLDER | FILE.tavrino]\n");
        return 2;
    }
    return wxEntry(argc, argv);
}
