/*
 * Turns a folder listing into a shuffled deck in three steps: file names are sorted and reduced to
 * elements, a plan settles how many pairs the board gets, and the shuffle fills the deck to that
 * plan. The plan's numbers meet what the shuffle requires, so it comes first. The deck holds
 * positions in the element list, so that list must stay unchanged until the cards have their
 * elements.
 */
#include "game/deal.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
wxUniChar AsciiLower(wxUniChar c)
{
    // Other letters pass unchanged, so the result does not depend on the locale.
    return c >= 'A' && c <= 'Z' ? wxUniChar(c.GetValue() + ('a' - 'A')) : c;
}

bool EndsWithIgnoringAsciiCase(const wxString& name, const wxString& suffix)
{
    if (name.length() < suffix.length())
        return false;
    return SameIgnoringAsciiCase(name.Right(suffix.length()), suffix);
}
}

bool SameIgnoringAsciiCase(const wxString& a, const wxString& b)
{
    // Equal lengths let the loop below test only one iterator for its end.
    if (a.length() != b.length())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    {
        if (AsciiLower(*i) != AsciiLower(*j))
            return false;
    }
    return true;
}

wxString AsciiLowerCase(const wxString& text)
{
    wxString lower;
    lower.reserve(text.length());
    for (wxUniChar c : text)
        lower += AsciiLower(c);
    return lower;
}

wxString ElementFromFile(const wxString& name)
{
    // The long endings must come first: with ".wav" ahead, "cat_A.wav" would give "cat_A" instead
    // of "cat", and its two files would no longer share an element.
    static const char* const kSuffixes[] = {"_A.wav", "_B.wav", "_A.gif", "_B.gif", ".wav", ".gif"};
    for (const char* suffix : kSuffixes)
    {
        const wxString s(suffix);
        if (EndsWithIgnoringAsciiCase(name, s))
            return name.Left(name.length() - s.length());
    }
    return wxString();
}

void CollectElements(wxArrayString& files, wxArrayString& elements)
{
    // The byte order of the names as they are stored: the file-name conversion gives a
    // name's bytes back, also where they are not valid UTF-8.
    std::vector<std::pair<std::string, wxString>> keyed;
    keyed.reserve(files.size());
    for (const wxString& file : files)
    {
        const wxCharBuffer bytes = file.fn_str();
        // Where the conversion yields no bytes, the UTF-8 form serves as the key, so the file
        // still gets a place in the order.
        keyed.emplace_back(bytes.data() ? std::string(bytes.data(), bytes.length()) : file.utf8_string(), file);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        files[i] = keyed[i].second;
    wxString last;
    for (const wxString& file : files)
    {
        const wxString element = ElementFromFile(file);
        // Only neighbours are compared, so the sort above is what brings "cat_A.wav" and
        // "cat_B.wav" together into one "cat".
        if (!SameIgnoringAsciiCase(element, last))
        {
            elements.Add(element);
            last = element;
        }
    }
}

void ShuffleDeck(DeckTable& deck, int cards, int elements, RandomGenerator& random, uint32_t seed)
{
    // The same seed and counts give the same deal, as long as the number and order of the draws
    // below stay as they are.
    random.Seed(seed);
    for (int i = 0; i < elements; ++i)
        deck[i] = i;
    // Mixing before the pairs are laid varies which elements are used when there are more than the
    // board needs. With no elements the loop is skipped, and so is the modulo by zero.
    for (int k = 0; k < elements; ++k)
    {
        const int a = random.Draw() % elements;
        const int b = random.Draw() % elements;
        std::swap(deck[a], deck[b]);
    }
    const int half = cards / 2;
    // With 6 cards, entries 0 to 2 are copied to 3 to 5. This overwrites any spare elements there,
    // which this deal does not use.
    for (int i = 0; i < half; ++i)
        deck[half + i] = deck[i];
    for (int k = 0; k < cards; ++k)
    {
        const int a = random.Draw() % cards;
        const int b = random.Draw() % cards;
        std::swap(deck[a], deck[b]);
    }
}

// The smallest of the pairs wanted, the elements at hand and half the deck decides. For 25 cards
// and 10 elements, 12 pairs are wanted and 10 dealt, so 5 cards stay out, with both the odd count
// and the lack of elements given as reasons.
DealPlan PlanDeal(int cards, int elements)
{
    DealPlan plan;
    cards = std::max(cards, 0);
    const int wanted = cards / 2;
    plan.elements = std::min(std::max(elements, 0), kDeckSize);
    if (elements > kDeckSize)
        plan.unused = wxString::Format("only the first %d of %d elements in \"fields\" are used", kDeckSize, elements);
    plan.pairs = std::min({wanted, plan.elements, kDeckSize / 2});
    const int idle = cards - 2 * plan.pairs;
    if (idle == 0)
        return plan;
    wxString why;
    if (cards % 2 != 0)
        why = "the number of cards is odd";
    if (cards > kDeckSize)
        why += wxString(why.empty() ? "" : "; ") + wxString::Format("a board holds at most %d cards", kDeckSize);
    if (plan.elements < wanted)
        why += wxString(why.empty() ? "" : "; ") +
               wxString::Format("the folder \"fields\" gives %d usable elements for %d pairs", plan.elements, wanted);
    plan.shortfall = wxString::Format("%d of %d cards stay out of play: %s", idle, cards, why);
    return plan;
}
