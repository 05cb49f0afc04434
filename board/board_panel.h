#ifndef BOARD_BOARD_PANEL_H
#define BOARD_BOARD_PANEL_H

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

class Card;
class GameController;

/// The game area: lays out the cards, paints the board through an off-screen
/// bitmap and passes every mouse event on to every card.
class BoardPanel : public wxPanel
{
public:
    BoardPanel(wxWindow* parent, const wxPoint& position, const wxSize& size);
    ~BoardPanel() override;

    /// Deals a fresh game on the same cards and asks for a repaint.
    void StartNewGame();

    int GetCellWidth() const { return m_cellWidth; }
    int GetCellHeight() const { return m_cellHeight; }
    /// The cards row by row, each row from left to right; index i is deal position i.
    const std::vector<Card*>& GetCards() const { return m_cards; }
    GameController& GetController() { return *m_controller; }

    /// Paints the whole board for a client area of `size` onto `dc`, whose
    /// background brush clears it: tiled background, player panels, cards.
    void PaintBoard(wxDC& dc, const wxSize& size);
    /// The two player panels and then every card.
    void DrawPlayersAndCards(wxDC& dc);

    /// Paints the board for a client area of `size` into the off-screen bitmap, made anew
    /// when the size changed; what a paint copies to the window.
    wxDC& PaintOffscreen(const wxSize& size);

    /// The surface of the last paint, for tests and benchmarks.
    const wxBitmap& GetOffscreenBitmap() const { return m_offscreenBitmap; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);

    wxBitmap m_background;
    wxBrush m_backgroundBrush;  ///< the background as a pattern; invalid without one
    wxBitmap m_tiled;           ///< the background tiled over the last painted size
    std::unique_ptr<GameController> m_controller;
    std::vector<Card*> m_cards;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    wxFont m_scoreFont;
    /// The part of a player's picture that lies on the panel, where the picture is larger:
    /// copying it whole at every paint costs more than all else a paint does.
    struct VisiblePart
    {
        wxBitmap picture;  ///< the picture it was cut from
        wxRect rect;       ///< within the picture
        wxBitmap part;
    };
    VisiblePart m_playerParts[2];
    /// Copies `picture` to (`left`, `top`) with its mask as the toolkit's Blit does, only
    /// as much of it as lies within `panel`.
    void BlitPlayer(wxDC& dc, int player, const wxBitmap& picture, int left, int top, const wxSize& panel);
    wxMemoryDC m_offscreenDC;
    wxBitmap m_offscreenBitmap;

    wxDECLARE_EVENT_TABLE();
};

#endif
