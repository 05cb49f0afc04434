/*
 * Opens the game's main window over packages made for each test and checks its layout, title, File
 * menu, About box and a half-played game. Each test fills a TestPackage on disk, constructs a
 * GameWindow from it, then reads the frame, board and cards back. The package is declared before
 * the window and so outlives it. The last test also clicks cards and saves a picture of the board
 * into the default package's folder.
 */
#include "app/main_frame.h"
#include "assets/resource_manager.h"
#include "board/board_panel.h"
#include "board/card.h"
#include "game/game_round.h"
#include "tests/gui_support.h"

#include <gtest/gtest.h>

#include <wx/menu.h>

TEST(WindowTest, ClientAreaFitsTheBoardAndCardsLieRowByRow)
{
    struct Case
    {
        int columns, rows, width, height;
    };
    for (const Case& c : {Case{3, 2, 40, 30}, Case{6, 4, 72, 72}, Case{1, 5, 25, 41}})
    {
        TestPackage p;
        MakeGamePackage(p, c.columns, c.rows, c.width, c.height, 15);
        GameWindow window(p);
        // The first case gives 3 * 40 + 17 = 137 by 2 * 30 + 67 = 127. Cards start at 10, 60,
        // which leaves 7 pixels to the right of them and 7 below.
        EXPECT_EQ(window.Frame()->GetClientSize(),
                  wxSize(c.columns * c.width + 17, c.rows * c.height + 67));
        EXPECT_EQ(window.Board()->GetPosition(), wxPoint(0, 0));
        EXPECT_EQ(window.Board()->GetSize(), window.Frame()->GetClientSize());  // stretched to fill it
        const auto& cards = window.Board()->GetCards();
        // Ends the test on a mismatch, because the loops below index cards by this count.
        ASSERT_EQ(cards.size(), size_t(c.columns * c.rows));
        // In the first case card 4 is row 1, column 1, so it lies at 10 + 40, 60 + 30.
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j < c.columns; ++j)
                EXPECT_EQ(cards[size_t(i * c.columns + j)]->GetPosition(),
                          wxPoint(10 + j * c.width, 60 + i * c.height));
    }
}

TEST(WindowTest, TitleComesFromTheDefinitionsWithEscapes)
{
    // The doubled backslash puts a backslash and a t into the file, which the window must turn
    // into a tab. An empty 1005 and a missing one both give the fallback title.
    const std::pair<std::string, std::string> cases[] = {
        {"1005=My\\tGame\n", "My\tGame"},
        {"1005=\n", "Tavrino"},
        {"", "Tavrino"},
        {"1005=Sch\xf6n\n", "Sch\xc3\xb6n"},  // Latin-1 in the file
    };
    for (const auto& [definition, title] : cases)
    {
        TestPackage p;
        MakeGamePackage(p, 2, 2, 30, 30, 2, definition);
        GameWindow window(p);
        EXPECT_EQ(window.Frame()->GetTitle(), wxString::FromUTF8(title.c_str()));
    }
}

TEST(WindowTest, FileMenuHasItsItemsAcceleratorsAndHelp)
{
    TestPackage p;
    MakeGamePackage(p, 2, 2, 30, 30, 2);
    GameWindow window(p);
    wxMenuBar* bar = window.Frame()->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 1u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    const wxMenuItemList& items = bar->GetMenu(0)->GetMenuItems();
    // Separators count as items too. The loop below indexes expected by position, so the count has
    // to match first.
    ASSERT_EQ(items.size(), 5u);
    const struct
    {
        int id;
        const char* text;
        const char* help;
    } expected[] = {{3, "New Game\tCtrl-N", "Start new game"}, {wxID_SEPARATOR, "", ""},
                    {2, "&About...\tCtrl-A", "Show about dialog"}, {wxID_SEPARATOR, "", ""},
                    {1, "E&xit\tAlt-X", "Quit this program"}};
    int i = 0;
    for (const wxMenuItem* item : items)
    {
        EXPECT_EQ(item->GetId(), expected[i].id);
        if (!item->IsSeparator())
        {
            // The label is compared without its accelerator, which is parsed and compared as flags
            // and key code below. Another spelling of the same keys therefore passes.
            EXPECT_EQ(item->GetItemLabel().BeforeFirst('\t'), wxString(expected[i].text).BeforeFirst('\t'));
            wxAcceleratorEntry* accel = item->GetAccel();
            ASSERT_TRUE(accel);
            wxAcceleratorEntry wanted;
            wanted.FromString(wxString(expected[i].text).AfterFirst('\t'));
            EXPECT_EQ(accel->GetFlags(), wanted.GetFlags());
            EXPECT_EQ(accel->GetKeyCode(), wanted.GetKeyCode());
            // GetAccel returns a new object that the caller has to delete.
            delete accel;
            EXPECT_EQ(item->GetHelp(), expected[i].help);
        }
        ++i;
    }
}

TEST(WindowTest, AboutBoxIsModalToTheWindow)
{
    TestPackage p;
    MakeGamePackage(p, 2, 2, 30, 30, 2);
    GameWindow window(p);
    DialogRecorder dialogs;
    wxCommandEvent about(wxEVT_MENU, ID_About);
    // ProcessEvent runs the handler before it returns, so the recorded dialog can be checked
    // straight after it.
    window.Frame()->GetEventHandler()->ProcessEvent(about);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "Tavrino.\n");
    EXPECT_EQ(dialogs.shown[0].title, "About tavrino");
    // Masked to the button and icon bits, so other style bits do not matter to the test.
    EXPECT_EQ(dialogs.shown[0].style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK), wxOK | wxICON_INFORMATION);
    EXPECT_EQ(dialogs.shown[0].parent, window.Frame());
}

TEST(WindowTest, ScreenshotOfAGameInPlay)
{
    // The default package half-way through a game, for the metainfo's screenshot
    // (resources/screenshot.png is a copy of what this writes).
    TestPackage p;
    // The command's status is 0 only if the copy succeeded; the quotes keep paths with spaces
    // whole.
    ASSERT_EQ(system(("cp -R '" + std::string(TAVRINO_DEFAULT_PACKAGE) + "/rsrc' '" +
                      std::string(p.Root().fn_str()) + "/'").c_str()),
              0);
    GameWindow window(p);
    // Half of all pairs: 24 cards make 12 pairs, of which 6 are taken.
    const int pairs = int(window.Board()->GetCards().size()) / 4;
    for (int taken = 0, card = 0; taken < pairs && card < int(window.Board()->GetCards().size()); ++card)
    {
        // Owner 0 means not taken yet. Partners of earlier cards are met again further on in this
        // loop and must not be clicked a second time.
        if (window.CardAt(card)->GetOwner() != 0)
            continue;
        Click(window.Board(), card);
        Click(window.Board(), window.PartnerOf(card));
        ++taken;
    }
    const int waiting = window.StrangerOf(0);  // a turned card that waits for its partner
    Click(window.Board(), waiting);
    EXPECT_EQ(window.Round()->Score(1) + window.Round()->Score(2), 2 * pairs);  // two cards a pair
    EXPECT_TRUE(window.CardAt(waiting)->IsRevealed());
    // Drawn after the last click, so the picture shows the waiting card turned.
    const wxImage shot = Render(window.Board());
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(shot.SaveFile(wxString(TAVRINO_DEFAULT_PACKAGE) + "/screenshot.png", wxBITMAP_TYPE_PNG));
}
