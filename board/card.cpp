#include "board/card.h"

#include "assets/resource_manager.h"
#include "board/board_panel.h"
#include "game/game_round.h"

#include <wx/dc.h>

namespace
{
int Width(const wxBitmap& bitmap)
{
    return bitmap.IsOk() ? bitmap.GetWidth() : 0;
}

int Height(const wxBitmap& bitmap)
{
    return bitmap.IsOk() ? bitmap.GetHeight() : 0;
}

// Draws a picture with its mask. A blit of one pixel more than the picture each way
// gives the same pixels (there is nothing beyond the picture to copy), but a memory DC
// and a blit per card cost twice as much on a large board.
void DrawPicture(wxDC& dc, const wxBitmap& picture, int x, int y)
{
    if (!picture.IsOk())
        return;  // placed as 0 x 0; nothing of it to show
    dc.DrawBitmap(picture, x, y, true);
}
}

Card::Card(BoardPanel* panel, const wxBitmap& unpressed, const wxBitmap& pressed, const wxPoint& position)
    : m_unpressed(unpressed), m_pressed(pressed), m_panel(panel), m_position(position)
{
}

Card::~Card() = default;

void Card::Reset()
{
    m_revealed = false;
    m_owner = 0;
}

bool Card::Contains(const wxPoint& point) const
{
    return point.x >= m_position.x && point.x <= m_position.x + m_panel->GetCellWidth() &&
           point.y >= m_position.y && point.y <= m_position.y + m_panel->GetCellHeight();
}

void Card::OnMouse(wxMouseEvent& event)
{
    if (event.GetEventType() != wxEVT_LEFT_DOWN || !Contains(event.GetPosition()))
        return;
    theResourceManager->PlaySound(m_element);
    if (m_revealed)
        return;
    m_revealed = true;
    m_panel->Refresh(false);
    if (m_round)
        m_round->OnCardPicked(this);
}

void Card::SetRevealed(bool revealed)
{
    if (revealed == m_revealed)
        return;
    m_revealed = revealed;
    m_panel->Refresh(false);
}

void Card::SetOwner(int player, const wxBitmap& flag)
{
    if (player == m_owner)
        return;
    m_owner = player;
    m_flag = flag;
    m_panel->Refresh(false);
}

const wxBitmap& Card::GetShownPicture() const
{
    if (m_owner != 0)
        return m_face;
    return m_revealed ? m_pressed : m_unpressed;
}

void Card::Draw(wxDC& dc)
{
    const wxBitmap& shown = GetShownPicture();
    const int w = Width(shown);
    const int h = Height(shown);
    const int cellWidth = m_panel->GetCellWidth();
    const int cellHeight = m_panel->GetCellHeight();
    DrawPicture(dc, shown, m_position.x + (cellWidth - w) / 2, m_position.y + (cellHeight - h) / 2);
    if (m_owner == 0)
        return;
    DrawPicture(dc, m_flag, m_position.x + (cellWidth + w) / 2 - Width(m_flag),
                m_position.y + (cellHeight + h) / 2 - Height(m_flag));
}
