#include "app/main_frame.h"
#include "assets/resource_manager.h"
#include "board/board_panel.h"
#include "board/card.h"
#include "game/deal.h"
#include "game/game_controller.h"
#include "game/game_round.h"
#include "game/pause.h"
#include "tests/gui_support.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/stopwatch.h>

namespace
{
int Taken(const GameWindow& window)
{
    int taken = 0;
    for (Card* card : window.Board()->GetCards())
        taken += card->GetOwner() != 0;
    return taken;
}

// Takes every pair with the current player, in card order.
void TakeAllPairs(const GameWindow& window)
{
    const auto& cards = window.Board()->GetCards();
    for (size_t i = 0; i < cards.size(); ++i)
    {
        if (cards[i]->GetOwner() != 0)
            continue;
        Click(window.Board(), int(i));
        Click(window.Board(), window.PartnerOf(int(i)));
    }
}

class TraceRecorder : public wxLog
{
public:
    std::vector<wxString> lines;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override
    {
        // The toolkit puts the mask in front: "(tavrino-deal) ".
        if (level == wxLOG_Trace)
            lines.push_back(text.AfterFirst(' '));
    }
};
}

TEST(GameTest, DealFollowsTheSortedElementsAndTheClockSeed)
{
    TestPackage p;
    MakeGamePackage(p, 4, 2, 30, 30, 6);
    p.File("fields/readme.txt", "x");
    GameWindow window(p);

    TraceRecorder* trace = new TraceRecorder;
    wxLog* previous = wxLog::SetActiveTarget(trace);
    wxLog::AddTraceMask("tavrino-deal");
    window.Board()->GetController().SetClock([] { return time_t(1765432100); });
    window.Board()->StartNewGame();
    wxLog::RemoveTraceMask("tavrino-deal");
    wxLog::SetActiveTarget(previous);

    // fields/e0 .. e5 and readme.txt sort to e0..e5 then an empty element.
    const char* elements[] = {"fields/e0", "fields/e1", "fields/e2", "fields/e3", "fields/e4", "fields/e5", ""};
    DeckTable deck{};
    RandomGenerator random;
    ShuffleDeck(deck, 8, 7, random, 1765432100u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(window.CardAt(i)->GetElement(), elements[deck[i]]) << i;
    EXPECT_EQ(window.Round()->CurrentPlayer(), random.Draw() % 2 + 1);

    ASSERT_EQ(trace->lines.size(), 13u + 7u);
    EXPECT_EQ(trace->lines[0], "ayFiles[i]=fields/e0.gif");
    EXPECT_EQ(trace->lines[12], "ayFiles[i]=fields/readme.txt");
    EXPECT_EQ(trace->lines[13], "ayElements[i]=fields/e0");
    EXPECT_EQ(trace->lines[19], "ayElements[i]=");
    delete trace;

    // Same second, same files: the same deal.
    std::vector<wxString> first;
    for (Card* card : window.Board()->GetCards())
        first.push_back(card->GetElement());
    window.Board()->StartNewGame();
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(window.CardAt(int(i))->GetElement(), first[i]);
}

TEST(GameTest, MatchScoresAndKeepsTheTurnMissTurnsBackAndPassesIt)
{
    TestPackage p;
    MakeGamePackage(p, 4, 2, 30, 30, 6);
    GameWindow window(p);
    GameRound* round = window.Round();
    const int player = round->CurrentPlayer();

    Click(window.Board(), 0);
    EXPECT_EQ(round->FirstPick(), window.CardAt(0));
    const int partner = window.PartnerOf(0);
    Click(window.Board(), partner);
    EXPECT_EQ(round->Score(player), 2);
    EXPECT_EQ(round->CurrentPlayer(), player);
    EXPECT_EQ(window.CardAt(0)->GetOwner(), player);
    // The pair shares one face picture and one flag.
    EXPECT_TRUE(window.CardAt(0)->GetFace().IsSameAs(window.CardAt(partner)->GetFace()));
    EXPECT_TRUE(window.CardAt(0)->GetFlag().IsSameAs(window.CardAt(partner)->GetFlag()));
    EXPECT_EQ(round->PlayerStatus(player), "active");
    EXPECT_EQ(round->PlayerStatus(3 - player), "inactive");

    int a = 0;
    while (window.CardAt(a)->GetOwner() != 0)
        ++a;
    const int b = window.StrangerOf(a);
    ASSERT_EQ(window.CardAt(b)->GetOwner(), 0);
    Click(window.Board(), a);
    Click(window.Board(), b);
    EXPECT_FALSE(window.CardAt(a)->IsRevealed());
    EXPECT_FALSE(window.CardAt(b)->IsRevealed());
    EXPECT_EQ(round->CurrentPlayer(), 3 - player);
    EXPECT_EQ(round->Score(1) + round->Score(2), 2);

    // A press on a taken card only plays its sound.
    Click(window.Board(), 0);
    EXPECT_EQ(round->FirstPick(), nullptr);
    EXPECT_EQ(round->CurrentPlayer(), 3 - player);
}

TEST(GameTest, ElementsThatDifferOnlyInCaseMakeAPair)
{
    TestPackage p;
    MakeGamePackage(p, 2, 1, 30, 30, 1);
    GameWindow window(p);
    DialogRecorder dialogs;  // neither spelling has a sound
    window.CardAt(0)->SetElement("fields/Ab");
    window.CardAt(1)->SetElement("fields/aB");
    Click(window.Board(), 0);
    Click(window.Board(), 1);
    EXPECT_NE(window.CardAt(0)->GetOwner(), 0);
    EXPECT_TRUE(window.Round()->IsOver());
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

TEST(GameTest, LastPairPlaysTheWinnerOnceAndShowsWhoWon)
{
    TestPackage p;
    MakeGamePackage(p, 4, 1, 30, 30, 2);
    p.Remove("wav/winner.wav");  // its box counts how often the winner sound is asked for
    GameWindow window(p);
    DialogRecorder dialogs;
    GameRound* round = window.Round();
    const int player = round->CurrentPlayer();
    TakeAllPairs(window);
    EXPECT_TRUE(round->IsOver());
    EXPECT_EQ(round->Score(player), 4);
    EXPECT_EQ(round->PlayerStatus(player), "won");
    EXPECT_EQ(round->PlayerStatus(3 - player), "lost");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "Sound 'wav/winner.wav' nicht gefunden oder defekt.");

    // Clicks on a finished game only play sounds.
    Click(window.Board(), 0);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(round->Score(player), 4);

    // A panel shows "won" on the screen too.
    const wxImage image = Render(window.Board());
    EXPECT_EQ(Pixel(image, player == 1 ? 25 : image.GetWidth() - 25, 15), Colour::Won);
    EXPECT_EQ(Pixel(image, player == 1 ? image.GetWidth() - 25 : 25, 15), Colour::Lost);
}

TEST(GameTest, EqualScoresMakeBothPlayersWinners)
{
    TestPackage p;
    MakeGamePackage(p, 4, 2, 30, 30, 4);
    GameWindow window(p);
    GameRound* round = window.Round();
    const auto untaken = [&](int except) {
        for (int i = 0; i < 8; ++i)
            if (window.CardAt(i)->GetOwner() == 0 && i != except &&
                (except < 0 || window.CardAt(i)->GetElement() != window.CardAt(except)->GetElement()))
                return i;
        return -1;
    };
    // The starter takes two pairs and misses; the other player takes the last two.
    const int starter = round->CurrentPlayer();
    for (int pair = 0; pair < 2; ++pair)
    {
        const int a = untaken(-1);
        Click(window.Board(), a);
        Click(window.Board(), window.PartnerOf(a));
    }
    const int a = untaken(-1);
    Click(window.Board(), a);
    Click(window.Board(), untaken(a));
    EXPECT_EQ(round->CurrentPlayer(), 3 - starter);
    TakeAllPairs(window);
    EXPECT_TRUE(round->IsOver());
    EXPECT_EQ(round->Score(1), 4);
    EXPECT_EQ(round->Score(2), 4);
    EXPECT_EQ(round->PlayerStatus(1), "won");
    EXPECT_EQ(round->PlayerStatus(2), "won");
}

TEST(GameTest, MissingFacePictureShowsTheFindersActivePicture)
{
    TestPackage p;
    MakeGamePackage(p, 2, 1, 40, 40, 1);
    p.Remove("fields/e0.gif");
    GameWindow window(p);
    const int player = window.Round()->CurrentPlayer();
    Click(window.Board(), 0);
    Click(window.Board(), 1);
    const wxImage image = Render(window.Board());
    // The 30 x 20 "active" picture centred in the cell (10, 60) of 40 x 40.
    EXPECT_EQ(Pixel(image, 15, 70), Colour::Active);
    EXPECT_EQ(window.CardAt(0)->GetOwner(), player);
}

// A board of four pairs where the first turn will miss: card a, then card b.
// Events queued for a pause must be handled inside it: a pause longer than any stall of a
// busy machine, so that its timer never ends it before they are.
struct LongPause
{
    LongPause() { Pause::SetLength(3000); }
    ~LongPause() { Pause::SetLength(100); }
};

class MissedTurnTest : public testing::Test
{
protected:
    MissedTurnTest()
    {
        MakeGamePackage(package, 4, 2, 30, 30, 4);
        window = std::make_unique<GameWindow>(package);
        round = window->Round();
        starter = round->CurrentPlayer();
        b = window->StrangerOf(a);
    }

    // The first card other than a and b, and after it the first that differs from `other`.
    int Another(int other = -1) const
    {
        for (int i = 0; i < 8; ++i)
            if (i != a && i != b && i != other &&
                (other < 0 || window->CardAt(i)->GetElement() != window->CardAt(other)->GetElement()))
                return i;
        return -1;
    }

    const LongPause pause;
    TestPackage package;
    std::unique_ptr<GameWindow> window;
    GameRound* round = nullptr;
    int starter = 0;
    const int a = 0;
    int b = -1;
};

TEST_F(MissedTurnTest, ClickDuringThePauseStartsTheNextTurn)
{
    const int c = Another();
    // c is clicked while the miss a/b waits in its pause.
    window->Frame()->CallAfter([&] { Click(window->Board(), c); });
    Click(window->Board(), a);
    Click(window->Board(), b);
    EXPECT_FALSE(window->CardAt(a)->IsRevealed());
    EXPECT_TRUE(window->CardAt(c)->IsRevealed());
    EXPECT_EQ(round->FirstPick(), window->CardAt(c));  // now the other player's first pick
    EXPECT_EQ(round->CurrentPlayer(), 3 - starter);
}

TEST_F(MissedTurnTest, TwoClicksDuringOnePauseAreComparedAtOnce)
{
    const int c = Another(), d = Another(c);
    ASSERT_GE(d, 0);
    window->Frame()->CallAfter([&] {
        Click(window->Board(), c);
        Click(window->Board(), d);  // compared at once: no pause inside a pause
        EXPECT_FALSE(window->CardAt(d)->IsRevealed());
        EXPECT_TRUE(window->CardAt(b)->IsRevealed());  // the outer comparison still waits
    });
    Click(window->Board(), a);
    Click(window->Board(), b);
    // Two misses pass the turn twice, back to the starter.
    EXPECT_EQ(round->CurrentPlayer(), starter);
    EXPECT_EQ(round->FirstPick(), nullptr);
    for (Card* card : window->Board()->GetCards())
        EXPECT_FALSE(card->IsRevealed());
}

TEST(GameTest, PauseLastsItsLengthAndDoesNotNest)
{
    Pause::SetLength(300);
    wxStopWatch watch;
    bool nestedReturnedAtOnce = false;
    wxTheApp->CallAfter([&] {
        // At once, not by the clock: a nested pause that ran a loop of its own would
        // handle this event before it returned.
        bool handledInside = false;
        wxTheApp->CallAfter([&] { handledInside = true; });
        EXPECT_TRUE(Pause::Run());
        nestedReturnedAtOnce = !handledInside && Pause::IsRunning();
    });
    EXPECT_TRUE(Pause::Run());
    // A lower bound only: a busy machine makes a pause longer, never shorter.
    EXPECT_GE(watch.Time(), 290);
    EXPECT_TRUE(nestedReturnedAtOnce);
    Pause::SetLength(100);
}

TEST(GameTest, NewGameDuringThePauseDropsTheWaitingComparison)
{
    const LongPause pause;
    TestPackage p;
    MakeGamePackage(p, 4, 2, 30, 30, 4);
    GameWindow window(p);
    const int a = 0, b = window.PartnerOf(0);
    window.Frame()->CallAfter([&] {
        wxCommandEvent newGame(wxEVT_MENU, ID_NewGame);
        window.Frame()->GetEventHandler()->ProcessEvent(newGame);
    });
    Click(window.Board(), a);
    Click(window.Board(), b);
    GameRound* round = window.Round();
    EXPECT_EQ(round->Score(1) + round->Score(2), 0);
    EXPECT_EQ(Taken(window), 0);
    for (Card* card : window.Board()->GetCards())
    {
        EXPECT_FALSE(card->IsRevealed());
        EXPECT_EQ(card->GetRound(), round);
    }
    // The new round plays on normally, with its own pause.
    Click(window.Board(), 0);
    Click(window.Board(), window.PartnerOf(0));
    EXPECT_EQ(round->Score(round->CurrentPlayer()), 2);
}

TEST(GameTest, ClosingTheWindowDuringThePauseIsSafe)
{
    const LongPause pause;
    TestPackage p;
    MakeGamePackage(p, 4, 2, 30, 30, 4);
    auto* window = new GameWindow(p);
    MainFrame* frame = window->Frame();
    frame->CallAfter([frame] { frame->Close(); });
    Click(window->Board(), 0);
    Click(window->Board(), window->StrangerOf(0));
    EXPECT_FALSE(Pause::IsRunning());
    delete window;
}
