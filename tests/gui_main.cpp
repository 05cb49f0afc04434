// In-process tests of the real windows; they need an X server (Xvfb in the test run).
#include "game/pause.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>

#include <cstdlib>

namespace
{
// No test may hang on a dialog: one that the test does not answer itself is a failure.
class UnexpectedDialogs : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        ADD_FAILURE() << "unexpected dialog: " << dialog->GetTitle();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class TestApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxGIFHandler);
        wxFileSystem::AddHandler(new wxZipFSHandler);
        return true;
    }
};
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();  // listing needs no display
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    // Turns are the same code with a shorter wait; tests that need the real length set it.
    Pause::SetLength(100);
    UnexpectedDialogs unexpected;
    unexpected.Register();
    const int result = RUN_ALL_TESTS();
    unexpected.Unregister();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
