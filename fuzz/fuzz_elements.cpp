// Element collection over arbitrary file names, then a deal of the elements found.
#include "fuzz/fuzz_support.h"
#include "game/deal.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartToolkit();
    // Two bytes set the board's size; the check also keeps size - 2 below from wrapping.
    if (size < 2)
        return 0;
    // Each side is 0 to 39, so a board reaches 1521 cards and can exceed the deck of 1024.
    const int columns = data[0] % 40, rows = data[1] % 40;
    wxArrayString files, elements;
    const char* text = reinterpret_cast<const char*>(data + 2);
    size_t start = 0;
    // The loop runs one step past the text so that a last name without a newline is added too:
    // "a\nb" gives "a" and "b".
    for (size_t i = 0; i <= size - 2; ++i)
        if (i == size - 2 || text[i] == '\n')
        {
            files.Add(wxString::FromUTF8(text + start, i - start));
            start = i + 1;
        }
    CollectElements(files, elements);
    // Every element is the start of a listed name.
    for (const wxString& e : elements)
    {
        bool found = e.empty();
        for (size_t i = 0; i < files.size() && !found; ++i)
            found = files[i].StartsWith(e);
        if (!found)
            abort();
    }
    const DealPlan plan = PlanDeal(columns * rows, int(elements.size()));
    DeckTable deck;
    // No element has position -1, so a card the shuffle leaves unwritten is caught below.
    deck.fill(-1);
    RandomGenerator random;
    ShuffleDeck(deck, 2 * plan.pairs, plan.elements, random, uint32_t(size));
    for (int i = 0; i < 2 * plan.pairs; ++i)
        if (deck[i] < 0 || deck[i] >= plan.elements)
            abort();
    return 0;
}
