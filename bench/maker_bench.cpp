// What the maker's window adds to a make: the same folder made by the engine alone (as
// tavrino-pack make does, without its printing) and through the window, which shows each
// card as it is made, and how soon the window shows its first card.
// Usage: maker_bench MEDIA_FOLDER WORK_FOLDER RUNS
// -> prints {"make_ms": median, "window_ms": median, "first_card_ms": median} on one line.
// maker_bench --window MEDIA_FOLDER WORK_FOLDER: the window alone, once, and its peak
// memory -> {"window_ms": ..., "first_card_ms": ..., "peak_mb": ...}.
#include "authoring/package_maker.h"
#include "tools/maker/maker_frame.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/stopwatch.h>

#include <sys/resource.h>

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

// The window opened on `media`: how long until its first card shows, and until the make ends.
bool ThroughTheWindow(const std::string& media, double& firstCard, double& made)
{
    MakerFrame* frame = new MakerFrame();
    frame->Show();
    wxTheApp->Yield(true);
    wxStopWatch watch;
    frame->OpenFolder(media);
    firstCard = -1;
    while (frame->IsMaking())
    {
        wxTheApp->Yield(true);
        if (firstCard < 0 && !frame->CardButtons().empty())
            firstCard = watch.Time();
        wxMilliSleep(1);
    }
    made = watch.Time();
    if (firstCard < 0)
        firstCard = made;
    const bool whole = frame->Made().status <= 1;
    frame->Destroy();
    wxTheApp->Yield(true);
    return whole;
}

int main(int argc, char** argv)
{
    const bool windowAlone = argc == 4 && std::string(argv[1]) == "--window";
    if (argc != 4)
        return 2;
    const std::string media = argv[windowAlone ? 2 : 1], work = argv[windowAlone ? 3 : 2];
    const int runs = windowAlone ? 1 : atoi(argv[3]);
    setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    if (windowAlone)
    {
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work + "/data");
        double firstCard = 0, made = 0;
        if (!ThroughTheWindow(media, firstCard, made))
            return 1;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        printf("{\"window_ms\": %.0f, \"first_card_ms\": %.0f, \"peak_mb\": %.0f}\n", made, firstCard,
               usage.ru_maxrss / 1024.0);
        std::filesystem::remove_all(work);
        return 0;
    }
    std::vector<double> engine, window, first;
    for (int run = 0; run < runs; ++run)
    {
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work + "/data");
        MakeListener quiet;
        wxStopWatch watch;
        const MakeResult made = PackageMaker(media, work + "/package", MakeOptions(), quiet).Run();
        engine.push_back(watch.Time());
        // A phone's folder leaves some files out: made, all the same.
        if (made.status > 1)
            return 1;

        std::filesystem::remove_all(work + "/data");
        double firstCard = 0, shown = 0;
        if (!ThroughTheWindow(media, firstCard, shown))
            return 1;
        window.push_back(shown);
        first.push_back(firstCard);
    }
    printf("{\"make_ms\": %.0f, \"window_ms\": %.0f, \"first_card_ms\": %.0f}\n", Median(engine), Median(window),
           Median(first));
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::filesystem::remove_all(work);
    return 0;
}
