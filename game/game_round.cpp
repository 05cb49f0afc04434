/*
 * Deals elements onto the board's cards, then takes picks two at a time: the first is remembered,
 * the second starts a pause and then the comparison. A match scores and keeps the turn; a miss
 * turns both cards back and passes it. The pause runs a nested event loop, so further picks or a
 * new game can arrive before the comparison, and the round's state must be consistent when it
 * starts.
 */
#include "game/game_round.h"

#include "assets/resource_manager.h"
#include "board/board_panel.h"
#include "board/card.h"
#include "game/deal.h"
#include "game/game_controller.h"
#include "game/pause.h"

#include <wx/log.h>
#include <wx/msgout.h>

namespace
{
const char* const kTraceMask = "tavrino-deal";
}

GameRound::GameRound(GameController& controller, BoardPanel& panel)
    : m_controller(controller), m_panel(panel)
{
    Deal();
}

void GameRound::Deal()
{
    wxArrayString ayFiles;
    theResourceManager->ListFiles(ayFiles, "fields", "*.*");
    wxArrayString ayElements;
    CollectElements(ayFiles, ayElements);
    for (const wxString& file : ayFiles)
        wxLogTrace(kTraceMask, "%s", "ayFiles[i]=" + file);
    for (const wxString& element : ayElements)
        wxLogTrace(kTraceMask, "%s", "ayElements[i]=" + element);

    const int cards = m_controller.GetColumns() * m_controller.GetRows();
    const DealPlan plan = PlanDeal(cards, int(ayElements.size()));
    for (const wxString& notice : {plan.shortfall, plan.unused})
    {
        if (!notice.empty())
            wxMessageOutputStderr().Printf("tavrino: %s\n", notice);
    }

    m_cardsInPlay = 2 * plan.pairs;
    DeckTable deck{};
    RandomGenerator& random = m_controller.GetRandom();
    // The shuffle seeds the generator, so the starting player drawn next follows from the same
    // clock value as the deal.
    ShuffleDeck(deck, m_cardsInPlay, plan.elements, random, uint32_t(m_controller.Now()));
    m_currentPlayer = random.Draw() % 2 + 1;

    const std::vector<Card*>& board = m_panel.GetCards();
    // The panel may hold fewer cards than the counts say, so both bounds are checked.
    for (int i = 0; i < cards && i < int(board.size()); ++i)
    {
        Card* card = board[i];
        // Cards the package cannot fill stay face down, out of the game.
        card->SetElement(i < m_cardsInPlay ? ayElements[deck[i]] : wxString());
        card->Reset();
        card->SetRound(i < m_cardsInPlay ? this : nullptr);
    }
    m_panel.Refresh(false);
}

GameRound::~GameRound()
{
    Leave();
}

void GameRound::Leave()
{
    if (m_left)
        return;
    // The destructor calls this again, perhaps after a newer round has dealt; the flag keeps that
    // second call from resetting the newer round's cards.
    m_left = true;
    m_firstPick = nullptr;
    const int cards = m_controller.GetColumns() * m_controller.GetRows();
    const std::vector<Card*>& board = m_panel.GetCards();
    for (int i = 0; i < cards && i < int(board.size()); ++i)
    {
        board[i]->Reset();
        if (board[i]->GetRound() == this)
            board[i]->SetRound(nullptr);
    }
}

void GameRound::OnCardPicked(Card* card)
{
    if (m_left)
        return;
    if (!m_firstPick)
    {
        m_firstPick = card;
        return;
    }
    Card* first = m_firstPick;
    m_firstPick = nullptr;  // a pick during the pause starts the next turn

    // A count rather than a flag, because calls can nest: two more picks during the pause enter
    // here again, Pause::Run returns true at once, and their comparison runs before the outer one.
    ++m_waiting;
    const bool completed = Pause::Run();
    --m_waiting;
    // New Game or the end of the program during the pause: the comparison is dropped.
    if (!completed || m_left)
        return;
    Compare(first, card);
}

void GameRound::Compare(Card* first, Card* second)
{
    if (!SameIgnoringAsciiCase(first->GetElement(), second->GetElement()))
    {
        first->SetRevealed(false);
        second->SetRevealed(false);
        // Player 1 gives 1 % 2 + 1 = 2, and player 2 gives 2 % 2 + 1 = 1.
        m_currentPlayer = m_currentPlayer % 2 + 1;
        m_panel.Refresh(false);
        return;
    }
    wxBitmap face = theResourceManager->LoadElementBitmap(second->GetElement());
    // An element without a usable picture, such as one with only sounds, shows the player's
    // picture instead.
    if (!face.IsOk())
        face = theResourceManager->LoadPlayerBitmap(m_currentPlayer, "active");
    first->SetFace(face);
    const wxBitmap flag = theResourceManager->LoadPlayerBitmap(m_currentPlayer, "flag");
    first->SetOwner(m_currentPlayer, flag);
    second->SetFace(face);
    second->SetOwner(m_currentPlayer, flag);
    m_scores[m_currentPlayer - 1] += 2;
    if (IsOver())
        theResourceManager->PlaySound("wav/winner");
}

int GameRound::Score(int player) const
{
    return player == 1 || player == 2 ? m_scores[player - 1] : 0;
}

bool GameRound::IsOver() const
{
    // With no cards in play this holds from the start, as 0 + 0 equals 0.
    return m_scores[0] + m_scores[1] == m_cardsInPlay;
}

wxString GameRound::PlayerStatus(int player) const
{
    // 3 - player is the opponent, 2 for 1 and 1 for 2. In a tie neither score is lower, so both
    // players have "won".
    if (IsOver())
        return Score(player) < Score(3 - player) ? "lost" : "won";
    return player == m_currentPlayer ? "active" : "inactive";
}
