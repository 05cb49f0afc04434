/*
 * Reads the board's size from the package, limits it to the deck, and replaces one round by the
 * next on the same cards. A round whose comparison is still waiting is kept aside until a later
 * new game finds it finished.
 */
#include "game/game_controller.h"

#include "assets/resource_manager.h"
#include "game/board_limits.h"
#include "game/game_round.h"
#include "game/pause.h"

#include <wx/msgout.h>

#include <algorithm>

GameController::GameController(BoardPanel& panel)
    : m_columns(theResourceManager->GetNumber(1000)),
      m_rows(theResourceManager->GetNumber(1001)),
      m_panel(panel),
      m_clock([] { return time(nullptr); })
{
    const wxString limited = LimitCards(m_columns, m_rows);
    if (!limited.empty())
        wxMessageOutputStderr().Printf("tavrino: %s\n", limited);
}

GameController::~GameController()
{
    // A round's destructor asks this controller for the columns and rows, so the rounds go while
    // it is still whole.
    m_currentRound.reset();
    m_endedRounds.clear();
}

GameRound* GameController::NewGame()
{
    m_endedRounds.erase(std::remove_if(m_endedRounds.begin(), m_endedRounds.end(),
                                       [](const std::unique_ptr<GameRound>& r) { return !r->IsWaiting(); }),
                        m_endedRounds.end());
    if (m_currentRound)
    {
        // Leaving resets the board's cards, so it must happen before the new round deals onto
        // them.
        m_currentRound->Leave();
        if (m_currentRound->IsWaiting())
        {
            // The new game should not wait out the old turn's pause.
            Pause::CutShort();
            // OnCardPicked of this round is still on the stack and will read its members when the
            // pause returns.
            m_endedRounds.push_back(std::move(m_currentRound));
        }
        m_currentRound.reset();
    }
    m_currentRound = std::make_unique<GameRound>(*this, m_panel);
    return m_currentRound.get();
}
