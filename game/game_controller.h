#ifndef GAME_GAME_CONTROLLER_H
#define GAME_GAME_CONTROLLER_H

#include "game/random_generator.h"

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

class BoardPanel;
class GameRound;

/// Keeps the board's size and the round in play, and deals new rounds.
class GameController
{
public:
    explicit GameController(BoardPanel& panel);
    ~GameController();

    /// Ends the round in play and deals a new one onto the same cards.
    GameRound* NewGame();

    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    GameRound* GetCurrentRound() const { return m_currentRound.get(); }

    RandomGenerator& GetRandom() { return m_random; }
    /// Seconds since the epoch, the seed of every deal; tests may fix it.
    time_t Now() const { return m_clock(); }
    void SetClock(std::function<time_t()> clock) { m_clock = std::move(clock); }

private:
    int m_columns;
    int m_rows;
    BoardPanel& m_panel;
    std::unique_ptr<GameRound> m_currentRound;
    // Rounds ended while their comparison still waits in a pause; they leave
    // the board at once and are deleted once nothing on the stack uses them.
    std::vector<std::unique_ptr<GameRound>> m_endedRounds;
    RandomGenerator m_random;
    std::function<time_t()> m_clock;
};

#endif
