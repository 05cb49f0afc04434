// What the maker's window adds to a make: the same folder made by the engine alone (as
// tavrino-pack make does, without its printing) and through the window, which shows each
// card as it is made. Usage: maker_bench MEDIA_FOLDER WORK_FOLDER RUNS
// -> prints {"make_ms": median, "window_ms": median} on one line.
#include "authoring/package_maker.h"
#include "tools/maker/maker_frame.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxGIFHandler);
        return true;
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string media = argv[1], work = argv[2];
    const int runs = atoi(argv[3]);
    setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    std::vector<double> engine, window;
    for (int run = 0; run < runs; ++run)
    {
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work + "/data");
        MakeListener quiet;
        wxStopWatch watch;
        const MakeResult made = PackageMaker(media, work + "/package", MakeOptions(), quiet).Run();
        engine.push_back(watch.Time());
        if (made.status != 0)
            return 1;

        std::filesystem::remove_all(work + "/data");
        MakerFrame* frame = new MakerFrame();
        frame->Show();
        wxTheApp->Yield(true);
        watch.Start();
        frame->OpenFolder(media);
        while (frame->IsMaking())
        {
            wxTheApp->Yield(true);
            wxMilliSleep(1);
        }
        window.push_back(watch.Time());
        if (frame->Made().status != 0)
            return 1;
        frame->Destroy();
        wxTheApp->Yield(true);
    }
    printf("{\"make_ms\": %.0f, \"window_ms\": %.0f}\n", Median(engine), Median(window));
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::filesystem::remove_all(work);
    return 0;
}
