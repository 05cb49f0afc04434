#ifndef GAME_GAME_ROUND_H
#define GAME_GAME_ROUND_H

#include <wx/string.h>

class BoardPanel;
class Card;
class GameController;

/// One dealt game: the deal, the turns, the scores and the end.
class GameRound
{
public:
    /// Deals a new game onto the panel's cards.
    GameRound(GameController& controller, BoardPanel& panel);
    /// Turns every card of the board face down and unlinks it.
    ~GameRound();

    /// A card of this round has just turned face up.
    void OnCardPicked(Card* card);

    int CurrentPlayer() const { return m_currentPlayer; }
    /// Cards taken by player 1 or 2.
    int Score(int player) const;
    /// Whether every card in play is taken.
    bool IsOver() const;
    /// "active", "inactive", "won" or "lost".
    wxString PlayerStatus(int player) const;

    /// Cards dealt; the whole board unless the package cannot fill it.
    int CardsInPlay() const { return m_cardsInPlay; }
    Card* FirstPick() const { return m_firstPick; }

    /// Whether a comparison of this round waits in a pause.
    bool IsWaiting() const { return m_waiting > 0; }
    /// Gives the cards back to the board ahead of destruction: a comparison that
    /// still waits in a pause then finds the round ended and drops itself.
    void Leave();

private:
    void Compare(Card* first, Card* second);
    void Deal();

    GameController& m_controller;
    BoardPanel& m_panel;
    Card* m_firstPick = nullptr;
    int m_currentPlayer = 1;
    int m_scores[2] = {0, 0};
    int m_cardsInPlay = 0;
    int m_waiting = 0;
    bool m_left = false;
};

#endif
