#ifndef BOARD_CARD_H
#define BOARD_CARD_H

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/object.h>
#include <wx/string.h>

class BoardPanel;
class GameRound;
class wxDC;
class wxMouseEvent;

/// One card of the board: face down, face up, or taken by a player.
class Card : public wxObject
{
public:
    Card(BoardPanel* panel, const wxBitmap& unpressed, const wxBitmap& pressed, const wxPoint& position);
    virtual ~Card();

    /// Face down and nobody's; pictures, element and round stay.
    void Reset();
    /// Whether the point lies in the card's cell, borders included.
    bool Contains(const wxPoint& point) const;
    /// A left press in the cell plays the sound and turns a face-down card up.
    void OnMouse(wxMouseEvent& event);
    void SetRevealed(bool revealed);
    void SetOwner(int player, const wxBitmap& flag);
    /// Paints the shown picture, centred in the cell, and the owner's flag.
    void Draw(wxDC& dc);

    bool IsRevealed() const { return m_revealed; }
    int GetOwner() const { return m_owner; }
    const wxString& GetElement() const { return m_element; }
    void SetElement(const wxString& element) { m_element = element; }
    GameRound* GetRound() const { return m_round; }
    void SetRound(GameRound* round) { m_round = round; }
    const wxBitmap& GetFace() const { return m_face; }
    void SetFace(const wxBitmap& face) { m_face = face; }
    const wxBitmap& GetFlag() const { return m_flag; }
    const wxPoint& GetPosition() const { return m_position; }
    /// The picture Draw shows: face when taken, pressed when face up, else unpressed.
    const wxBitmap& GetShownPicture() const;

private:
    wxBitmap m_unpressed;
    wxBitmap m_pressed;
    wxBitmap m_face;
    wxBitmap m_flag;
    bool m_revealed = false;
    int m_owner = 0;
    wxString m_element;
    GameRound* m_round = nullptr;
    BoardPanel* m_panel;
    wxPoint m_position;
};

#endif
