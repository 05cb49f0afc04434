#ifndef GAME_DEAL_H
#define GAME_DEAL_H

#include "game/random_generator.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <array>
#include <cstdint>

/// The deck: entry i is the position in the element list of the element on card i.
const int kDeckSize = 1024;
using DeckTable = std::array<int, kDeckSize>;

/// Whether two texts are equal when the letters A to Z are taken without case.
bool SameIgnoringAsciiCase(const wxString& a, const wxString& b);
/// The text with A to Z in lower case: equal for texts that SameIgnoringAsciiCase finds equal.
wxString AsciiLowerCase(const wxString& text);

/// The element of a listed file: the name without "_A.wav", "_B.wav", "_A.gif",
/// "_B.gif", ".wav" or ".gif" (the first that fits, any case); empty for other names.
wxString ElementFromFile(const wxString& name);

/// Sorts the file names byte-wise and appends their elements, dropping only an
/// element equal to the one collected just before it.
void CollectElements(wxArrayString& files, wxArrayString& elements);

/// Seeds the generator, mixes the first `elements` positions, gives the first
/// cards / 2 of them to two cards each and mixes the deck. Needs an even number of
/// cards, both counts within the table and at least cards / 2 elements.
void ShuffleDeck(DeckTable& deck, int cards, int elements, RandomGenerator& random, uint32_t seed);

/// How a board is dealt when the package does not fill it.
struct DealPlan
{
    int pairs = 0;       ///< pairs on the board
    int elements = 0;    ///< the elements the deal draws from: the first ones, as many as the deck holds
    wxString shortfall;  ///< why fewer cards are in play than the board has; empty when none
    wxString unused;     ///< that elements beyond the deck are never dealt; empty when none are
};

/// Decides how many pairs a board of `cards` cards gets from `elements` collected elements.
DealPlan PlanDeal(int cards, int elements);

#endif
