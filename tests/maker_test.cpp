/*
 * Drives the maker's real window in-process: a test writes recordings and photos into a temporary
 * folder, has the window make a package of them, and checks the widgets, the files on disk and the
 * sound that was played. MakerTest gives each test an emptied root and a new window, with
 * XDG_DATA_HOME set before that window exists. A make goes on while events run, so a test starts
 * it and then waits in PumpUntil for IsMaking to turn false. What was heard is read back from the
 * file that SDL's disk driver writes.
 */
#include "package/package_install.h"
#include "package/package_writer.h"
#include "tests/test_package.h"
#include "tools/maker/maker_frame.h"
#include "tools/maker/maker_memory.h"
#include "tools/maker/waveform_panel.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/mstream.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Text is laid out through Pango; the toolkit allows that on the window's thread alone.
const std::thread::id kWindowThread = std::this_thread::get_id();
// Atomic because the count is raised on whichever thread lays out the text and read on the
// window's. The thread id above is taken during static initialisation, which runs on the main
// thread, where the windows live too.
std::atomic<int> textLaidOutElsewhere{0};
}

// Seen before the library's own: counts text laid out off the window's thread.
extern "C" void* pango_cairo_create_layout(void* cairo)
{
    using Create = void* (*)(void*);
    // RTLD_NEXT asks for the next definition after this one, the library's. An ordinary lookup
    // could find this very function, which would then call itself without end. Being static, the
    // pointer is looked up once, even if two threads arrive together.
    static const Create create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pango_cairo_create_layout"));
    if (std::this_thread::get_id() != kWindowThread)
        ++textLaidOutElsewhere;
    return create(cairo);
}

namespace
{
// For waits with no condition to test, such as letting a little more sound be written; elsewhere
// PumpUntil ends sooner.
void Pump(int milliseconds)
{
    wxStopWatch watch;
    while (watch.Time() < milliseconds)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

// Runs events until `done`, or a generous minute has gone (a busy machine, sanitizers).
template <typename Done>
bool PumpUntil(Done done)
{
    wxStopWatch watch;
    // The condition is asked before any event runs, so one that already holds returns at once. A
    // test must therefore start its work before it waits for the work to end.
    while (!done() && watch.Time() < 60000)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    // Asked once more, so a condition that came true in the last pass counts even if the minute
    // has gone.
    return done();
}

void Write(const fs::path& path, const std::string& bytes)
{
    // The stream is a temporary and closes at the end of the statement, so the bytes can be read
    // by the next line of the test. A file already there is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadText(const fs::path& path)
{
    // A missing file reads as an empty string, so a search for an expected text then fails rather
    // than throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The disk driver's capture, left channel.
std::vector<int16_t> Capture()
{
    std::vector<int16_t> samples;
    FILE* file = fopen(getenv("SDL_DISKAUDIOFILE"), "rb");
    int16_t frame[2];
    // A frame is two 16-bit samples, 4 bytes, of which the first is kept. Half a frame at the end,
    // possible while the driver is still writing, makes fread return 0 and is left out. With no
    // file the result is empty.
    while (file && fread(frame, sizeof frame, 1, file) == 1)
        samples.push_back(frame[0]);
    if (file)
        fclose(file);
    return samples;
}

// How strong `frequency` is in the samples from `from` (Goertzel, a tenth of a second).
double Strength(const std::vector<int16_t>& s, size_t from, double frequency, int rate = 44100)
{
    // Over a tenth of a second this tells frequencies about 10 Hz apart. 440 Hz and 1200 Hz make
    // 44 and 120 whole waves in it, so one hardly shows up in the measure of the other.
    const double k = 2 * std::cos(2 * M_PI * frequency / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < std::min(s.size(), from + size_t(rate / 10)); ++i)
    {
        const double s0 = s[i] / 32768.0 + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // This is a squared strength: a factor of 20 between two results is about 13 dB. It has no
    // fixed scale, so compare results taken from the same place.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// A recording of soft 300 Hz for `soft` seconds, then loud 1000 Hz for `loud` seconds.
std::string SoftThenLoud(double soft, double loud)
{
    const int rate = 22050;
    // SoftThenLoud(6, 6) makes 12 s, 264600 samples, and the change comes at sample 132300. The
    // loud part has 30 times the amplitude of the soft one, which leaves no doubt about which part
    // is louder.
    std::vector<float> samples(size_t((soft + loud) * rate));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = double(i) / rate;
        samples[i] = float(t < soft ? 0.02 * std::sin(2 * M_PI * 300 * t) : 0.6 * std::sin(2 * M_PI * 1000 * t));
    }
    return PackageWriter::EncodeWav(samples, rate);
}

class MakerTest : public testing::Test
{
protected:
    // The root carries the process id, so test programs running side by side do not share it; it
    // is emptied first in case an earlier process with the same id left one. The data folder must
    // be set before the frame is made, or the window could look in the user's own.
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("tavrino-maker-test-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "Our sounds");
        fs::create_directories(m_root / "data");
        setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        m_frame = new MakerFrame();
        m_frame->Show();
    }
    void TearDown() override
    {
        // Null when the test has closed the window itself and cleared the pointer.
        if (m_frame)
            m_frame->Close(true);
        // A closed window is destroyed in a later pass of the event loop. The files are removed
        // after that, so that no window is still at work in them; a second window opened by a test
        // is waited for as well.
        PumpUntil([] { return wxTopLevelWindows.empty(); });
        fs::remove_all(m_root);
    }
    // The window closed and another opened, as the family would the next day.
    void Reopen()
    {
        // The old window must be gone before the new one is made, so that what comes back was read
        // from disk and not shared between two living windows.
        m_frame->Close(true);
        ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
        m_frame = new MakerFrame();
        m_frame->Show();
        Open();
    }
    // With an empty name this gives the folder itself, with a slash at its end.
    fs::path Media(const std::string& name) const { return m_root / "Our sounds" / name; }
    void Open()
    {
        // IsMaking has to be true by the time OpenFolder returns, otherwise the wait would end
        // before the make began.
        m_frame->OpenFolder((m_root / "Our sounds").string());
        ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); })) << "the make never ended";
    }
    wxButton* Button(const wxString& label) const
    {
        // Null if no window has this label or if it is not a button. Press uses the pointer
        // unchecked, so a label changed in the window has to be changed in these tests too.
        return dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel(label, m_frame));
    }
    static void Press(wxButton* button)
    {
        // The event goes straight to the button's handlers and they have run when this returns. A
        // disabled button would be pressed as well, so tests ask IsEnabled where that matters.
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    fs::path m_root;
    // Not owned here: the toolkit deletes a top-level window some time after Close. A test that
    // closes it for good sets this to null for TearDown's sake.
    MakerFrame* m_frame = nullptr;
};
}

TEST_F(MakerTest, AFolderBecomesCardsThatPlayWithAClickAndSaysWhatWasLeftOut)
{
    // A name with a space and an umlaut has to reach the button's label unchanged, though it
    // cannot be taken for granted in a file name inside the package.
    Write(Media("Klavier Üben.wav"), ToneWav(440, 1.0));
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    Write(Media("Kaputt.m4a"), "not a recording at all");
    Open();

    // The cards in the package's order, named as the family wrote them.
    std::vector<wxString> labels;
    for (wxButton* card : m_frame->CardButtons())
        labels.push_back(card->GetLabel());
    // Hund stands first although it was written second: the order is the package's, not that of
    // the files' making.
    EXPECT_EQ(labels, (std::vector<wxString>{"Hund", wxString::FromUTF8("Klavier Üben")}));
    ASSERT_EQ(m_frame->LeftOutList()->GetCount(), 1u);
    EXPECT_TRUE(m_frame->LeftOutList()->GetString(0).StartsWith("Kaputt.m4a: "));
    EXPECT_EQ(m_frame->Status()->GetLabel(),
              "3 sounds: 2 cards, 1 left out (Kaputt.m4a: is not a sound or picture this tool can read)");
    EXPECT_TRUE(fs::exists(fs::path(m_frame->PackageFolder()) / "rsrc" / "res.zip"));
    // The package lies two levels below the maker's data folder, inside a folder of its own.
    EXPECT_EQ(fs::path(m_frame->PackageFolder()).parent_path().parent_path(), m_root / "data" / "tavrino-maker");

    // A click on a card plays its sound, through the game's own sound output.
    const size_t before = Capture().size();
    // By the labels checked above, index 1 is the piano, the 440 Hz tone.
    Press(m_frame->CardButtons()[1]);
    // Waits for 22050 more frames, half a second. The capture may hold silence from before the
    // sound, so the count alone does not show that anything was heard.
    ASSERT_TRUE(PumpUntil([&] { return Capture().size() > before + 44100 / 2; }));
    Pump(100);
    const std::vector<int16_t> heard = Capture();
    // Skips what is quieter than 1000 of 32768, about 3 percent of full scale, to begin the
    // measurement inside the tone.
    size_t loud = before;
    while (loud < heard.size() && std::abs(heard[loud]) < 1000)
        ++loud;
    // 4410 frames are the tenth of a second that Strength reads; without them the two strengths
    // would come from a shorter stretch.
    ASSERT_LT(loud + 4410, heard.size()) << "nothing was heard";
    EXPECT_GT(Strength(heard, loud, 440), 20 * Strength(heard, loud, 1200)) << "the piano's card, not the dog's";
}

TEST_F(MakerTest, ATitleAndAPartChosenInTheWindowGoIntoThePackage)
{
    Write(Media("Oma singt.wav"), SoftThenLoud(6, 6));
    Open();
    ASSERT_EQ(m_frame->CardButtons().size(), 1u);
    // The loud half begins at 6 s; the half second below it leaves room for a start a little
    // before the sound.
    EXPECT_GT(m_frame->Made().cards[0].sound.from, 5.5) << "make takes the loud song";

    // The card's recording is shown; a part chosen in it makes the card again from there.
    Press(m_frame->CardButtons()[0]);
    // The outline comes after the press has returned, so the waveform can be asked for its part
    // only once it is there.
    ASSERT_TRUE(PumpUntil([this] { return m_frame->Waveform()->HasOutline(); }));
    EXPECT_NEAR(m_frame->Waveform()->From(), m_frame->Made().cards[0].sound.from, 0.01);
    m_frame->Waveform()->Choose(1.0);
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); }));
    ASSERT_EQ(m_frame->Made().cards.size(), 1u);
    // The hand-chosen start lies in the soft half, where the automatic choice would not go, so the
    // value proves that the choice was used.
    EXPECT_NEAR(m_frame->Made().cards[0].sound.from, 1.0, 0.001);
    EXPECT_TRUE(m_frame->Made().cards[0].sound.chosenByHand);
    EXPECT_NEAR(m_frame->Waveform()->From(), 1.0, 0.001) << "the card made again is still shown, at its new part";

    // A new title: made into the package before it goes into the menu.
    m_frame->TitleField()->SetValue("Omas Lieder");
    Press(Button("Add to menu"));
    // Both conditions are needed: the new title causes a make first, and the package is added to
    // the menu after it. Waiting for IsMaking alone could end between the two.
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking() && m_frame->Status()->GetLabel().StartsWith("Added"); }))
        << m_frame->Status()->GetLabel();
    std::ifstream definitions(fs::path(m_frame->PackageFolder()) / "rsrc" / "res" / "definitions.txt");
    const std::string text((std::istreambuf_iterator<char>(definitions)), std::istreambuf_iterator<char>());
    // The newline in the search makes sure that nothing follows the title.
    EXPECT_NE(text.find("1005=Omas Lieder\n"), std::string::npos) << text;
    // The folder's name comes from the title: Omas Lieder becomes omas_lieder.
    const fs::path installed = m_root / "data" / "tavrino" / "omas_lieder";
    EXPECT_TRUE(fs::exists(installed / "rsrc" / "res.zip"));
    const std::string entry = ReadText(m_root / "data" / "applications" / "org.tavrino.Tavrino.omas_lieder.desktop");
    // The newline in front keeps a longer key that ends in Name from matching.
    EXPECT_NE(entry.find("\nName=Omas Lieder\n"), std::string::npos) << entry;
    // The test's game lies in a folder with no character an Exec line must quote.
    EXPECT_NE(entry.find("\nExec=" + PackageInstall::ForThisProgram().Game() + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nTryExec=" + PackageInstall::ForThisProgram().Game() + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nPath=" + installed.string() + "\n"), std::string::npos) << entry;

    // Taken out under whatever title the window has by then: what it added.
    m_frame->TitleField()->SetValue("Ganz anders");
    Press(Button("Remove from menu"));
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_FALSE(fs::exists(m_root / "data" / "applications" / "org.tavrino.Tavrino.omas_lieder.desktop"));
    // The family's folder is only read.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "Our sounds"), fs::directory_iterator()), 1);
}

TEST_F(MakerTest, RemoveFromMenuNeverTakesOutAPackageTheWindowDidNotAdd)
{
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    Open();
    // ChangeValue sends no text event, unlike SetValue, so the title is set without the window
    // being told of an edit.
    m_frame->TitleField()->ChangeValue("Family");
    const PackageInstall install = PackageInstall::ForThisProgram();
    // Title and name are chosen to collide: the title Family leads to the name family, the one
    // installed from outside below.
    const fs::path other = install.PackageFolder("family"), entry = install.EntryPath("family");
    std::string error;

    // Put there by tavrino-pack install: the window never added it.
    ASSERT_TRUE(install.Install(m_frame->PackageFolder(), "family", "Someone else's", error)) << error;
    Press(Button("Remove from menu"));
    EXPECT_TRUE(m_frame->Status()->GetLabel().StartsWith("Not in the menu")) << m_frame->Status()->GetLabel();
    EXPECT_TRUE(fs::exists(other / "rsrc" / "res.zip"));
    EXPECT_NE(ReadText(entry).find("Name=Someone else's\n"), std::string::npos);
    // Nor is it replaced by Add to menu.
    Press(Button("Add to menu"));
    // Compared whole, since the refusal has to name the title and say what to do next. The entry
    // is then read again to show that it was left as it was.
    EXPECT_EQ(m_frame->Status()->GetLabel(),
              wxString::FromUTF8("Not added: a game named \u201cFamily\u201d is in the menu already; choose another title."));
    EXPECT_NE(ReadText(entry).find("Name=Someone else's\n"), std::string::npos);
    // Frees the name, so that the same title can now be added by the window.
    ASSERT_TRUE(install.Uninstall("family", error)) << error;

    // Added by the window, then replaced by tavrino-pack install under the same name.
    Press(Button("Add to menu"));
    ASSERT_TRUE(PumpUntil([this] { return m_frame->Status()->GetLabel().StartsWith("Added"); }))
        << m_frame->Status()->GetLabel();
    // The window did add a game of this name, but what lies there now is someone else's. A memory
    // of the name alone would let the removal below go through, so this case needs a check of the
    // installed package itself.
    ASSERT_TRUE(install.Install(m_frame->PackageFolder(), "family", "Someone else's", error)) << error;
    Press(Button("Remove from menu"));
    EXPECT_TRUE(m_frame->Status()->GetLabel().StartsWith("Not taken out")) << m_frame->Status()->GetLabel();
    EXPECT_TRUE(fs::exists(other / "rsrc" / "res.zip"));
    EXPECT_NE(ReadText(entry).find("Name=Someone else's\n"), std::string::npos);
}

// The two folders differ in their parent alone. If packages were kept by the folder's last name,
// the second make would replace the first, and Add to menu in the first window would install the
// second window's cat.
TEST_F(MakerTest, TwoWindowsOnFoldersOfOneNameEachAddTheirOwnCards)
{
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    fs::create_directories(m_root / "B" / "Our sounds");
    Write(m_root / "B" / "Our sounds" / "Katze.wav", ToneWav(600, 1.0));
    Open();
    MakerFrame* other = new MakerFrame();
    other->Show();
    other->OpenFolder((m_root / "B" / "Our sounds").string());
    ASSERT_TRUE(PumpUntil([other] { return !other->IsMaking(); }));
    EXPECT_NE(other->PackageFolder(), m_frame->PackageFolder());
    Press(Button("Add to menu"));
    ASSERT_TRUE(PumpUntil([this] { return m_frame->Status()->GetLabel().StartsWith("Added"); }))
        << m_frame->Status()->GetLabel();
    // Without a title of its own the game takes the folder's name, so Our sounds becomes
    // our_sounds.
    const fs::path fields = m_root / "data" / "tavrino" / "our_sounds" / "rsrc" / "res" / "fields";
    EXPECT_TRUE(fs::exists(fields / "hund.wav"));
    EXPECT_FALSE(fs::exists(fields / "katze.wav"));
    // TearDown closes just m_frame, but it waits until no top-level window is left, so this one
    // has to be closed here.
    other->Close(true);
}

TEST_F(MakerTest, EveryTextOfAMakeIsDrawnOnTheWindowsThread)
{
    // A card with its photo, a lettered one, the players' numbers and the contact sheet.
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    Write(Media("Hund.png"), PngBytes());
    Write(Media("Katze.wav"), ToneWav(700, 1.0));
    // Reset after the window was shown, so that the count covers the make and nothing before it.
    textLaidOutElsewhere = 0;
    Open();
    // A make that failed early would lay out no text and leave the count at 0, so the two cards
    // are required first.
    ASSERT_EQ(m_frame->Made().cards.size(), 2u) << m_frame->Made().failure;
    EXPECT_EQ(textLaidOutElsewhere, 0);
}

TEST_F(MakerTest, AWindowClosedDuringAMakeStopsItAndLeavesNothing)
{
    // Lettered cards: each is drawn on the window's thread, so the make cannot get past
    // the first without this thread's help.
    for (int i = 0; i < 40; ++i)
        Write(Media("Ton " + std::to_string(i) + ".wav"), ToneWav(300 + 20 * i, 0.3));
    // Open is not used here because it would wait for the make to end.
    m_frame->OpenFolder((m_root / "Our sounds").string());
    // The first card's button appears while the make still has others to do, which is the moment
    // wanted for closing.
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->CardButtons().empty(); }));
    ASSERT_TRUE(m_frame->IsMaking());
    // Read before the close, as the frame may not be asked afterwards.
    const fs::path package = m_frame->PackageFolder();
    m_frame->Close();
    // The window deletes itself, and TearDown must not close it a second time.
    m_frame = nullptr;
    ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); })) << "the window stayed";
    EXPECT_FALSE(fs::exists(package)) << "the make went on to the end";
    std::vector<std::string> left;
    // The maker's data folder, two levels up, still has to exist to be listed, but neither the
    // package nor any folder around it may remain.
    for (const fs::directory_entry& entry : fs::directory_iterator(package.parent_path().parent_path()))
        left.push_back(entry.path().filename().string());
    // The message is built only when the check fails, and then the list has a first name to show.
    EXPECT_TRUE(left.empty()) << left[0];
}

TEST_F(MakerTest, ARecordingsOutlineIsMadeWhileTheWindowAnswers)
{
    // Two minutes of sound give the outline enough work that it cannot be ready by chance when the
    // press returns.
    Write(Media("Lang.wav"), SoftThenLoud(60, 60));
    Open();
    ASSERT_EQ(m_frame->CardButtons().size(), 1u);

    // The press returns at once: the outline comes later, from a thread of its own.
    Press(m_frame->CardButtons()[0]);
    // No event may run between the press and this check, or the finished outline could already
    // have been delivered.
    EXPECT_FALSE(m_frame->Waveform()->HasOutline()) << "the outline was made on the window's thread";
    bool answered = false;
    // A call queued on the window's event loop runs only if the loop is free, so its flag shows
    // that the window still answers.
    m_frame->CallAfter([&answered] { answered = true; });
    EXPECT_TRUE(PumpUntil([&answered] { return answered; }));
    ASSERT_TRUE(PumpUntil([this] { return m_frame->Waveform()->HasOutline(); })) << "no outline came";
    EXPECT_NEAR(m_frame->Waveform()->From(), m_frame->Made().cards[0].sound.from, 0.01);
}

TEST_F(MakerTest, ATitleIsAtMost200Characters)
{
    // The window's field takes no more, pasted or typed.
    m_frame->TitleField()->ChangeValue(wxString('x', 199));
    // This character is the 200th and fits. Of the next ten thousand none may enter, not even the
    // first.
    m_frame->TitleField()->WriteText("y");
    m_frame->TitleField()->WriteText(wxString('z', 10000));
    EXPECT_EQ(m_frame->TitleField()->GetValue().length(), 200u);
    EXPECT_EQ(m_frame->TitleField()->GetValue().Find('z'), wxNOT_FOUND);
    // A longer text set whole is cut, not emptied.
    m_frame->TitleField()->SetValue(wxString::FromUTF8("\u00fc") + wxString('w', 9999));
    EXPECT_EQ(m_frame->TitleField()->GetValue(), wxString::FromUTF8("\u00fc") + wxString('w', 199));

    // Nor does the engine take more, counted in characters, not bytes.
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    struct Case
    {
        size_t characters;
        int status;
    };
    // 200 of these characters are 400 bytes, so a limit counted in bytes would refuse the first
    // case. Status 0 is success and 2 the refusal of the title.
    for (const Case& c : {Case{200, 0}, Case{201, 2}})
    {
        MakeOptions options;
        for (size_t i = 0; i < c.characters; ++i)
            options.title += "\u00fc";
        MakeListener quiet;
        // The maker is run here without the window, so the limit is shown to hold apart from the
        // text field's own.
        const MakeResult made = PackageMaker(Media("").string(), (m_root / "out").string(), options, quiet).Run();
        EXPECT_EQ(made.status, c.status) << c.characters << ": " << made.failure;
        if (c.status == 2)
        {
            EXPECT_NE(made.failure.find("at most 200"), std::string::npos) << made.failure;
        }
    }

    // An empty title goes into the menu as the folder's name.
    Open();
    // The field is emptied after the make, so the folder's name has to be put back before the game
    // is added.
    m_frame->TitleField()->SetValue("");
    Press(Button("Add to menu"));
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking() && m_frame->Status()->GetLabel().StartsWith("Added"); }))
        << m_frame->Status()->GetLabel();
    EXPECT_NE(ReadText(m_root / "data" / "applications" / "org.tavrino.Tavrino.our_sounds.desktop").find("\nName=Our sounds\n"),
              std::string::npos);
}

TEST_F(MakerTest, WhatWasChosenIsBackWhenTheFolderIsOpenedAgain)
{
    Write(Media("Oma singt.wav"), SoftThenLoud(6, 6));
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    Open();
    ASSERT_EQ(m_frame->CardButtons().size(), 2u);
    // The card is found by its recording, so the test does not depend on how cards are ordered.
    const size_t oma = m_frame->Made().cards[0].soundFile == "Oma singt.wav" ? 0 : 1;
    Press(m_frame->CardButtons()[oma]);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->Waveform()->HasOutline(); }));
    m_frame->Waveform()->Choose(1.0);
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); }));
    m_frame->TitleField()->SetValue("Omas Lieder");
    m_frame->BoardChoice()->SetSelection(3);
    // SetSelection sends no event, so the one that a user's choice would send is made by hand.
    // Entry 3 is the board of 4 columns checked after the reopening.
    wxCommandEvent chosen(wxEVT_CHOICE, m_frame->BoardChoice()->GetId());
    chosen.SetInt(3);
    m_frame->BoardChoice()->GetEventHandler()->ProcessEvent(chosen);
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); }));
    Press(Button("Add to menu"));
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking() && m_frame->Status()->GetLabel().StartsWith("Added"); }))
        << m_frame->Status()->GetLabel();

    // Kept as it was made, before the window closes; back in a new window.
    Reopen();
    EXPECT_EQ(m_frame->TitleField()->GetValue(), "Omas Lieder");
    EXPECT_EQ(m_frame->BoardChoice()->GetSelection(), 3);
    ASSERT_EQ(m_frame->Made().cards.size(), 2u) << m_frame->Made().failure;
    // The board's width is read from the new package, which shows that the choice was used in the
    // make and not just put back into the control.
    EXPECT_EQ(m_frame->Made().columns, 4);
    for (const MadeCard& card : m_frame->Made().cards)
        if (card.soundFile == "Oma singt.wav")
        {
            EXPECT_NEAR(card.sound.from, 1.0, 0.001);
            EXPECT_TRUE(card.sound.chosenByHand);
        }
    const fs::path kept = MakerMemory::For(Media("").string()).File();
    EXPECT_EQ(kept.parent_path().parent_path(), m_root / "data" / "tavrino-maker");
    // One file in the folder: the memory itself, with nothing left over from its writing.
    EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent_path()), fs::directory_iterator()), 1)
        << "a temporary file was left";
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "Our sounds"), fs::directory_iterator()), 2)
        << "written into the family's folder";

    // A change in the new window, then Add to menu: the game in the menu is the new one.
    const fs::path installed = m_root / "data" / "tavrino" / "omas_lieder" / "rsrc" / "res" / "fields";
    const std::string before = ReadText(installed / "oma_singt.wav");
    ASSERT_FALSE(before.empty());
    // The frame is a new one, so its buttons and its cards are asked for again.
    Press(m_frame->CardButtons()[m_frame->Made().cards[0].soundFile == "Oma singt.wav" ? 0 : 1]);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->Waveform()->HasOutline(); }));
    // The press follows with no wait between, while the card is to be made again from 7 s. Adding
    // has to wait for that make, or the menu would get the part from 1 s and the bytes below would
    // be equal.
    m_frame->Waveform()->Choose(7.0);
    Press(Button("Add to menu"));
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking() && m_frame->Status()->GetLabel().StartsWith("Added"); }))
        << m_frame->Status()->GetLabel();
    EXPECT_NE(ReadText(installed / "oma_singt.wav"), before);
}

TEST_F(MakerTest, WhatIsKeptIsReadAsUntrustedText)
{
    Write(Media("Oma singt.wav"), SoftThenLoud(6, 6));
    // The place depends on the folder's path, so the file can be written before the window opens
    // that folder for the first time.
    const fs::path kept = MakerMemory::For(Media("").string()).File();
    ASSERT_FALSE(kept.empty());
    fs::create_directories(kept.parent_path());
    struct Case
    {
        std::string text;
        wxString title;  // the title the window shows
        double from;     // where the card's part starts; < 0: make's own choice
    };
    // Each text is a whole memory file and goes through a real make. The second case ends in a
    // good line, which shows that bad lines before it do not stop the reading. The oversized one
    // also begins with good lines, 2 MiB of filler behind them, and they must not count. The
    // length 13 is given where the text contains a zero byte, at which it would otherwise end.
    const Case cases[] = {
        {"title Lieder\npart 2.5 Oma singt.wav\n", "Lieder", 2.5},
        // Unknown lines, values out of bounds and lines cut short are passed over.
        {"colour red\ntitle " + std::string(201, 'x') + "\nboard 99999999999999999999\npart nan Oma singt.wav\n"
         "part -1 Oma singt.wav\npart 3\npart 2.5 Oma singt.wav",
         "Our sounds", 2.5},
        // Far too large to be the window's own: none of it is read.
        {"title Lieder\npart 2.5 Oma singt.wav\n" + std::string(2 << 20, '#'), "Our sounds", -1},
        // Titles with control or bidi-override characters are not shown.
        {std::string("title Li\0der\n", 13), "Our sounds", -1},
        {"title Li\x1b[31mder\n", "Our sounds", -1},
        {"title Li\u202Eder\n", "Our sounds", -1},
        // A part past the recording's end: dropped, said, and the automatic part taken.
        {"part 999999 Oma singt.wav\n", "Our sounds", -1},
    };
    for (const Case& c : cases)
    {
        // Written just before the folder is opened, over whatever the window kept from the case
        // before, so the cases do not depend on each other.
        Write(kept, c.text);
        Open();
        EXPECT_EQ(m_frame->TitleField()->GetValue(), c.title);
        ASSERT_EQ(m_frame->Made().cards.size(), 1u) << m_frame->Made().failure;
        if (c.from >= 0)
        {
            EXPECT_NEAR(m_frame->Made().cards[0].sound.from, c.from, 0.001);
        }
        else
        {
            // The make's own choice lies at the loud half from 6 s on, well away from the 2.5 s of
            // a part that was taken from the file.
            EXPECT_GT(m_frame->Made().cards[0].sound.from, 5.5);
        }
    }
    // The status is that of the last case, so the case with the part past the end has to stay last
    // in the table.
    EXPECT_TRUE(m_frame->Status()->GetLabel().StartsWith("The part kept for Oma singt.wav started past")) << m_frame->Status()->GetLabel();
    // The file is not written anew this time: the window opens the folder with what it kept itself
    // after dropping the part.
    Open();
    EXPECT_EQ(m_frame->Made().cards.size(), 1u) << "dropped from what is kept as well";
}

TEST_F(MakerTest, TheWindowFitsTheScreenAndItsDialogOpensOnAFolder)
{
    const wxDisplay display(m_frame);
    EXPECT_TRUE(display.GetClientArea().Contains(m_frame->GetRect()))
        << m_frame->GetRect().GetBottom() << " below " << display.GetClientArea().GetBottom();
    // A screen smaller than the window, its panels taking the top and the left.
    const wxRect small(40, 30, 700, 500);
    // The area starts at 40, 30 and not at the corner, so a window that was merely made smaller
    // but left at 0, 0 would fail.
    m_frame->FitTo(small);
    EXPECT_TRUE(small.Contains(m_frame->GetRect())) << m_frame->GetRect().GetBottom();

    // Before any folder was opened the dialog starts in the home folder; afterwards it starts in
    // the folder last opened.
    EXPECT_EQ(m_frame->FolderToOpenFrom(), wxGetHomeDir()) << "opens on the toolkit's empty Recent";
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    Open();
    EXPECT_EQ(m_frame->FolderToOpenFrom(), (m_root / "Our sounds").string());
}

TEST_F(MakerTest, TheLeftOutListGrowsWithTheWindow)
{
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    Write(Media("Kaputt.m4a"), "not a recording at all");
    Open();
    // Readable at the window's own size, the photos shown too.
    Press(m_frame->CardButtons()[0]);
    // Showing the photos takes height from the rest of the window, so the list is measured in its
    // tightest state.
    Press(Button("Picture..."));
    // Layout applies the new sizes at once; otherwise the list would keep its old height until an
    // event was handled.
    m_frame->Layout();
    EXPECT_GE(m_frame->LeftOutList()->GetSize().y, 60);
    EXPECT_FALSE(Button("Its video's picture")->IsEnabled()) << "a recording has no video's picture";
    m_frame->SetSize(860, 700);
    m_frame->Layout();
    const int small = m_frame->LeftOutList()->GetSize().y;
    // The window gains 450 pixels in height, of which the list must get more than 60.
    m_frame->SetSize(860, 1150);
    m_frame->Layout();
    EXPECT_GT(m_frame->LeftOutList()->GetSize().y, small + 60);
}

TEST_F(MakerTest, TheGameIsStartingIsNotSaidLongAfter)
{
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    Open();
    Press(Button("Play"));
    // Checked first, because a game that did not start leaves no process to end below, and kill
    // with 0 would signal the test's own process group.
    ASSERT_GT(m_frame->GameProcess(), 0) << m_frame->Status()->GetLabel();
    EXPECT_EQ(m_frame->Status()->GetLabel(), "The game is starting.");
    // The text must go away by itself, with no further press; what replaces it is left open.
    EXPECT_TRUE(PumpUntil([this] { return m_frame->Status()->GetLabel() != "The game is starting."; }));
    // The game is a process of its own and would outlive the test.
    kill(pid_t(m_frame->GameProcess()), SIGTERM);
}

TEST_F(MakerTest, ShareSavesTheGameAsOneFileThatTheMakerOpensAndPlays)
{
    Write(Media("Klavier.wav"), ToneWav(440, 1.0));
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    Open();
    const fs::path file = m_root / "Oma.tavrino";
    wxString offered;
    // Stands in for the file dialog, which would wait for a user. It captures local variables by
    // reference, so it may be called only while this test runs, and it notes the name that the
    // window proposes.
    m_frame->SetShareFileChooser([&](const wxString& name) {
        offered = name;
        return wxString(file.string());
    });
    Press(Button("Share..."));
    EXPECT_EQ(offered, "Our sounds.tavrino");
    ASSERT_TRUE(fs::is_regular_file(file)) << m_frame->Status()->GetLabel();
    EXPECT_TRUE(m_frame->Status()->GetLabel().StartsWith("Shared as " + file.string()));

    // Opened again: the same cards, played from a staging folder of the maker's own.
    std::vector<std::string> made;
    // The names are copied before OpenShared, since that call replaces the cards of the make.
    for (const MadeCard& card : m_frame->Made().cards)
        made.push_back(card.name);
    m_frame->OpenShared(file.string());
    std::vector<std::string> shown;
    for (wxButton* card : m_frame->CardButtons())
        shown.push_back(std::string(card->GetLabel().utf8_str()));
    EXPECT_EQ(shown, made);
    const fs::path staging = m_frame->PackageFolder();
    // The staging folder lies directly in the maker's data folder, one level higher than the
    // package of a make.
    EXPECT_EQ(staging.parent_path(), m_root / "data" / "tavrino-maker");
    EXPECT_TRUE(fs::is_regular_file(staging / "rsrc" / "res.zip"));
    EXPECT_FALSE(m_frame->TitleField()->IsEnabled()) << "a shared game is played as it was made";
    EXPECT_TRUE(Button("Add to menu")->IsEnabled());

    // If the name is not found the index equals the size, which the next line turns into a failure
    // before the index is used.
    const size_t dog = size_t(std::find(made.begin(), made.end(), "hund") - made.begin());
    ASSERT_LT(dog, made.size());
    const size_t before = Capture().size();
    Press(m_frame->CardButtons()[dog]);
    ASSERT_TRUE(PumpUntil([&] { return Capture().size() > before + 44100 / 2; }));
    Pump(100);
    const std::vector<int16_t> heard = Capture();
    size_t loud = before;
    // The same search for the start of the tone as for a made package, so both ways of playing are
    // held to one measure.
    while (loud < heard.size() && std::abs(heard[loud]) < 1000)
        ++loud;
    ASSERT_LT(loud + 4410, heard.size()) << "nothing was heard";
    EXPECT_GT(Strength(heard, loud, 1200), 20 * Strength(heard, loud, 440)) << "the dog's card";

    // A folder opened next: the staging folder goes.
    m_frame->OpenFolder((m_root / "Our sounds").string());
    // Checked while the new make is still running: the folder goes when the shared game is left,
    // not when the make ends.
    EXPECT_FALSE(fs::exists(staging));
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); }));
}

TEST_F(MakerTest, AFileThatIsNotASharedGameIsRefusedInWordsAndLeavesNothing)
{
    const fs::path file = m_root / "farm.tavrino";
    // The bytes start like a ZIP archive but have nothing valid behind them, so a look at the
    // signature alone would let the file in.
    Write(file, "PK\3\4 not a shared game");
    m_frame->OpenShared(file.string());
    EXPECT_TRUE(m_frame->Status()->GetLabel().StartsWith("Not opened: ")) << m_frame->Status()->GetLabel();
    EXPECT_TRUE(m_frame->CardButtons().empty());
    EXPECT_FALSE(Button("Add to menu")->IsEnabled());
    // Either state is accepted, as a refusal may come before or after the maker's folder is
    // created; what counts is that nothing lies in it.
    EXPECT_TRUE(!fs::exists(m_root / "data" / "tavrino-maker") || fs::is_empty(m_root / "data" / "tavrino-maker"));
}

namespace
{

// The red, green and blue in the middle of a card's picture in a package.
std::tuple<int, int, int> CardColour(const fs::path& package, const std::string& element)
{
    wxImage card;
    if (!card.LoadFile((package / "rsrc" / "res" / "fields" / (element + ".gif")).string(), wxBITMAP_TYPE_GIF))
        return {-1, -1, -1};
    const int x = card.GetWidth() / 2, y = card.GetHeight() / 2;
    // Each channel is cut down to eight steps of 32, so small shifts from scaling and the palette
    // do not matter: 224 becomes 7 and 32 becomes 1. A picture that cannot be loaded gives -1 in
    // all three, which equals no real colour.
    return {card.GetRed(x, y) / 32, card.GetGreen(x, y) / 32, card.GetBlue(x, y) / 32};
}

ino_t Inode(const fs::path& path)
{
    struct stat info;
    // A file that was carried over keeps its number, while one written anew beside the old gets
    // another. A missing file gives 0.
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}
}

TEST_F(MakerTest, EachCardsChoicesRemakeItAloneWhileTheOthersStayPlayableAndAreKept)
{
    Write(Media("Oma.wav"), SoftThenLoud(6, 6));
    Write(Media("Opa.wav"), ToneWav(660, 2.0));
    Write(Media("Hund.wav"), ToneWav(1200, 1.0));
    Write(Media("Garten.png"), ColourPng(224, 32, 32));
    Write(Media("Opa.png"), ColourPng(32, 32, 224));
    Open();
    const std::vector<wxButton*> buttons = m_frame->CardButtons();
    ASSERT_EQ(buttons.size(), 3u);
    // The cards are asked for on every call, because their order and number change as the test
    // goes on. For a recording with no card the result is the number of cards, which is no valid
    // index.
    const auto index = [this](const std::string& file) {
        const std::vector<MadeCard>& cards = m_frame->Cards();
        return size_t(std::find_if(cards.begin(), cards.end(), [&](const MadeCard& c) { return c.soundFile == file; }) -
                      cards.begin());
    };
    const fs::path fields = fs::path(m_frame->PackageFolder()) / "rsrc" / "res" / "fields";
    const std::tuple<int, int, int> red{7, 1, 1}, blue{1, 1, 7};
    // Opa's photo has the same name as his recording and is on his card without any choice; the
    // later steps take it away from him.
    EXPECT_EQ(CardColour(m_frame->PackageFolder(), "opa"), blue);
    // Taken before the first choice, to tell afterwards which files were replaced and which were
    // left alone.
    std::map<std::string, ino_t> before;
    for (const char* file : {"hund.wav", "hund.gif", "opa.wav", "opa.gif", "oma.wav"})
        before[file] = Inode(fields / file);

    // A part of 2 s chosen for Oma's card; while it is made the other cards answer.
    Press(buttons[index("Oma.wav")]);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->Waveform()->HasOutline(); }));
    // The second number is the part's length: it runs from 1 s to 3 s.
    m_frame->Waveform()->Choose(1.0, 2.0);
    ASSERT_TRUE(m_frame->IsMaking());
    EXPECT_EQ(m_frame->Status()->GetLabel(), wxString::FromUTF8("Making the card \u201cOma\u201d again..."));
    // The same pointers, not just equal labels: the buttons were not deleted and put up again.
    EXPECT_EQ(m_frame->CardButtons(), buttons) << "the cards stay while the make runs";
    // Pressed in the middle of the make and with no wait before the check, so the card has to be
    // shown by the press itself.
    Press(buttons[index("Hund.wav")]);
    EXPECT_EQ(m_frame->CardNameField()->GetValue(), "Hund") << "a click during the make shows its card";
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); }));
    EXPECT_EQ(m_frame->CardButtons(), buttons) << "no card was put up again";
    const MadeCard& oma = m_frame->Cards()[index("Oma.wav")];
    EXPECT_NEAR(oma.sound.from, 1.0, 0.001);
    EXPECT_NEAR(oma.seconds, 2.0, 0.02);
    for (const char* file : {"hund.wav", "hund.gif", "opa.wav", "opa.gif"})
        EXPECT_EQ(Inode(fields / file), before[file]) << file << " was made again";
    // The counterpart of the loop above: without it, a make that did nothing would pass.
    EXPECT_NE(Inode(fields / "oma.wav"), before["oma.wav"]);
    EXPECT_EQ(m_frame->CardNameField()->GetValue(), "Hund") << "the card shown stays shown";

    // Oma's picture from the folder's photos, by a click; Opa's photo dropped on the dog's
    // card; a photo from elsewhere refused.
    Press(buttons[index("Oma.wav")]);
    Press(Button("Picture..."));
    std::vector<wxString> photos;
    for (wxButton* photo : m_frame->PhotoButtons())
        photos.push_back(photo->GetLabel());
    // Only the pictures are offered, the three recordings are not.
    EXPECT_EQ(photos, (std::vector<wxString>{"Garten.png", "Opa.png"}));
    Press(Button("Garten.png"));
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); }));
    EXPECT_EQ(CardColour(m_frame->PackageFolder(), "oma"), red);
    // A file from outside the folder, and no picture either; the refusal comes at once and starts
    // no make.
    m_frame->DropOnCard(index("Hund.wav"), "/etc/hostname");
    EXPECT_TRUE(m_frame->Status()->GetLabel().StartsWith("Only a photo from ")) << m_frame->Status()->GetLabel();
    EXPECT_FALSE(m_frame->IsMaking());
    m_frame->DropOnCard(index("Hund.wav"), Media("Opa.png").string());
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); }));
    EXPECT_EQ(CardColour(m_frame->PackageFolder(), "hund"), blue);
    // Moving the photo to the dog has to change two cards: the one that gets it and the one that
    // loses it.
    EXPECT_NE(CardColour(m_frame->PackageFolder(), "opa"), blue) << "a photo is on one card";

    // The dog named; Opa left out.
    Press(buttons[index("Hund.wav")]);
    m_frame->CardNameField()->SetValue("Bello");
    // Setting the text does not finish the entry, so the event of the Enter key is sent by hand to
    // make the name count.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, m_frame->CardNameField()->GetId());
    m_frame->CardNameField()->GetEventHandler()->ProcessEvent(enter);
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); }));
    EXPECT_EQ(m_frame->CardButtons()[index("Hund.wav")]->GetLabel(), "Bello");
    Press(m_frame->CardButtons()[index("Opa.wav")]);
    Press(Button("Leave out"));
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); }));
    ASSERT_EQ(m_frame->Cards().size(), 2u);
    const wxArrayString leftOut = m_frame->LeftOutList()->GetStrings();
    // A card left out on purpose is listed with its reason, next to any files that could not be
    // read.
    EXPECT_NE(leftOut.Index("Opa.wav: left out, as chosen in the window"), wxNOT_FOUND);

    // All of it back in a new window, and Opa brought back.
    Reopen();
    // Two cards, not three: leaving one out is kept like the other choices.
    ASSERT_EQ(m_frame->Cards().size(), 2u);
    EXPECT_EQ(m_frame->CardButtons()[index("Hund.wav")]->GetLabel(), "Bello");
    EXPECT_EQ(CardColour(m_frame->PackageFolder(), "hund"), blue);
    EXPECT_EQ(CardColour(m_frame->PackageFolder(), "oma"), red);
    EXPECT_NEAR(m_frame->Cards()[index("Oma.wav")].seconds, 2.0, 0.02);
    // Opa's recording is the one left out, so the press needs no selection in the list first.
    Press(Button("Bring back"));
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaking(); }));
    EXPECT_EQ(m_frame->Cards().size(), 3u);
    // Three recordings and two photos, the five files written at the start.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "Our sounds"), fs::directory_iterator()), 5)
        << "written into the family's folder";
}
