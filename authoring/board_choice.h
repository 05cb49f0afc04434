#ifndef AUTHORING_BOARD_CHOICE_H
#define AUTHORING_BOARD_CHOICE_H

#include <wx/gdicmn.h>

/// The board a made package is dealt on: every card made in every game, in a window
/// that fits a 1920 x 1080 screen, with smaller cells where the asked ones would not fit.
class BoardChoice
{
public:
    /// What of a 1920 x 1080 screen the board's cells may take: the game's window adds
    /// 17 x 67 pixels around them (the player panels and its edges), and its title bar,
    /// menu bar, frame and the desktop's own panels take up to some 40 x 113 more.
    static constexpr int kCellsWidth = 1920 - 40 - 17, kCellsHeight = 1080 - 113 - 67;
    /// Cells shrink to this side and no further to deal every card: a card of 64 pixels
    /// still shows its photo and takes a child's click.
    static constexpr int kSmallestCell = 64;

    /// Columns and rows for `pairs` pairs, and cells of at most `cell` and at least
    /// `smallest` (each side, but never more than `cell`; of the same proportion as `cell`): a board of exactly
    /// every card where one fits the screen, the window nearest the default game's shape
    /// with the largest cells; else the board that leaves the fewest pairs out of each game.
    /// Where no board fits the screen at `smallest`, the board the game shows without
    /// shrinking its cells.
    static BoardChoice Choose(int pairs, const wxSize& cell, const wxSize& smallest);

    int columns = 1;
    int rows = 2;
    wxSize cell;
};

#endif
