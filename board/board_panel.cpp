/*
 * Lays out the grid of cards from the package's numbers and pictures, draws it with the two
 * players' pictures and scores, and hands mouse events to the cards. A paint runs from OnPaint
 * through PaintOffscreen and PaintBoard to DrawPlayersAndCards, and only the finished picture is
 * copied to the window. The surface and the tiled background are kept between paints and remade
 * when the size changes. The controller is made before the grid, since it gives the columns and
 * rows.
 */
#include "board/board_panel.h"

#include "assets/resource_manager.h"
#include "board/card.h"
#include "game/board_limits.h"
#include "game/game_controller.h"
#include "game/game_round.h"

#include <wx/dcclient.h>
#include <wx/msgout.h>
#include <wx/weakref.h>

wxBEGIN_EVENT_TABLE(BoardPanel, wxPanel)
    EVT_PAINT(BoardPanel::OnPaint)
    EVT_MOUSE_EVENTS(BoardPanel::OnMouse)
wxEND_EVENT_TABLE()

BoardPanel::BoardPanel(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      m_scoreFont(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD)
{
    // The controller gets this panel while m_cards is still empty and the cell size is 0.
    m_controller = std::make_unique<GameController>(*this);
    m_background = theResourceManager->LoadBitmap("png/background.gif");
    if (m_background.IsOk() && m_background.GetWidth() > 0 && m_background.GetHeight() > 0)
    {
        wxBitmap opaque = m_background;  // tiles are copied without their mask
        opaque.SetMask(nullptr);
        m_backgroundBrush = wxBrush(opaque);
    }
    const wxBitmap unpressed = theResourceManager->LoadBitmap("png/field_unpressed.gif");
    const wxBitmap pressed = theResourceManager->LoadBitmap("png/field_pressed.gif");
    m_cellWidth = theResourceManager->GetNumber(1002);
    m_cellHeight = theResourceManager->GetNumber(1003);

    const int columns = m_controller->GetColumns();
    const int rows = m_controller->GetRows();
    // Runs before anything is placed, so positions and the panel's size use the cell size as this
    // call leaves it.
    const wxString limited = LimitCells(columns, rows, m_cellWidth, m_cellHeight);
    if (!limited.empty())
        wxMessageOutputStderr().Printf("tavrino: %s\n", limited);
    // With 120-pixel cells the card in row 1, column 2 lies at (250, 180), and 6 x 4 cards make a
    // panel of 730 x 540.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            m_cards.push_back(new Card(this, unpressed, pressed,
                                       wxPoint(10 + j * m_cellWidth, 60 + i * m_cellHeight)));
    SetSize(wxSize(columns * m_cellWidth + 10, rows * m_cellHeight + 60));
}

BoardPanel::~BoardPanel()
{
    // The round resets the cards as it goes, so the cards must outlive the controller.
    m_controller.reset();
    for (Card* card : m_cards)
        delete card;
    m_cards.clear();
}

void BoardPanel::StartNewGame()
{
    m_controller->NewGame();
}

void BoardPanel::OnPaint(wxPaintEvent&)
{
    const wxSize size = GetClientSize();
    wxDC& offscreen = PaintOffscreen(size);
    wxPaintDC dc(this);
    dc.Blit(0, 0, size.x, size.y, &offscreen, 0, 0, wxCOPY, false);
}

wxDC& BoardPanel::PaintOffscreen(const wxSize& size)
{
    if (!m_offscreenBitmap.IsOk() || m_offscreenBitmap.GetWidth() != size.x ||
        m_offscreenBitmap.GetHeight() != size.y)
    {
        // The old bitmap is released first, as one still selected into a DC must not be replaced.
        // An empty client area gets one pixel each way, since a bitmap cannot have a zero side.
        m_offscreenDC.SelectObject(wxNullBitmap);
        m_offscreenBitmap.Create(std::max(size.x, 1), std::max(size.y, 1));
        m_offscreenDC.SelectObject(m_offscreenBitmap);
        m_offscreenDC.SetBackground(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
    }
    PaintBoard(m_offscreenDC, size);
    return m_offscreenDC;
}

void BoardPanel::PaintBoard(wxDC& dc, const wxSize& size)
{
    if (m_backgroundBrush.IsOk())
    {
        // The tiles from the top-left corner, laid once for each size and then copied
        // whole: a maximised window would otherwise take thousands of single copies.
        if (!m_tiled.IsOk() || m_tiled.GetSize() != size)
        {
            // This DC ends with the block and so lets go of m_tiled before the next one selects
            // it. The transparent pen keeps an outline off the edges.
            m_tiled.Create(std::max(size.x, 1), std::max(size.y, 1));
            wxMemoryDC tiles(m_tiled);
            tiles.SetBrush(m_backgroundBrush);
            tiles.SetPen(*wxTRANSPARENT_PEN);
            tiles.DrawRectangle(0, 0, size.x, size.y);
        }
        wxMemoryDC tiles;
        tiles.SelectObjectAsSource(m_tiled);
        dc.Blit(0, 0, size.x, size.y, &tiles, 0, 0, wxCOPY, false);
    }
    else
        dc.Clear();
    DrawPlayersAndCards(dc);
}

void BoardPanel::DrawPlayersAndCards(wxDC& dc)
{
    GameRound* round = m_controller->GetCurrentRound();
    // Player 2 is placed from the panel's own client width, not from the size PaintBoard was
    // given. At 730 pixels a picture 100 wide starts at 610, its score at 580.
    const int clientWidth = GetClientSize().x;
    dc.SetFont(m_scoreFont);
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int player = 1; player <= 2; ++player)
    {
        const wxString status = round ? round->PlayerStatus(player) : wxString("inactive");
        const wxBitmap picture = theResourceManager->LoadPlayerBitmap(player, status);
        const int pw = picture.IsOk() ? picture.GetWidth() : 0;
        const int left = player == 1 ? 20 : clientWidth - pw - 20;
        const int scoreLeft = player == 1 ? pw + 30 : clientWidth - pw - 50;
        if (picture.IsOk())
            BlitPlayer(dc, player, picture, left, 10, GetClientSize());
        dc.DrawText(wxString::Format("%d", round ? round->Score(player) : 0), scoreLeft, 20);
    }
    for (Card* card : m_cards)
        card->Draw(dc);
}

void BoardPanel::BlitPlayer(wxDC& dc, int player, const wxBitmap& picture, int left, int top, const wxSize& panel)
{
    const int pw = picture.GetWidth(), ph = picture.GetHeight();
    // The copied area is one pixel wider and taller than the picture; on the panel it is
    // whatever of it lies within.
    const wxRect area = wxRect(left, top, pw + 1, ph + 1).Intersect(wxRect(panel));
    // The visible area in the picture's own coordinates, without the extra pixel. A picture of 800
    // x 100 at (-90, 10) on a 730 x 540 panel gives (90, 0, 710, 100), drawn at x = 0.
    const wxRect inside = wxRect(area.x - left, area.y - top, area.width, area.height).Intersect(wxRect(0, 0, pw, ph));
    wxMemoryDC source;
    if (area.IsEmpty() || inside == wxRect(0, 0, pw, ph) || inside.IsEmpty())
    {
        source.SelectObjectAsSource(picture);
        dc.Blit(left, top, pw + 1, ph + 1, &source, 0, 0, wxCOPY, true);
        return;
    }
    // One part is kept for each player, cut again when the picture or its visible rectangle
    // changes.
    VisiblePart& cached = m_playerParts[player - 1];
    if (!cached.picture.IsSameAs(picture) || cached.rect != inside)
        cached = {picture, inside, picture.GetSubBitmap(inside)};
    source.SelectObjectAsSource(cached.part);
    dc.Blit(left + inside.x, top + inside.y, inside.width, inside.height, &source, 0, 0, wxCOPY, true);
}

void BoardPanel::OnMouse(wxMouseEvent& event)
{
    // A card's turn may end the program or this board inside its pause; stop then.
    wxWeakRef<BoardPanel> self(this);
    // No stop at the first hit: Card::Contains includes both edges, so with 120-pixel cells x =
    // 130 belongs to columns 0 and 1.
    for (size_t i = 0; i < m_cards.size(); ++i)
    {
        m_cards[i]->OnMouse(event);
        if (!self)
            return;
    }
}
