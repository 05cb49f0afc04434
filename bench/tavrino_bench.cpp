// Micro-benchmarks of the work behind a player's actions: repainting the board,
// a click to its sound, a deal, and reading the definitions.
#include "assets/asset_store.h"
#include "assets/audio_output.h"
#include "assets/resource_manager.h"
#include "board/board_panel.h"
#include "board/card.h"
#include "game/game_controller.h"
#include "game/pause.h"
#include "tests/gui_support.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
const char* const kWhere[] = {"tree", "archive"};

// A board of `cards` cards whose board and player pictures lie in the tree or the archive.
std::unique_ptr<TestPackage> BoardPackage(int cards, bool archive)
{
    auto p = std::make_unique<TestPackage>();
    const int columns = int(std::lround(std::sqrt(cards)));
    const int rows = cards / columns;
    MakeGamePackage(*p, columns, rows, 24, 24, 2);
    if (archive)
    {
        const std::string pictures[] = {"png/background.gif", "png/field_unpressed.gif", "png/field_pressed.gif",
                                        "png/field_player1_active.gif", "png/field_player1_inactive.gif",
                                        "png/field_player2_active.gif", "png/field_player2_inactive.gif"};
        for (const std::string& name : pictures)
        {
            const wxColour c = Colour::Inactive;
            p->Entry(name, SolidGif(name.find("player") != std::string::npos ? 30 : 20, 20, c.Red(), c.Green(), c.Blue()));
            p->Remove(name);
        }
        p->WriteArchive();
    }
    return p;
}

void Repaint(benchmark::State& state)
{
    const int cards = int(state.range(0));
    auto package = BoardPackage(cards, state.range(1) != 0);
    GameWindow window(*package);
    BoardPanel* board = window.Board();
    const wxSize size = board->GetClientSize();
    wxBitmap bitmap(size.x, size.y);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(board->GetBackgroundColour()));
    for (auto _ : state)
        board->PaintBoard(dc, size);
    state.SetComplexityN(int64_t(board->GetCards().size()));
    state.SetLabel(kWhere[state.range(1)]);
}
BENCHMARK(Repaint)->ArgsProduct({{4, 24, 100, 400, 1024}, {0, 1}})->Unit(benchmark::kMicrosecond)->Complexity();

bool CopyDefaultPackage(const TestPackage& p)
{
    const std::string copy = "cp -R '" + std::string(TAVRINO_DEFAULT_PACKAGE) + "/rsrc' '" +
                             std::string(p.Root().fn_str()) + "/'";
    return system(copy.c_str()) == 0;
}

// The default package in a maximised window: 1920 x 1080 and 3840 x 2160 client areas.
void RepaintMaximised(benchmark::State& state)
{
    TestPackage p;
    if (!CopyDefaultPackage(p))
        state.SkipWithError("no default package");
    GameWindow window(p);
    const wxSize size(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        window.Board()->PaintOffscreen(size);
}
BENCHMARK(RepaintMaximised)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// A live resize: each step a new size, from 1280 x 720 up to 1920 x 1080 in 20 steps.
void ResizeStep(benchmark::State& state)
{
    TestPackage p;
    if (!CopyDefaultPackage(p))
        state.SkipWithError("no default package");
    GameWindow window(p);
    int step = 0;
    for (auto _ : state)
    {
        const int k = step++ % 20;
        window.Board()->PaintOffscreen(wxSize(1280 + 32 * k, 720 + 18 * k));
    }
}
BENCHMARK(ResizeStep)->Unit(benchmark::kMillisecond);

void ClickToCachedSound(benchmark::State& state)
{
    TestPackage p;
    MakeGamePackage(p, 2, 1, 40, 40, 1);
    p.File("fields/e0.wav", ToneWav(440, 0.5));
    GameWindow window(p);
    Card* card = window.CardAt(0);
    card->SetRevealed(true);  // a press on a face-up card only plays its sound
    const wxPoint point = card->GetPosition() + wxPoint(5, 5);
    Mouse(window.Board(), point);
    for (auto _ : state)
        Mouse(window.Board(), point);
    state.counters["buffer_frames"] = AudioOutput::Get().GetBufferFrames();
}
BENCHMARK(ClickToCachedSound)->Unit(benchmark::kMicrosecond);

// The first request of a sound: read from the package, cached, decoded, queued.
void FirstSound(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    const bool archive = state.range(1) != 0;
    TestPackage p;
    // At 44.1 kHz, so that 16 MB (190 s) is within the longest sound the game plays.
    std::string wav = ToneWav(440, 0.1, 44100);
    wav.resize(size, '\0');
    const uint32_t dataBytes = uint32_t(size - 44);
    for (int i = 0; i < 4; ++i)
        wav[40 + i] = char((dataBytes >> (8 * i)) & 0xff);
    if (archive)
    {
        p.Entry("s.wav", wav);
        p.WriteArchive();
    }
    else
        p.File("s.wav", wav);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto resources = std::make_unique<ResourceManager>(p.Root());
        state.ResumeTiming();
        resources->PlaySound("s");
        state.PauseTiming();
        resources.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.SetComplexityN(int64_t(size));
    state.SetLabel(kWhere[archive]);
}
BENCHMARK(FirstSound)
    ->ArgsProduct({{16 << 10, 1 << 20, 16 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void Deal(benchmark::State& state)
{
    const int files = int(state.range(0));
    const bool archive = state.range(1) != 0;
    TestPackage p;
    MakeGamePackage(p, 6, 4, 24, 24, 0);
    for (int i = 0; i < files; ++i)
    {
        const std::string name = "fields/n" + std::to_string(i / 2) + (i % 2 ? ".wav" : ".gif");
        if (archive)
            p.Entry(name, "x");
        else
            p.File(name, "x");
    }
    if (archive)
        p.WriteArchive();
    GameWindow window(p);
    for (auto _ : state)
        window.Board()->GetController().NewGame();
    state.SetComplexityN(files);
    state.SetLabel(kWhere[archive]);
}
BENCHMARK(Deal)->ArgsProduct({{36, 1024, 5000}, {0, 1}})->Unit(benchmark::kMillisecond)->Complexity();

// A package whose archive holds `entries` files besides a small game.
std::unique_ptr<TestPackage> CrowdedArchive(int entries)
{
    auto p = std::make_unique<TestPackage>();
    MakeGamePackage(*p, 6, 4, 24, 24, 12);
    p->Entry("wav/winner.wav", ToneWav(880, 0.05));
    for (int i = 0; i < entries; ++i)
        p->Entry("other/n" + std::to_string(i) + ".txt", "x");
    p->WriteArchive();
    return p;
}

// The archive's directory read once, when a store first looks into it (at start-up).
void ArchiveFirstLookup(benchmark::State& state)
{
    auto p = CrowdedArchive(int(state.range(0)));
    for (auto _ : state)
    {
        AssetStore store(p->Root(), "", 0);
        std::unique_ptr<wxInputStream> stream(store.FindStream("other/n0.txt"));
        benchmark::DoNotOptimize(stream.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ArchiveFirstLookup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// Every later lookup: a stat of the archive and a search in the catalogue.
void ArchiveLookup(benchmark::State& state)
{
    auto p = CrowdedArchive(int(state.range(0)));
    AssetStore store(p->Root(), "", 0);
    const std::string last = "other/n" + std::to_string(state.range(0) - 1) + ".txt";
    std::unique_ptr<wxInputStream>(store.FindStream(last));  // the directory, read once at start-up
    for (auto _ : state)
    {
        std::unique_ptr<wxInputStream> stream(store.FindStream(last));
        benchmark::DoNotOptimize(stream.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ArchiveLookup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();

// New Game with the crowded archive: listing "fields" and dealing.
void DealInCrowdedArchive(benchmark::State& state)
{
    auto p = CrowdedArchive(int(state.range(0)));
    GameWindow window(*p);
    for (auto _ : state)
        window.Board()->GetController().NewGame();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(DealInCrowdedArchive)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// A pause asked for while one runs, as a click during a turn's pause does: it returns at
// once, without a loop of its own.
void NestedPause(benchmark::State& state)
{
    const int length = Pause::GetLength();
    Pause::SetLength(60000);
    wxTheApp->CallAfter([&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(Pause::Run());
        Pause::CutShort();
    });
    Pause::Run();
    Pause::SetLength(length);
}
BENCHMARK(NestedPause)->Unit(benchmark::kMicrosecond);

void Definitions(benchmark::State& state)
{
    TestPackage p;
    std::string file;
    for (int i = 0; i < state.range(0); ++i)
        file += std::to_string(1000 + i) + "=value " + std::to_string(i) + "\n";
    p.File("definitions.txt", file);
    for (auto _ : state)
    {
        AssetStore store(p.Root(), "", 0);
        benchmark::DoNotOptimize(store.GetDefinition("definitions", 1000));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(Definitions)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxImage::AddHandler(new wxGIFHandler);
        return true;
    }
};
}

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
