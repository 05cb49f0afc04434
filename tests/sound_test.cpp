/*
 * Plays sounds by name through the global resource manager and checks two outcomes: which error
 * dialogs appear and what the cache holds afterwards. Each test finishes its package before
 * opening the window on it, then records dialogs so that they can be counted and inspected. Names
 * are passed without an extension to play, but with ".wav" to look up the cache.
 */
#include "assets/resource_manager.h"
#include "tests/gui_support.h"

#include <gtest/gtest.h>

TEST(SoundTest, MissingOrEmptySoundIsReportedOnEveryRequest)
{
    TestPackage p;
    MakeGamePackage(p, 2, 1, 30, 30, 1);
    p.Remove("wav/winner.wav");
    p.File("wav/empty.wav", "");
    GameWindow window(p);
    DialogRecorder dialogs;
    const std::pair<const char*, const char*> cases[] = {
        {"wav/winner", "Sound 'wav/winner.wav' nicht gefunden oder defekt."},
        {"wav/empty", "Sound 'wav/empty.wav' nicht gefunden oder defekt."},
        {"", "Sound '.wav' nicht gefunden oder defekt."},
        {"fields/%s%n", "Sound 'fields/%s%n.wav' nicht gefunden oder defekt."},  // the name is no format
    };
    for (const auto& [name, message] : cases)
    {
        // The second round shows that a failed load is not remembered as already reported.
        // Clearing the record first makes exactly one dialog per request the expected count.
        for (int time = 0; time < 2; ++time)
        {
            dialogs.shown.clear();
            theResourceManager->PlaySound(name);
            ASSERT_EQ(dialogs.shown.size(), 1u) << name;
            EXPECT_EQ(dialogs.shown[0].message, message);
            EXPECT_EQ(dialogs.shown[0].title, "Fehler");
            EXPECT_EQ(dialogs.shown[0].style & (wxOK | wxCANCEL | wxYES_NO), wxOK);
            EXPECT_EQ(dialogs.shown[0].style & wxICON_MASK, wxICON_NONE);
            EXPECT_EQ(dialogs.shown[0].parent, window.Frame());
        }
        // A failed request must leave no entry behind, or a later one could find it and stay
        // silent.
        EXPECT_EQ(theResourceManager->FindCachedSound(wxString(name) + ".wav"), nullptr);
    }
}

TEST(SoundTest, SoundIsReadOnceAndPlaysFromTheCacheAfterwards)
{
    TestPackage p;
    MakeGamePackage(p, 2, 1, 30, 30, 1);
    GameWindow window(p);
    DialogRecorder dialogs;
    theResourceManager->PlaySound("fields/e0");
    const Sound* cached = theResourceManager->FindCachedSound("fields/e0.wav");
    ASSERT_NE(cached, nullptr);
    // With the file gone, the second play can only stay free of dialogs if it uses memory; the
    // unchanged pointer shows that the entry was not replaced either.
    p.Remove("fields/e0.wav");
    theResourceManager->PlaySound("fields/e0");
    EXPECT_EQ(theResourceManager->FindCachedSound("fields/e0.wav"), cached);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(SoundTest, NamesThatDifferInCaseAreSeparateEntries)
{
    TestPackage p;
    MakeGamePackage(p, 2, 1, 30, 30, 0);
    p.Entry("fields/bell.wav", ToneWav(500, 0.05));  // archive lookups ignore case
    p.WriteArchive();
    GameWindow window(p);
    DialogRecorder dialogs;
    theResourceManager->PlaySound("fields/bell");
    theResourceManager->PlaySound("fields/BELL");
    const Sound* lower = theResourceManager->FindCachedSound("fields/bell.wav");
    const Sound* upper = theResourceManager->FindCachedSound("fields/BELL.wav");
    ASSERT_TRUE(lower && upper);
    // The cache keys keep their case although both lead to the same archive entry, hence two
    // objects with equal data.
    EXPECT_NE(lower, upper);
    EXPECT_EQ(lower->GetData(), upper->GetData());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(SoundTest, UnplayableDataIsCachedAndPlaysSilently)
{
    TestPackage p;
    MakeGamePackage(p, 2, 1, 30, 30, 0);
    p.File("wav/noise.wav", "this is no wav data");
    GameWindow window(p);
    DialogRecorder dialogs;
    theResourceManager->PlaySound("wav/noise");
    theResourceManager->PlaySound("wav/noise");
    // Unlike the empty file, which is reported as missing or broken, a file with unusable content
    // counts as loaded.
    EXPECT_NE(theResourceManager->FindCachedSound("wav/noise.wav"), nullptr);
    EXPECT_TRUE(dialogs.shown.empty());
}
