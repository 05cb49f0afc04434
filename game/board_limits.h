#ifndef GAME_BOARD_LIMITS_H
#define GAME_BOARD_LIMITS_H

#include <wx/string.h>

/// The largest board panel, in pixels a side and in all: the frame around it must stay
/// within what the X server accepts (32767 a side), and the off-screen bitmap that
/// every paint draws into within 64 MB.
const int kMaxBoardSide = 32000;
const long long kMaxBoardPixels = 16LL << 20;

/// Columns and rows as the game uses them: a negative count is none, and a board of
/// more cards than a deck holds keeps its columns (up to the deck) and loses rows.
/// Returns a line saying what was limited and why, or the empty text.
wxString LimitCards(int& columns, int& rows);

/// The cell size as the board is laid out: a negative side is 0, and cells shrink until
/// the panel (10 + columns x width by 60 + rows x height) fits kMaxBoardSide and
/// kMaxBoardPixels. Returns a line saying what was limited and why, or the empty text.
wxString LimitCells(int columns, int rows, int& cellWidth, int& cellHeight);

#endif
