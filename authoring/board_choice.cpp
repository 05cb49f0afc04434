/*
 * Tries the grids of up to two cards a pair and keeps the one of least cost. The first pass
 * shrinks cells to fit the screen; the second runs only when the first finds no board, and keeps
 * the cells as asked. If neither finds one, the default 1 x 2 board is returned.
 */
#include "authoring/board_choice.h"

#include "default_content/default_pictures.h"
#include "game/board_limits.h"
#include "game/deal.h"

#include <algorithm>
#include <cmath>

BoardChoice BoardChoice::Choose(int pairs, const wxSize& cell, const wxSize& smallest)
{
    pairs = std::clamp(pairs, 1, kDeckSize / 2);
    // Without this, asked cells of 50 pixels would fail a smallest side of 64 even unshrunk.
    const wxSize least(std::min(smallest.x, cell.x), std::min(smallest.y, cell.y));
    // The default game's window: 6 x 4 cells, with its margins.
    const double shape = std::log((10.0 + 6 * kDefaultCell) / (60.0 + 4 * kDefaultCell));
    BoardChoice chosen;
    chosen.cell = cell;
    double best = 1e18;
    for (const bool onScreen : {true, false})
    {
        for (int c = 1; c <= 2 * pairs; ++c)
            for (int r = 1; r <= 2 * pairs / c; ++r)
            {
                if (c * r % 2 != 0)
                    continue;
                double scale = 1;
                if (onScreen)
                    scale = std::min({1.0, double(kCellsWidth) / (double(c) * cell.x), double(kCellsHeight) / (double(r) * cell.y)});
                // The small addition keeps floor from losing a pixel to rounding. 20 columns of
                // 128 pixels shrink to 1863 / 20 = 93.
                const wxSize shrunk(int(std::floor(cell.x * scale + 1e-9)), int(std::floor(cell.y * scale + 1e-9)));
                if (shrunk.x < least.x || shrunk.y < least.y)
                    continue;
                // Only boards the game shows as they are, its cells never shrunk.
                int limitedColumns = c, limitedRows = r, width = shrunk.x, height = shrunk.y;
                if (!LimitCards(limitedColumns, limitedRows).empty() || !LimitCells(c, r, width, height).empty())
                    continue;
                // Every pair in every game first; then the window's shape, then the cells' size.
                const double cost = (2.0 * pairs - c * r) / 2 * 100 +
                                    std::fabs(std::log((10.0 + c * shrunk.x) / (60.0 + r * shrunk.y)) - shape) +
                                    std::log(double(cell.x) / shrunk.x);
                // A left-out pair costs 100: for 12 pairs, 5 x 4 cells leave out 2 and cost 200
                // before the other terms. Ties keep the board found first.
                if (cost < best - 1e-9)
                {
                    best = cost;
                    chosen.columns = c;
                    chosen.rows = r;
                    chosen.cell = shrunk;
                }
            }
        if (best < 1e18)
            break;
    }
    return chosen;
}
