/*
 * Checks the dealing rules against fixed answers: the random sequence, the shuffle, how file names
 * become elements, how many pairs a plan allows and how oversized boards shrink. Two small helpers
 * turn plain names into the collected element list, so that expectations read as string vectors.
 * Several tests run a table of cases through one loop, so a new case there is one more row. The
 * functions are called directly, without a package or a window.
 */
#include "game/board_limits.h"
#include "game/deal.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<std::string> Strings(const wxArrayString& list)
{
    std::vector<std::string> out;
    for (const wxString& s : list)
        out.push_back(s.ToStdString());
    return out;
}

// CollectElements sorts the names itself, so a test may list them in any order.
std::vector<std::string> Collect(std::vector<const char*> names)
{
    wxArrayString files, elements;
    for (const char* name : names)
        files.Add(name);
    CollectElements(files, elements);
    return Strings(elements);
}
}

TEST(DealTest, GeneratorMatchesTheClassicRuntimeSequence)
{
    RandomGenerator random;
    random.Seed(1);
    // These are the numbers rand() of the Microsoft C runtime gives after srand(1). Its step is
    // state * 214013 + 2531011: seed 1 leads to 2745024, and dividing that by 65536 leaves 41.
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
        EXPECT_EQ(random.Draw(), value);
}

TEST(DealTest, ShuffleDeckKnownAnswers)
{
    // Worked out by hand from the generator's definition, not with this code.
    struct Case
    {
        uint32_t seed;
        int cards;
        int elements;
        std::vector<int> deck;
        int startingPlayer;
    };
    // Six cards take three pairs, so one of the four elements stays out, here 2; in the second row
    // 0 and 1 stay out.
    const Case cases[] = {
        {1000, 6, 4, {0, 1, 1, 0, 3, 3}, 2},
        {1765432100, 8, 6, {3, 5, 2, 4, 5, 2, 4, 3}, 1},
    };
    for (const Case& c : cases)
    {
        DeckTable deck{};
        RandomGenerator random;
        ShuffleDeck(deck, c.cards, c.elements, random, c.seed);
        EXPECT_EQ(std::vector<int>(deck.begin(), deck.begin() + c.cards), c.deck);
        // The generator goes on where the shuffle left it. This draw chooses the starting player,
        // so the number of draws inside ShuffleDeck is part of the result.
        EXPECT_EQ(random.Draw() % 2 + 1, c.startingPlayer);
    }
}

TEST(DealTest, EveryDealtElementLiesOnExactlyTwoCards)
{
    for (uint32_t seed = 0; seed < 200; ++seed)
    {
        DeckTable deck{};
        RandomGenerator random;
        ShuffleDeck(deck, 24, 19, random, seed);
        std::vector<int> count(19, 0);
        // An index outside 0 to 18 makes at() throw, so a wrong element fails the test instead of
        // writing past the counters.
        for (int i = 0; i < 24; ++i)
            ++count.at(size_t(deck[i]));
        for (int c : count)
            ASSERT_TRUE(c == 0 || c == 2);
    }
}

TEST(DealTest, ElementFromFileCutsTheFirstFittingSuffix)
{
    // The longer suffixes have to be tried before the plain extension: cutting ".wav" first would
    // turn bird_A.wav into bird_A, a different element from bird.
    const std::pair<const char*, const char*> cases[] = {
        {"fields/bird.gif", "fields/bird"},   {"fields/bird.wav", "fields/bird"},
        {"fields/bird_A.wav", "fields/bird"}, {"fields/bird_b.WAV", "fields/bird"},
        {"fields/bird_A.gif", "fields/bird"}, {"fields/bird_B.gif", "fields/bird"},
        {"fields/bird_C.wav", "fields/bird_C"}, {"readme.txt", ""},
        {".wav", ""},                         {"wav", ""},
        {"_A.wav", ""},                       {"x.GIF", "x"},
    };
    for (const auto& [name, element] : cases)
        EXPECT_EQ(ElementFromFile(name), element) << name;
}

TEST(DealTest, CollectElementsDropsOnlyARepeatOfTheLastElement)
{
    EXPECT_EQ(Collect({"fields/bird_B.wav", "fields/bird.wav", "fields/bird.gif", "fields/bird_A.wav"}),
              std::vector<std::string>{"fields/bird"});
    // bird2.gif sorts between the files of bird and splits them.
    EXPECT_EQ(Collect({"fields/bird_A.wav", "fields/bird2.gif", "fields/bird.wav", "fields/bird.gif"}),
              (std::vector<std::string>{"fields/bird", "fields/bird2", "fields/bird"}));
    // Each run of other files after an element adds one empty element; a leading run adds none.
    EXPECT_EQ(Collect({"a.txt", "b.txt", "c.gif", "d.txt", "e.txt", "f.wav"}),
              (std::vector<std::string>{"c", "", "f"}));
    // Case-only differences are one element; byte order puts upper case first.
    EXPECT_EQ(Collect({"fields/cat.gif", "fields/CAT.wav", "fields/Dog.gif"}),
              (std::vector<std::string>{"fields/CAT", "fields/Dog", "fields/cat"}));
    // "C" (0x43) sorts before "c" (0x63), so the spelling of Cat.wav comes first and is the one
    // kept.
    EXPECT_EQ(Collect({"fields/Cat.wav", "fields/cat.gif"}), std::vector<std::string>{"fields/Cat"});
}

TEST(DealTest, PlanDealFillsWhatThePackageAllowsAndSaysWhy)
{
    struct Case
    {
        int cards;
        int elements;
        int pairs;
        bool shortfall;
    };
    // The pairs are the smallest of half the cards, the elements and 512, half a deck of 1024. 24
    // cards with 11 elements give 11 pairs and a shortfall; 25 cards leave one card over, which is
    // a shortfall too; a negative card count asks for nothing.
    const Case cases[] = {
        {24, 19, 12, false}, {24, 12, 12, false}, {0, 0, 0, false},    {24, 11, 11, true}, {24, 0, 0, true},
        {25, 19, 12, true},  {2048, 5000, 512, true}, {1024, 1024, 512, false}, {-4, 3, 0, false},
    };
    for (const Case& c : cases)
    {
        const DealPlan plan = PlanDeal(c.cards, c.elements);
        EXPECT_EQ(plan.pairs, c.pairs) << c.cards << " " << c.elements;
        EXPECT_EQ(!plan.shortfall.empty(), c.shortfall) << c.cards << " " << c.elements;
    }
    EXPECT_NE(PlanDeal(25, 19).shortfall.Find("odd"), wxNOT_FOUND);
    EXPECT_NE(PlanDeal(24, 3).shortfall.Find("\"fields\" gives 3 usable elements for 12 pairs"), wxNOT_FOUND);
    // Elements beyond the deck are never dealt, even when the board is full without them.
    const DealPlan many = PlanDeal(24, 1500);
    EXPECT_EQ(many.elements, 1024);
    EXPECT_TRUE(many.shortfall.empty());
    EXPECT_EQ(many.unused, "only the first 1024 of 1500 elements in \"fields\" are used");
    EXPECT_TRUE(PlanDeal(24, 1024).unused.empty());
}

TEST(DealTest, BoardsAreLimitedToWhatADeckAndTheScreenHold)
{
    struct Case
    {
        int columns, rows, width, height;        // as defined
        int toColumns, toRows, toWidth, toHeight;  // as used
    };
    // Rows shrink to 1024 / columns but not below one: 1024 / 3 gives 341. Cells then have to fit
    // the frame around them: 2043 makes the board 10 + 2 * 2043 = 4096 wide, and 4036 makes it 60
    // + 4036 = 4096 high.
    const Case cases[] = {
        {6, 4, 100, 100, 6, 4, 100, 100},                 // an ordinary board is left alone
        {32, 32, 30, 30, 32, 32, 30, 30},                 // exactly a deck
        {100000, 100000, 40, 40, 1024, 1, 31, 40},        // a deck's worth of columns, narrowed cells
        {3, 1000, 40, 40, 3, 341, 40, 40},                // rows go first
        {-65536, -65536, 40, 40, 0, 0, 40, 40},           // no cards, no overflow
        {2, 1, 1000000000, 1000000000, 2, 1, 2043, 4036}, // within the side and the area
        {2, 1, -5, 40, 2, 1, 0, 40},                      // no negative cell
    };
    for (const Case& c : cases)
    {
        int columns = c.columns, rows = c.rows, width = c.width, height = c.height;
        // Both calls change their arguments in place. The card counts come first because the cell
        // limits depend on how many columns and rows are left.
        const wxString cards = LimitCards(columns, rows);
        const wxString cells = LimitCells(columns, rows, width, height);
        EXPECT_EQ((std::vector<int>{columns, rows, width, height}),
                  (std::vector<int>{c.toColumns, c.toRows, c.toWidth, c.toHeight}))
            << c.columns << " x " << c.rows;
        EXPECT_LE(10 + (long long)columns * width, kMaxBoardSide);
        EXPECT_LE((10 + (long long)columns * width) * (60 + (long long)rows * height), kMaxBoardPixels);
        // 100000 * 100000 does not fit an int, hence 1LL. The signs are tested first because
        // -65536 * -65536 is positive and would pass for too many cards.
        const bool changed = c.columns > 0 && c.rows > 0 && c.columns * 1LL * c.rows > kDeckSize;
        EXPECT_EQ(!cards.empty(), changed) << cards;
        EXPECT_EQ(!cells.empty(), width != c.width || height != c.height) << cells;
    }
}

TEST(DealTest, FilesSortByTheBytesOfTheirNames)
{
    // As on a UTF-8 desktop: bytes that are not UTF-8 map to code points of their own.
    wxMBConv* const previous = wxConvFileName;
    wxMBConvUTF8 keepBytes(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    wxConvFileName = &keepBytes;
    wxArrayString files, elements;
    for (const char* name : {"fields/\xf0\x9f\x98\x80.wav", "fields/\xe4.wav", "fields/\xe4\xb8\x80.wav", "fields/z.wav"})
        files.Add(wxString(name, keepBytes));
    CollectElements(files, elements);
    std::vector<std::string> sorted;
    for (const wxString& file : files)
        sorted.push_back(std::string(file.fn_str()));
    // The global must stop pointing at keepBytes before that local goes out of scope, and the
    // names are converted to bytes above while it is still in place.
    wxConvFileName = previous;
    // After the shared byte 0xE4, "." (0x2E) comes before 0xB8, so the broken name precedes the
    // valid one.
    EXPECT_EQ(sorted, (std::vector<std::string>{"fields/z.wav", "fields/\xe4.wav", "fields/\xe4\xb8\x80.wav",
                                                "fields/\xf0\x9f\x98\x80.wav"}));
}
