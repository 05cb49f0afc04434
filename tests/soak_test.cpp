// Thousands of random mouse events and menu commands, inside turns' pauses and
// outside them, with the game's invariants checked after every one.
#include "app/main_frame.h"
#include "board/board_panel.h"
#include "board/card.h"
#include "game/game_controller.h"
#include "game/game_round.h"
#include "game/pause.h"
#include "tests/gui_support.h"

#include <gtest/gtest.h>

#include <map>
#include <algorithm>
#include <random>

#include <wx/stopwatch.h>

namespace
{
class Soak
{
public:
    explicit Soak(GameWindow& window) : m_window(window), m_random(20261215) {}

    void Act(int depth = 0)
    {
        ++m_events;
        BoardPanel* board = m_window.Board();
        const wxSize size = board->GetClientSize();
        const int kind = Pick(100);
        if (kind < 50)
            Mouse(board, RandomPoint(), wxEVT_LEFT_DOWN);
        else if (kind < 60)
            Mouse(board, RandomPoint(), wxEVT_LEFT_DCLICK);
        else if (kind < 70)
            Mouse(board, wxPoint(Pick(size.x), Pick(size.y)), wxEVT_MOTION);
        else if (kind < 75)
            Mouse(board, RandomPoint(), wxEVT_RIGHT_DOWN);
        else if (kind < 80)
            Mouse(board, RandomPoint(), wxEVT_LEFT_UP);
        else if (kind < 83)
            Command(ID_NewGame);
        else if (kind < 85)
            Command(ID_About);
        else if (depth < 3)
        {
            // Queued: these land inside the next pause, if one starts, or at the next yield.
            for (int n = Pick(3) + 1; n > 0; --n)
                m_window.Frame()->CallAfter([this, depth] { Act(depth + 1); });
        }
        Check();
    }

    void Check()
    {
        GameRound* round = m_window.Round();
        int taken = 0;
        std::map<wxString, int> takenPerElement;
        for (Card* card : m_window.Board()->GetCards())
        {
            if (card->GetOwner() == 0)
                continue;
            ++taken;
            EXPECT_TRUE(card->IsRevealed());
            EXPECT_TRUE(card->GetOwner() == 1 || card->GetOwner() == 2);
            ++takenPerElement[card->GetElement().Lower()];
        }
        EXPECT_EQ(round->Score(1) + round->Score(2), taken);
        for (const auto& [element, count] : takenPerElement)
            EXPECT_EQ(count % 2, 0) << element;  // taken two by two, matching
        if (Card* first = round->FirstPick())
        {
            EXPECT_TRUE(first->IsRevealed());
            EXPECT_EQ(first->GetOwner(), 0);
        }
        EXPECT_EQ(round->IsOver(), taken == round->CardsInPlay());
        m_mostTaken = std::max(m_mostTaken, taken);
        if (taken > m_lastTaken)
            m_pairsTaken += (taken - m_lastTaken) / 2;
        m_lastTaken = taken;
        m_pausedChecks += Pause::IsRunning();
        m_failed = m_failed || testing::Test::HasFailure();
    }

    int Events() const { return m_events; }
    int MostTaken() const { return m_mostTaken; }
    int PairsTaken() const { return m_pairsTaken; }
    int PausedChecks() const { return m_pausedChecks; }
    bool Failed() const { return m_failed; }

private:
    int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }

    // On cells, on the lines between them, and off the grid.
    wxPoint RandomPoint()
    {
        BoardPanel* board = m_window.Board();
        const int w = board->GetCellWidth(), h = board->GetCellHeight();
        const int columns = board->GetController().GetColumns(), rows = board->GetController().GetRows();
        if (Pick(4) == 0)
            return wxPoint(10 + Pick(columns + 1) * w, 60 + Pick(rows + 1) * h);
        return wxPoint(Pick(columns * w + 30), Pick(rows * h + 80));
    }

    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_window.Frame()->GetEventHandler()->ProcessEvent(event);
    }

    GameWindow& m_window;
    std::mt19937 m_random;
    int m_events = 0;
    int m_mostTaken = 0;
    int m_lastTaken = 0;
    int m_pairsTaken = 0;
    int m_pausedChecks = 0;
    bool m_failed = false;
};
}

TEST(SoakTest, RandomPlayKeepsEveryInvariant)
{
    TestPackage p;
    MakeGamePackage(p, 4, 3, 30, 30, 8);
    p.Remove("fields/e1.wav");  // a sound and a picture the package lacks
    p.Remove("fields/e2.gif");
    {
        GameWindow window(p);
        DialogRecorder dialogs;
        // Short pauses, but longer than a repaint takes, which comes first in a pause: the
        // queued actions run after it, and a pause that ended before would see none of
        // them (under the sanitizers a repaint takes far longer than 5 ms).
        const wxStopWatch painting;
        for (int i = 0; i < 5; ++i)
            Render(window.Board());
        Pause::SetLength(std::max(5, int(3 * painting.Time() / 5)));
        Soak soak(window);
        while (soak.Events() < 5000 && !soak.Failed())
        {
            soak.Act();
            if (soak.Events() % 50 == 0)
                Pump(1);  // let queued events run outside a pause too
        }
        EXPECT_FALSE(Pause::IsRunning());
        // The run took many pairs, several in one game, and acted inside pauses. (Random
        // clicks and New Game every 30-odd events rarely take more than half a board, so
        // the depth of a single game varies with the deal: 6 to 12 cards at most per run.)
        EXPECT_GE(soak.PairsTaken(), 30);
        EXPECT_GE(soak.MostTaken(), 4);
        EXPECT_GT(soak.PausedChecks(), 100);
    }
    Pause::SetLength(100);
}
