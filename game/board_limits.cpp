/*
 * Cuts the package's card counts and cell sizes down to what the deck and the panel can hold. Both
 * functions change their arguments in place and return a message only when a limit applied, so a
 * caller can go on with the values either way.
 */
#include "game/board_limits.h"

#include "game/deal.h"

#include <algorithm>
#include <cmath>

wxString LimitCards(int& columns, int& rows)
{
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    // The product is taken in 64 bits, since two large counts would overflow an int.
    if (static_cast<long long>(columns) * rows <= kDeckSize)
        return wxString();
    const int wantedColumns = columns, wantedRows = rows;
    columns = std::min(columns, kDeckSize);
    // Both counts are above 0 here, so the division is defined. For example, 40 x 30 is 1200 cards
    // and becomes 40 x 25.
    rows = kDeckSize / columns;
    return wxString::Format("the board of %d x %d cards is limited to %d x %d: a board holds at most %d cards",
                            wantedColumns, wantedRows, columns, rows, kDeckSize);
}

wxString LimitCells(int columns, int rows, int& cellWidth, int& cellHeight)
{
    const int wantedWidth = cellWidth, wantedHeight = cellHeight;
    cellWidth = std::max(cellWidth, 0);
    cellHeight = std::max(cellHeight, 0);
    const auto side = [](int count, int cell, int margin) { return margin + static_cast<long long>(count) * cell; };
    // No columns means no width to share out, and the test avoids dividing by zero.
    if (columns > 0)
        cellWidth = int(std::min<long long>(cellWidth, (kMaxBoardSide - 10) / columns));
    if (rows > 0)
        cellHeight = int(std::min<long long>(cellHeight, (kMaxBoardSide - 60) / rows));
    // Over the area: shrink both sides by the same factor, then by a pixel at a time.
    const long long area = side(columns, cellWidth, 10) * side(rows, cellHeight, 60);
    if (area > kMaxBoardPixels)
    {
        // The square root spreads the cut over both sides. With 10 x 10 cells of 500 x 500, the
        // panel is 5010 x 5060; the scale of about 0.81 gives cells of 406 and a panel of 4070 x
        // 4120, which fits. The margins do not shrink, so the loop below takes off what may
        // remain.
        const double scale = std::sqrt(double(kMaxBoardPixels) / double(area));
        cellWidth = int(cellWidth * scale);
        cellHeight = int(cellHeight * scale);
        while (side(columns, cellWidth, 10) * side(rows, cellHeight, 60) > kMaxBoardPixels)
        {
            if (side(columns, cellWidth, 10) >= side(rows, cellHeight, 60) && cellWidth > 0)
                --cellWidth;
            else
                --cellHeight;
        }
    }
    if (cellWidth == wantedWidth && cellHeight == wantedHeight)
        return wxString();
    return wxString::Format("cells of %d x %d pixels are limited to %d x %d: a board stays within %d pixels a side "
                            "and %lld megapixels, and a cell is at least 0 x 0",
                            wantedWidth, wantedHeight, cellWidth, cellHeight, kMaxBoardSide, kMaxBoardPixels >> 20);
}
