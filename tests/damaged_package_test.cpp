// The game started on damaged, odd and huge packages: it must open, deal and play
// without a crash or a hang, and show the outcome each case documents.
#include "assets/resource_manager.h"
#include "assets/sound.h"
#include "board/board_panel.h"
#include "board/card.h"
#include "game/game_round.h"
#include "game/deal.h"
#include "tests/gui_support.h"
#include "assets/asset_limits.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every card pressed once, in order: every pick, comparison and sound of a game.
void PressAll(GameWindow& window)
{
    for (size_t i = 0; i < window.Board()->GetCards().size(); ++i)
        Click(window.Board(), int(i));
}

int Boxes(const DialogRecorder& dialogs)
{
    int boxes = 0;
    for (const auto& shown : dialogs.shown)
        boxes += shown.title == "Fehler";
    return boxes;
}

const std::string kJpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9", 22);

void Put32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// Rewrites every header of a stored archive: crc, or compressed and uncompressed size.
std::string Doctor(std::string zip, bool crc, uint32_t value)
{
    for (size_t at = 0; at + 46 <= zip.size(); ++at)
    {
        if (zip.compare(at, 4, "PK\3\4") == 0)
        {
            if (crc)
                Put32(zip, at + 14, value);
            else
            {
                Put32(zip, at + 18, value);
                Put32(zip, at + 22, value);
            }
        }
        else if (zip.compare(at, 4, "PK\1\2") == 0)
        {
            if (crc)
                Put32(zip, at + 16, value);
            else
            {
                Put32(zip, at + 20, value);
                Put32(zip, at + 24, value);
            }
        }
    }
    return zip;
}

struct Case
{
    const char* what;
    std::function<void(TestPackage&)> make;
    std::function<void(GameWindow&, const DialogRecorder&)> check;
};

// The tree holds the board, the archive the elements: damage to the archive shows in the game.
void ArchiveElements(TestPackage& p, int count)
{
    MakeGamePackage(p, 4, 2, 40, 40, 0);
    for (int i = 0; i < count; ++i)
    {
        p.Entry("fields/z" + std::to_string(i) + ".wav", ToneWav(400 + 40 * i, 0.05));
        p.Entry("fields/z" + std::to_string(i) + ".gif", SolidGif(20, 20, 0, 51 * i % 256, 204));
    }
}
}

TEST(DamagedPackageTest, EveryDamageHasItsOutcome)
{
    const Case cases[] = {
        {"no package at all", [](TestPackage&) {},
         [](GameWindow& w, const DialogRecorder& d) {
             EXPECT_EQ(w.Frame()->GetClientSize().y, 67);  // no narrower than its menu bar, though
             EXPECT_TRUE(w.Board()->GetCards().empty());
             EXPECT_TRUE(w.Round()->IsOver());
             EXPECT_EQ(w.Round()->PlayerStatus(1), "won");
             EXPECT_EQ(w.Frame()->GetTitle(), "Tavrino");
             EXPECT_EQ(Boxes(d), 0);
         }},
        {"truncated archive",
         [](TestPackage& p) {
             ArchiveElements(p, 4);
             const std::string zip = p.ArchiveBytes();
             p.RawArchive(zip.substr(0, zip.find("PK\3\4", 1) + 10));  // cut inside the second entry
         },
         [](GameWindow& w, const DialogRecorder& d) {
             // Without its directory at the end the archive cannot be read at all: no
             // element, every card out of play, every press reports the missing sound.
             EXPECT_EQ(w.Round()->CardsInPlay(), 0);
             EXPECT_EQ(Boxes(d), 8);
             EXPECT_TRUE(w.Round()->IsOver());
         }},
        {"archive with wrong checksums",
         [](TestPackage& p) {
             ArchiveElements(p, 4);
             p.RawArchive(Doctor(p.ArchiveBytes(true), true, 0xdeadbeef));
         },
         [](GameWindow& w, const DialogRecorder& d) {
             // The bytes are all read before the check fails; the game plays as usual.
             EXPECT_EQ(w.Round()->CardsInPlay(), 8);
             EXPECT_EQ(Boxes(d), 0);
         }},
        {"archive entries claiming too large sizes",
         [](TestPackage& p) {
             ArchiveElements(p, 4);
             p.RawArchive(Doctor(p.ArchiveBytes(true), false, 0x7ffffff0));
         },
         [](GameWindow& w, const DialogRecorder& d) {
             // The directory still names every entry: all dealt; each sound is whatever
             // bytes the claim lets through, non-empty, so none is reported.
             EXPECT_EQ(w.Round()->CardsInPlay(), 8);
             EXPECT_EQ(Boxes(d), 0);
         }},
        {"archive entries claiming too small sizes",
         [](TestPackage& p) {
             ArchiveElements(p, 4);
             p.RawArchive(Doctor(p.ArchiveBytes(true), false, 3));
         },
         [](GameWindow& w, const DialogRecorder& d) {
             // The directory still names every entry: all dealt; each sound is whatever
             // bytes the claim lets through, non-empty, so none is reported.
             EXPECT_EQ(w.Round()->CardsInPlay(), 8);
             EXPECT_EQ(Boxes(d), 0);
         }},
        {"zero-byte pictures and sounds",
         [](TestPackage& p) {
             MakeGamePackage(p, 2, 1, 40, 40, 1);
             p.File("fields/e0.wav", "");
             p.File("fields/e0.gif", "");
             p.File("png/field_unpressed.gif", "");
         },
         [](GameWindow& w, const DialogRecorder& d) {
             EXPECT_EQ(Boxes(d), 2);  // the empty sound, reported on each press
             EXPECT_EQ(w.CardAt(0)->GetOwner(), w.Round()->CurrentPlayer());
             EXPECT_TRUE(w.Round()->IsOver());
         }},
        {"one-byte pictures and sounds",
         [](TestPackage& p) {
             MakeGamePackage(p, 2, 1, 40, 40, 1);
             p.File("fields/e0.wav", "R");
             p.File("fields/e0.gif", "G");
         },
         [](GameWindow& w, const DialogRecorder& d) {
             EXPECT_EQ(Boxes(d), 0);  // a byte is a sound, if a silent one
             EXPECT_TRUE(w.Round()->IsOver());
             EXPECT_EQ(Pixel(Render(w.Board()), 25, 75), Colour::Active);  // the finder's picture as face
         }},
        {"PNG, JPEG and random bytes under gif names",
         [](TestPackage& p) {
             MakeGamePackage(p, 2, 1, 40, 40, 1);
             p.File("png/background.gif", PngBytes());
             p.File("png/field_unpressed.gif", kJpeg);
             p.File("fields/e0.gif", PatternBytes(999));
         },
         [](GameWindow& w, const DialogRecorder&) {
             const wxImage image = Render(w.Board());
             EXPECT_EQ(Pixel(image, image.GetWidth() - 1, image.GetHeight() - 1), w.Board()->GetBackgroundColour());
             EXPECT_TRUE(w.Round()->IsOver());
         }},
        {"folders in place of files",
         [](TestPackage& p) {
             MakeGamePackage(p, 2, 1, 40, 40, 1);
             p.Remove("png/background.gif");
             p.Folder("png/background.gif");
             p.Remove("wav/winner.wav");
             p.Folder("wav/winner.wav");
             p.Folder("fields/folder.wav");
             p.Folder("ger/definitions.txt");
         },
         [](GameWindow& w, const DialogRecorder& d) {
             EXPECT_EQ(w.Board()->GetCards().size(), 2u);
             ASSERT_EQ(Boxes(d), 1);
             EXPECT_EQ(d.shown[0].message, "Sound 'wav/winner.wav' nicht gefunden oder defekt.");
         }},
        {"symlink loop",
         [](TestPackage& p) {
             MakeGamePackage(p, 2, 1, 40, 40, 1);
             p.Remove("fields/e0.wav");
             const wxString link = p.Root() + "/rsrc/res/fields/e0.wav";
             ASSERT_EQ(symlink(link.fn_str(), link.fn_str()), 0);
         },
         [](GameWindow& w, const DialogRecorder& d) {
             EXPECT_EQ(Boxes(d), 2);  // e0.wav exists but cannot be read
             EXPECT_TRUE(w.Round()->IsOver());
         }},
        {"odd file names",
         [](TestPackage& p) {
             MakeGamePackage(p, 5, 2, 40, 40, 0);
             const char* names[] = {"fields/with space", "fields/%s%n%d", "fields/K\xc3\xa4se", "fields/K\xe4se",
                                    "fields/x\\y"};
             for (const char* name : names)
             {
                 p.File(std::string(name) + ".wav", ToneWav(500, 0.05));
                 p.File(std::string(name) + ".gif", SolidGif(20, 20, 0, 0, 255));
             }
         },
         [](GameWindow& w, const DialogRecorder& d) {
             // Every name is dealt and plays, the Latin-1 one included: names are
             // read and looked up in the same encoding.
             EXPECT_EQ(w.Round()->CardsInPlay(), 10);
             EXPECT_EQ(Boxes(d), 0);
         }},
        {"5000 files in fields",
         [](TestPackage& p) {
             MakeGamePackage(p, 6, 4, 40, 40, 0);
             const std::string tone = ToneWav(600, 0.02);
             for (int i = 0; i < 5000; ++i)
                 p.File("fields/n" + std::to_string(i) + ".wav", tone);
         },
         [](GameWindow& w, const DialogRecorder& d) {
             EXPECT_EQ(w.Round()->CardsInPlay(), 24);
             EXPECT_EQ(Boxes(d), 0);
         }},
        {"devices and pipes under asset names",
         [](TestPackage& p) {
             // Read to its end, /dev/zero never ends; opened, a pipe never starts.
             MakeGamePackage(p, 4, 1, 40, 40, 2);
             const wxString res = p.Root() + "/rsrc/res/";
             p.Folder("ger");
             p.Remove("fields/e0.wav");
             p.Remove("png/field_player1_inactive.gif");
             p.Remove("png/field_player2_inactive.gif");
             p.Remove("fields/e1.gif");
             ASSERT_EQ(symlink("/dev/zero", (res + "ger/definitions.txt").fn_str()), 0);
             ASSERT_EQ(symlink("/dev/zero", (res + "fields/e0.wav").fn_str()), 0);
             ASSERT_EQ(symlink("/dev/zero", (res + "png/field_player1_inactive.gif").fn_str()), 0);
             ASSERT_EQ(mkfifo((res + "png/field_player2_inactive.gif").fn_str(), 0644), 0);
             ASSERT_EQ(mkfifo((res + "fields/e1.gif").fn_str(), 0644), 0);
         },
         [](GameWindow& w, const DialogRecorder& d) {
             EXPECT_EQ(w.Board()->GetCards().size(), 4u);  // the plain definitions still count
             EXPECT_EQ(Boxes(d), 2);                       // e0's sound on each of its cards
             EXPECT_EQ(w.Round()->CardsInPlay(), 4);
         }},
        {"boards larger than a deck or the screen",
         [](TestPackage& p) { MakeGamePackage(p, 100000, 100000, 1000000000, -5, 1); },
         [](GameWindow& w, const DialogRecorder&) {
             EXPECT_EQ(w.Board()->GetCards().size(), size_t(kDeckSize));
             const wxSize size = w.Frame()->GetSize();
             EXPECT_LE(size.x, 32767);
             EXPECT_LE(size.y, 32767);
             EXPECT_EQ(w.Round()->CardsInPlay(), 2);
         }},
        {"negative board",
         [](TestPackage& p) { MakeGamePackage(p, -65536, -65536, 40, 40, 1); },
         [](GameWindow& w, const DialogRecorder&) {
             EXPECT_TRUE(w.Board()->GetCards().empty());
             EXPECT_TRUE(w.Round()->IsOver());
         }},
        {"pictures larger than a board can show",
         [](TestPackage& p) {
             MakeGamePackage(p, 2, 1, 40, 40, 1);
             p.File("png/background.gif", SolidGif(kMaxPictureSide + 1, 2, 0, 0, 255));
             p.File("fields/e0.gif", SolidGif(2, kMaxPictureSide + 1, 0, 0, 255));
         },
         [](GameWindow& w, const DialogRecorder&) {
             const wxImage image = Render(w.Board());
             // No background: the window's own colour; the taken pair shows the finder's picture.
             EXPECT_EQ(Pixel(image, image.GetWidth() - 1, image.GetHeight() - 1), w.Board()->GetBackgroundColour());
             EXPECT_EQ(Pixel(image, 25, 75), Colour::Active);
         }},
        {"huge definitions",
         [](TestPackage& p) {
             std::string definitions = "1005=" + std::string(1 << 20, 'T') + "\n4294968296=5\n";
             for (int i = 0; i < 100000; ++i)
                 definitions += std::to_string(2000 + i) + "=value\n";
             MakeGamePackage(p, 2, 1, 40, 40, 1, definitions);
         },
         [](GameWindow& w, const DialogRecorder&) {
             EXPECT_EQ(w.Board()->GetCards().size(), 5u);  // 2^32 + 1000 is key 1000, and first
             EXPECT_EQ(w.Frame()->GetTitle().length(), size_t(1) << 20);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestPackage p;
        c.make(p);
        GameWindow window(p);
        DialogRecorder dialogs;
        PressAll(window);
        Render(window.Board());
        c.check(window, dialogs);
    }
}

TEST(DamagedPackageTest, ArchiveBombIsRefusedAtTheBound)
{
    // 200 MB of zeros after a short tone compress to almost nothing; reading stops at the
    // bound, and the sound counts as one that cannot be opened.
    TestPackage p;
    std::string wav = ToneWav(440, 0.01);
    wav.resize(size_t(200) << 20, '\0');
    p.Entry("wav/huge.wav", wav);
    p.WriteArchive();
    wav.clear();
    wav.shrink_to_fit();
    wxString origin, fault;
    EXPECT_FALSE(AssetStore(p.Root(), "", 0).LoadSound("wav/huge.wav", &origin, &fault));
    EXPECT_EQ(fault, "is larger than 16 MB");
}
