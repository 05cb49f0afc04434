#ifndef TESTS_GUI_SUPPORT_H
#define TESTS_GUI_SUPPORT_H

#include "app/main_frame.h"
#include "tests/test_package.h"

#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <memory>
#include <string>
#include <vector>

class BoardPanel;
class Card;
class GameRound;

/// Answers every modal dialog with OK at once and remembers what it showed.
class DialogRecorder : public wxModalDialogHook
{
public:
    struct Shown
    {
        wxString message;
        wxString title;
        long style;
        wxWindow* parent;
    };

    DialogRecorder() { Register(); }
    ~DialogRecorder() override { Unregister(); }

    std::vector<Shown> shown;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

/// Colours of the pictures that MakeGamePackage writes, each on the GIF colour cube.
namespace Colour
{
const wxColour Background(0, 102, 0);
const wxColour Unpressed(255, 0, 0);
const wxColour Pressed(0, 0, 255);
const wxColour Active(255, 255, 0);
const wxColour Inactive(0, 255, 255);
const wxColour Won(255, 0, 255);
const wxColour Lost(102, 102, 102);
const wxColour Flag(51, 0, 102);
wxColour Element(int index);
}

/// A complete package: `elements` elements fields/eN with pictures and tones,
/// the board, player and flag pictures, a columns x rows board of w x h cells.
void MakeGamePackage(TestPackage& package, int columns, int rows, int cellWidth, int cellHeight, int elements,
                     const std::string& extraDefinitions = "");

/// The main window on a package, opened in its folder, closed at the end.
class GameWindow
{
public:
    explicit GameWindow(const TestPackage& package);
    ~GameWindow();

    MainFrame* Frame() const { return m_frame; }
    BoardPanel* Board() const;
    GameRound* Round() const;
    Card* CardAt(int index) const;
    /// Index of another card with the same element as card `index`, or of an untaken one with another.
    int PartnerOf(int index) const;
    int StrangerOf(int index) const;

private:
    wxString m_previousDirectory;
    wxWeakRef<MainFrame> m_frame;
};

/// Sends a mouse event of the given kind at a point of the board.
void Mouse(BoardPanel* board, const wxPoint& point, wxEventType type = wxEVT_LEFT_DOWN);
/// A left press in the middle of a card's cell.
void Click(BoardPanel* board, int cardIndex);
/// Renders the board as the paint would and returns the pixels.
wxImage Render(BoardPanel* board);
/// Lets the event loop run for a while.
void Pump(int milliseconds);
wxColour Pixel(const wxImage& image, int x, int y);

#endif
