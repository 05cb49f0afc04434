// The board a made package is dealt on: every card in every game, on a 1920 x 1080 screen.
#include "authoring/board_choice.h"

#include "game/board_limits.h"

#include <gtest/gtest.h>

namespace
{
// Whether some board of exactly `cards` cards fits the screen with cells of `side`.
bool AnyExactBoardFits(int cards, int side)
{
    for (int c = 1; c <= cards; ++c)
        if (cards % c == 0 && c * side <= BoardChoice::kCellsWidth && cards / c * side <= BoardChoice::kCellsHeight)
            return true;
    return false;
}
}

TEST(BoardChoiceTest, EveryCardIsDealtInAWindowThatFitsTheScreen)
{
    const struct
    {
        int pairs, cell;
        int columns, rows, chosenCell;
    } cases[] = {
        {7, 120, 7, 2, 120},    // seven sounds, all seven in every game
        {12, 120, 6, 4, 120},   // the default game's board
        {1, 120, 2, 1, 120},
        {18, 120, 6, 6, 120},
        {17, 120, 17, 2, 109},  // smaller cards, not a pair left out
        {40, 120, 10, 8, 112},
        {31, 120, 10, 6, 120},  // 62 cards fit no screen at 64 pixels: 30 pairs a game
        {1, 1024, 2, 1, 900},   // cards as large as asked would not fit
        {12, 40, 6, 4, 40},     // small cards stay as asked
    };
    for (const auto& c : cases)
    {
        const BoardChoice board = BoardChoice::Choose(c.pairs, wxSize(c.cell, c.cell), wxSize(64, 64));
        EXPECT_EQ((std::vector<int>{board.columns, board.rows, board.cell.x, board.cell.y}),
                  (std::vector<int>{c.columns, c.rows, c.chosenCell, c.chosenCell}))
            << c.pairs << " pairs of " << c.cell;
    }
}

TEST(BoardChoiceTest, APartOfTheCardsOnlyWhereNoBoardOfThemAllFits)
{
    for (const wxSize cell : {wxSize(120, 120), wxSize(160, 90)})
        for (int pairs = 1; pairs <= 300; ++pairs)
        {
            const BoardChoice board = BoardChoice::Choose(pairs, cell, wxSize(64, 64));
            const int cards = board.columns * board.rows;
            EXPECT_EQ(cards % 2, 0) << pairs;
            EXPECT_LE(cards, 2 * pairs) << pairs;
            EXPECT_LE(board.columns * board.cell.x, BoardChoice::kCellsWidth) << pairs;
            EXPECT_LE(board.rows * board.cell.y, BoardChoice::kCellsHeight) << pairs;
            EXPECT_GE(std::min(board.cell.x, board.cell.y), 64) << pairs;
            EXPECT_LE(board.cell.x, cell.x) << pairs;
            // The game shows it as chosen, its cells as they are.
            int columns = board.columns, rows = board.rows, width = board.cell.x, height = board.cell.y;
            EXPECT_TRUE(LimitCards(columns, rows).empty() && LimitCells(columns, rows, width, height).empty()) << pairs;
            if (cell.x == cell.y && cards < 2 * pairs)
            {
                EXPECT_FALSE(AnyExactBoardFits(2 * pairs, 64)) << pairs << " pairs: " << cards << " cards";
            }
        }
}

TEST(BoardChoiceTest, CellsAlreadyMadeStayAsTheyAre)
{
    // Fewer cards made than the board was chosen for: 13 pairs at 109 pixels.
    const BoardChoice board = BoardChoice::Choose(13, wxSize(109, 109), wxSize(109, 109));
    EXPECT_EQ(board.cell, wxSize(109, 109));
    EXPECT_EQ(board.columns * board.rows, 26);
}
