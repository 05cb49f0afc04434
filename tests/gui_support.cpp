/*
 * Builds a made-up game package, opens the real main window on it, and lets tests drive and read
 * that window without a user. The pictures are plain colours, so a pixel taken from a rendered
 * board tells which state was drawn. A GameWindow moves the whole process into the package's
 * folder while it lives, so the package must be written before it and outlast it. Mouse events are
 * handled before the call returns, while timed changes need Pump.
 */
#include "tests/gui_support.h"

#include "app/main_frame.h"
#include "board/board_panel.h"
#include "board/card.h"
#include "game/game_controller.h"
#include "game/game_round.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

// An answer other than wxID_NONE makes the toolkit return it without showing the dialog, so the
// test goes on at once.
int DialogRecorder::Enter(wxDialog* dialog)
{
    Shown record{wxString(), dialog->GetTitle(), 0, dialog->GetParent()};
    // Other kinds of dialog keep an empty message and a style of 0 in the record.
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
    {
        record.message = box->GetMessage();
        record.style = box->GetMessageDialogStyle();
    }
    shown.push_back(record);
    return wxID_OK;
}

// Index 4 gives red 204, green 204, blue 51.
wxColour Colour::Element(int index)
{
    // Distinct cube colours that stay clear of the board's own.
    return wxColour((index * 51) % 256, 153 + (index % 3) * 51, 51 * ((index / 3) % 6));
}

namespace
{
std::string Gif(int w, int h, const wxColour& c, bool holed = false)
{
    return SolidGif(w, h, c.Red(), c.Green(), c.Blue(), holed);
}
}

// The extra definitions are put straight before "1000=", so they must end with a newline of their
// own.
void MakeGamePackage(TestPackage& package, int columns, int rows, int cellWidth, int cellHeight, int elements,
                     const std::string& extraDefinitions)
{
    package.File("definitions.txt", extraDefinitions + "1000=" + std::to_string(columns) + "\n1001=" +
                                        std::to_string(rows) + "\n1002=" + std::to_string(cellWidth) +
                                        "\n1003=" + std::to_string(cellHeight) + "\n");
    package.File("png/background.gif", Gif(16, 16, Colour::Background));
    package.File("png/field_unpressed.gif", Gif(20, 20, Colour::Unpressed, true));
    package.File("png/field_pressed.gif", Gif(20, 20, Colour::Pressed));
    const std::pair<const char*, wxColour> states[] = {
        {"active", Colour::Active}, {"inactive", Colour::Inactive}, {"won", Colour::Won}, {"lost", Colour::Lost}};
    for (int player = 1; player <= 2; ++player)
    {
        for (const auto& [state, colour] : states)
            package.File("png/field_player" + std::to_string(player) + "_" + state + ".gif", Gif(30, 20, colour));
        package.File("png/field_player" + std::to_string(player) + "_flag.gif", Gif(6, 6, Colour::Flag));
    }
    // Each element has its own tone, 50 Hz above the one before: e0 is 300 Hz, e3 is 450 Hz.
    for (int i = 0; i < elements; ++i)
    {
        const std::string stem = "fields/e" + std::to_string(i);
        package.File(stem + ".gif", Gif(24, 24, Colour::Element(i)));
        package.File(stem + ".wav", ToneWav(300 + 50 * i, 0.05));
    }
    package.File("wav/winner.wav", ToneWav(1000, 0.05));
}

GameWindow::GameWindow(const TestPackage& package) : m_previousDirectory(wxGetCwd())
{
    // The frame is given no path, so the folder has to be changed before it is made.
    wxSetWorkingDirectory(package.Root());
    m_frame = new MainFrame("Tavrino", wxPoint(50, 50), wxSize(450, 340));
    m_frame->Show();
    wxTheApp->SetTopWindow(m_frame);
    Pump(50);
}

GameWindow::~GameWindow()
{
    // The weak reference is null if the window has already gone. A forced close cannot be vetoed.
    if (m_frame)
        m_frame->Close(true);
    Pump(50);  // the frame goes at the next idle time
    wxSetWorkingDirectory(m_previousDirectory);
}

BoardPanel* GameWindow::Board() const
{
    return m_frame->GetBoard();
}

GameRound* GameWindow::Round() const
{
    return Board()->GetController().GetCurrentRound();
}

Card* GameWindow::CardAt(int index) const
{
    return Board()->GetCards().at(size_t(index));
}

// Takes no account of owners, so a card already won can be the answer; -1 if there is none.
int GameWindow::PartnerOf(int index) const
{
    const auto& cards = Board()->GetCards();
    for (size_t i = 0; i < cards.size(); ++i)
        if (int(i) != index && cards[i]->GetElement() == cards[size_t(index)]->GetElement())
            return int(i);
    return -1;
}

// The card itself is ruled out by the element test, as it equals its own; -1 if no untaken card
// differs.
int GameWindow::StrangerOf(int index) const
{
    const auto& cards = Board()->GetCards();
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i]->GetOwner() == 0 && cards[i]->GetElement() != cards[size_t(index)]->GetElement())
            return int(i);
    return -1;
}

void Mouse(BoardPanel* board, const wxPoint& point, wxEventType type)
{
    wxMouseEvent event(type);
    event.SetPosition(point);
    event.SetEventObject(board);
    board->GetEventHandler()->ProcessEvent(event);
}

// The middle is found by whole halves: a 41 wide cell is pressed 20 from its left.
void Click(BoardPanel* board, int cardIndex)
{
    const wxPoint corner = board->GetCards().at(size_t(cardIndex))->GetPosition();
    Mouse(board, corner + wxPoint(board->GetCellWidth() / 2, board->GetCellHeight() / 2));
}

wxImage Render(BoardPanel* board)
{
    const wxSize size = board->GetClientSize();
    wxBitmap bitmap(size.x, size.y);
    {
        // The inner scope ends the DC, which lets go of the bitmap before its pixels are read.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(board->GetBackgroundColour()));
        board->PaintBoard(dc, size);
    }
    return bitmap.ConvertToImage();
}

void Pump(int milliseconds)
{
    wxStopWatch watch;
    while (watch.Time() < milliseconds)
    {
        // The argument true lets a nested call pass quietly instead of raising the toolkit's
        // recursion assertion.
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

wxColour Pixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}
