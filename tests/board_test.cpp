#include "app/main_frame.h"
#include "assets/resource_manager.h"
#include "board/board_panel.h"
#include "board/card.h"
#include "game/game_round.h"
#include "tests/gui_support.h"

#include <gtest/gtest.h>

#include <wx/settings.h>

#include <functional>

namespace
{
// The paint's own off-screen bitmap after a real paint of the window.
wxImage Painted(BoardPanel* board)
{
    board->Refresh(false);
    board->Update();
    for (int i = 0; i < 100 && (!board->GetOffscreenBitmap().IsOk() ||
                                board->GetOffscreenBitmap().GetSize() != board->GetClientSize());
         ++i)
        Pump(10);
    return board->GetOffscreenBitmap().ConvertToImage();
}
}

TEST(BoardTest, BackgroundTilesFollowTheWindowAndPlayerTwoTheRightEdge)
{
    TestPackage p;
    MakeGamePackage(p, 3, 2, 40, 30, 3);
    GameWindow window(p);
    BoardPanel* board = window.Board();
    for (const wxSize& grow : {wxSize(0, 0), wxSize(200, 0), wxSize(0, 150), wxSize(-60, 0)})
    {
        window.Frame()->SetClientSize(window.Frame()->GetClientSize() + grow);
        Pump(30);
        const wxImage image = Painted(board);
        const wxSize size = board->GetClientSize();
        ASSERT_EQ(image.GetSize(), size);
        EXPECT_EQ(Pixel(image, size.x - 1, size.y - 1), Colour::Background) << grow.x << "," << grow.y;
        EXPECT_EQ(Pixel(image, 0, size.y - 1), Colour::Background);
        // Player 2's 30-pixel picture ends 20 pixels before the edge.
        const wxColour status = Pixel(image, size.x - 21, 15);
        EXPECT_TRUE(status == Colour::Active || status == Colour::Inactive);
        EXPECT_EQ(Pixel(image, size.x - 20, 15), Colour::Background);
        EXPECT_EQ(Pixel(image, size.x - 50, 15), status);
    }
}

TEST(BoardTest, PlayerPicturesWiderThanTheBoardShowTheirPartOnIt)
{
    // One player's picture is 4000 pixels wide: player 1's runs off the right edge, player
    // 2's off the left. A stripe at the picture's far end tells which part shows.
    for (int wide = 1; wide <= 2; ++wide)
    {
        TestPackage p;
        MakeGamePackage(p, 3, 2, 40, 30, 3);
        wxImage picture(4000, 20);
        picture.SetRGB(wxRect(0, 0, 4000, 20), 0, 0, 255);
        picture.SetRGB(wxRect(wide == 1 ? 0 : 3990, 0, 10, 20), 255, 0, 0);
        for (const char* state : {"active", "inactive"})
            p.File(wxString::Format("png/field_player%d_%s.gif", wide, state).ToStdString(),
                   PackageWriter::EncodeGif(picture));
        GameWindow window(p);
        for (const wxSize& grow : {wxSize(0, 0), wxSize(120, 0)})
        {
            window.Frame()->SetClientSize(window.Frame()->GetClientSize() + grow);
            Pump(30);
            const wxImage image = Painted(window.Board());
            const int end = wide == 1 ? 25 : image.GetWidth() - 25, inner = wide == 1 ? 35 : image.GetWidth() - 35;
            EXPECT_EQ(Pixel(image, end, 15), wxColour(255, 0, 0)) << "the end 20 pixels from the edge, player " << wide;
            EXPECT_EQ(Pixel(image, inner, 15), wxColour(0, 0, 255));
            EXPECT_EQ(Pixel(image, 4, 50), Colour::Background) << "below the picture";
        }
    }
}

TEST(BoardTest, MissingBackgroundShowsThePanelColour)
{
    TestPackage p;
    MakeGamePackage(p, 3, 2, 40, 30, 3);
    p.Remove("png/background.gif");
    GameWindow window(p);
    const wxImage image = Render(window.Board());
    const wxSize size = window.Board()->GetClientSize();
    EXPECT_EQ(Pixel(image, size.x - 1, size.y - 1), window.Board()->GetBackgroundColour());
    EXPECT_EQ(window.Board()->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
}

TEST(BoardTest, CardsShowTheirStatePictureCentredWithTheFlagOnTheFaceCorner)
{
    TestPackage p;
    MakeGamePackage(p, 2, 1, 40, 30, 2);
    GameWindow window(p);
    BoardPanel* board = window.Board();
    Card* down = window.CardAt(0);
    Card* taken = window.CardAt(1);
    // Cell (10, 60) of 40 x 30 with a 20 x 20 picture: drawn from (20, 65).
    wxImage image = Render(board);
    EXPECT_EQ(Pixel(image, 21, 65), Colour::Unpressed);
    EXPECT_EQ(Pixel(image, 20, 65), Colour::Background);  // the back's transparent corner
    EXPECT_EQ(Pixel(image, 39, 84), Colour::Unpressed);
    EXPECT_EQ(Pixel(image, 19, 70), Colour::Background);

    down->SetRevealed(true);
    taken->SetFace(theResourceManager->LoadElementBitmap("fields/e1"));
    taken->SetOwner(2, theResourceManager->LoadPlayerBitmap(2, "flag"));
    image = Render(board);
    EXPECT_EQ(Pixel(image, 20, 65), Colour::Pressed);
    // Cell (50, 60); the 24 x 24 face from (58, 63) to (81, 86); the 6 x 6 flag in its corner.
    EXPECT_EQ(Pixel(image, 58, 63), Colour::Element(1));
    EXPECT_EQ(Pixel(image, 75, 80), Colour::Element(1));
    EXPECT_EQ(Pixel(image, 76, 81), Colour::Flag);
    EXPECT_EQ(Pixel(image, 81, 86), Colour::Flag);
    EXPECT_EQ(Pixel(image, 57, 63), Colour::Background);

    taken->Reset();  // keeps its face, but shows the back again
    image = Render(board);
    EXPECT_EQ(Pixel(image, 61, 65), Colour::Unpressed);
}

TEST(BoardTest, PressOnTheLineBetweenCellsReachesBothCardsInOrder)
{
    TestPackage p;
    MakeGamePackage(p, 2, 2, 40, 30, 2);
    GameWindow window(p);
    window.CardAt(0)->SetElement("fields/e0");
    window.CardAt(1)->SetElement("fields/e0");
    const int player = window.Round()->CurrentPlayer();
    Mouse(window.Board(), wxPoint(50, 75));
    // Both turned and counted as the two picks of one turn: a pair taken.
    EXPECT_EQ(window.CardAt(0)->GetOwner(), player);
    EXPECT_EQ(window.CardAt(1)->GetOwner(), player);
    EXPECT_FALSE(window.CardAt(2)->IsRevealed());
    EXPECT_EQ(window.Round()->Score(player), 2);

    // The bottom-right corner (50, 90) of card 0 is the top-left corner of card 3.
    const wxPoint corner(50, 90);
    int inside = 0;
    for (Card* card : window.Board()->GetCards())
        inside += card->Contains(corner);
    EXPECT_EQ(inside, 4);
    EXPECT_FALSE(window.CardAt(0)->Contains(wxPoint(51, 60)));
    EXPECT_FALSE(window.CardAt(0)->Contains(wxPoint(9, 60)));
}

TEST(BoardTest, OnlyALeftPressActsAndReadsTheSound)
{
    TestPackage p;
    MakeGamePackage(p, 2, 2, 40, 30, 2);
    GameWindow window(p);
    DialogRecorder dialogs;
    const wxString sound = window.CardAt(0)->GetElement() + ".wav";
    const wxEventType kinds[] = {wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_LEFT_DCLICK, wxEVT_MOTION,
                                 wxEVT_LEFT_UP,    wxEVT_RIGHT_DCLICK, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW};
    for (wxEventType kind : kinds)
        Mouse(window.Board(), wxPoint(30, 75), kind);
    for (Card* card : window.Board()->GetCards())
        EXPECT_FALSE(card->IsRevealed());
    EXPECT_EQ(theResourceManager->FindCachedSound(sound), nullptr);
    EXPECT_TRUE(dialogs.shown.empty());

    // The sound is read at the press: one replaced while the pointer rested on the card
    // is the one that plays, and one removed is reported.
    p.Remove(sound.ToStdString());
    Mouse(window.Board(), wxPoint(30, 75));
    EXPECT_TRUE(window.CardAt(0)->IsRevealed());
    EXPECT_EQ(theResourceManager->FindCachedSound(sound), nullptr);
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST(BoardTest, CardsReachedOnlyThroughTheirCellNotTheirPicture)
{
    TestPackage p;
    MakeGamePackage(p, 2, 1, 60, 60, 1);
    GameWindow window(p);
    Mouse(window.Board(), wxPoint(12, 62));  // in the cell, outside the 20 x 20 picture
    EXPECT_TRUE(window.CardAt(0)->IsRevealed());
}

TEST(BoardTest, PlayerPicturesAreDecodedOnceAndAChangeIsSeenAtTheNextPaint)
{
    TestPackage p;
    MakeGamePackage(p, 3, 2, 40, 30, 3);
    GameWindow window(p);
    const int player = window.Round()->CurrentPlayer();
    const wxString state = window.Round()->PlayerStatus(player);
    const std::string name = wxString::Format("png/field_player%d_%s.gif", player, state).ToStdString();
    const wxBitmap first = theResourceManager->LoadPlayerBitmap(player, state);
    // Unchanged: the same picture, not decoded again.
    EXPECT_TRUE(theResourceManager->LoadPlayerBitmap(player, state).IsSameAs(first));

    const int x = player == 1 ? 25 : window.Board()->GetClientSize().x - 25;
    const struct
    {
        const char* what;
        std::function<void()> change;
        wxColour shown;
    } changes[] = {
        // Same size, written within the same second: only the file's identity tells.
        {"rewritten in place", [&] { p.File(name, SolidGif(40, 30, 0, 0, 255)); }, wxColour(0, 0, 255)},
        {"hidden by the language folder", [&] { p.File("ger/" + name, SolidGif(40, 30, 0, 255, 0)); },
         wxColour(0, 255, 0)},
        {"removed", [&] {
             p.Remove("ger/" + name);
             p.Remove(name);
         },
         Colour::Background},
    };
    for (const auto& change : changes)
    {
        change.change();
        EXPECT_EQ(Pixel(Render(window.Board()), x, 15), change.shown) << change.what;
    }
}
