/*
 * Checks which candidate AssetStore::LoadImage takes when a picture lies in the folder tree, in
 * the archive or in both, with or without ger/, and some copies are damaged. The candidates differ
 * in colour, so one decoded pixel tells which was used.
 */
#include "assets/asset_store.h"
#include "tests/test_package.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/mstream.h>

namespace
{
// The colour of the decoded picture's bottom-right pixel, or "invalid".
std::string Loaded(const AssetStore& store, const wxString& name)
{
    const wxImage image = store.LoadImage(name, wxBITMAP_TYPE_GIF);
    if (!image.IsOk())
        return "invalid";
    // The last pixel is read, because SolidGif's hole, when asked for, is at the top left.
    const int x = image.GetWidth() - 1, y = image.GetHeight() - 1;
    return wxString::Format("%d,%d,%d", image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)).ToStdString();
}

const std::string kRed = "255,0,0";
const std::string kBlue = "0,0,255";
const std::string kGreen = "0,255,0";
}

TEST(ImagesTest, LookupOrderWithDamagedAndMissingCandidates)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files, entries;
        std::string expected;
    };
    const std::string red = SolidGif(4, 4, 255, 0, 0), blue = SolidGif(4, 4, 0, 0, 255);
    const std::string green = SolidGif(4, 4, 0, 255, 0);
    // Together the cases fix the order: ger/ before the plain name, and the tree before the
    // archive for each. A file in the tree ends the search even if it is unreadable, while an
    // unreadable entry is passed over.
    const Case cases[] = {
        {"nothing anywhere", {}, {}, "invalid"},
        {"ger entry beats plain file", {{"p.gif", red}}, {{"ger/p.gif", blue}}, kBlue},
        {"damaged ger entry falls through to plain file", {{"p.gif", red}}, {{"ger/p.gif", "GIF89a junk"}}, kRed},
        {"damaged ger file hides a good ger entry", {{"ger/p.gif", "junk"}}, {{"ger/p.gif", blue}}, "invalid"},
        {"PNG under a gif name in the tree hides the archive", {{"p.gif", PngBytes()}}, {{"p.gif", blue}}, "invalid"},
        {"empty file hides the archive", {{"p.gif", ""}}, {{"p.gif", blue}}, "invalid"},
        {"plain entry when the tree has none", {}, {{"p.gif", green}}, kGreen},
        {"PNG entry is skipped for the next candidate", {}, {{"ger/p.gif", PngBytes()}, {"p.gif", green}}, kGreen},
    };
    for (const Case& c : cases)
    {
        // A new package for each case keeps one case's files from answering the next.
        TestPackage p;
        for (const auto& [name, bytes] : c.files)
            p.File(name, bytes);
        for (const auto& [name, bytes] : c.entries)
            p.Entry(name, bytes);
        // The archive is written after the last entry has been added.
        p.WriteArchive();
        EXPECT_EQ(Loaded(AssetStore(p.Root(), "", 0), "p.gif"), c.expected) << c.what;
    }
}

TEST(ImagesTest, FolderInPlaceOfAPictureGivesNothing)
{
    TestPackage p;
    // A folder counts like a damaged file here: it hides the good entry of the plain name.
    p.Folder("ger/p.gif");
    p.Entry("p.gif", SolidGif(4, 4, 0, 0, 255));
    p.WriteArchive();
    EXPECT_EQ(Loaded(AssetStore(p.Root(), "", 0), "p.gif"), "invalid");
}

TEST(ImagesTest, TransparentColourBecomesTheMask)
{
    TestPackage p;
    p.Entry("holed.gif", SolidGif(8, 8, 255, 0, 0, true));
    p.WriteArchive();
    const wxImage image = AssetStore(p.Root(), "", 0).LoadImage("holed.gif", wxBITMAP_TYPE_GIF);
    ASSERT_TRUE(image.IsOk());
    ASSERT_TRUE(image.HasMask());
    // The hole covers the first pixel but not its neighbour, so both sides of the mask are seen.
    EXPECT_TRUE(image.IsTransparent(0, 0));
    EXPECT_FALSE(image.IsTransparent(1, 0));
}
