#ifndef AUTHORING_PACKAGE_MAKER_H
#define AUTHORING_PACKAGE_MAKER_H

#include "default_content/default_pictures.h"
#include "shaping/make_sounds.h"
#include "media/media_folder.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct SheetCard;

/// The longest title, in characters: the game's title bar shows one line.
const size_t kMaxTitleCharacters = 200;

/// A picture as plain bytes, for handing from one thread to another: copies of the
/// toolkit's pictures share a reference count that only one thread may touch.
struct PictureBytes
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;    ///< width x height x 3
    std::vector<unsigned char> alpha;  ///< empty, or width x height
    bool masked = false;
    unsigned char mask[3] = {0, 0, 0};

    static PictureBytes Of(const wxImage& image);
    /// A picture of its own, sharing nothing, for the thread that calls it; not valid when
    /// there are no bytes.
    wxImage Image() const;
};

/// A card as it was made: what a face shows of it. Plain values only, to be handed from
/// the make's threads to a window's.
struct MadeCard
{
    std::string name;         ///< the element's name, its files' base name
    std::string title;        ///< as the family named it ("Klavier Üben")
    std::string soundFile;    ///< as named in MEDIA_DIR
    std::string soundPath;    ///< the source, to be read again (its waveform)
    std::string soundStamp;   ///< the source as it was read: another file under its name differs
    std::string pictureFile;  ///< empty: lettered, or its video's frame (pictureNote says)
    std::string pictureNote;
    MadeSound sound;          ///< its figures; no samples
    double seconds = 0;
    PictureBytes picture;     ///< the card, at most the contact sheet's size
    /// All it was made from (its files as they were, its part, picture and name, the card's
    /// size): a make into the same package takes its files as they are while this holds.
    std::string key;
};

/// The shortest and longest part a card may be given in a window, in seconds.
const double kShortestPart = 0.5;
const double kLongestPart = 10;

/// What the family chose in a window for one recording's card.
struct CardChoice
{
    enum class Picture
    {
        Found,    ///< the picture of its name, or the photo taken nearest to it, or its video's frame
        Photo,    ///< `photo`
        Video,    ///< its video's frame, or its cover
        Letters,  ///< its name, lettered
    };
    double start = -1;   ///< where its part starts, in seconds; -1: as parts.txt says, or found
    double length = 0;   ///< how long its part is, kShortestPart to kLongestPart; 0: MakeOptions::length
    Picture picture = Picture::Found;
    std::string photo;   ///< for Photo: the picture's file as named in MEDIA_DIR
    std::string name;    ///< the card's name as shown and lettered; empty: its file's
    bool leftOut = false;
};

/// What `tavrino-pack make` was asked for.
struct MakeOptions
{
    std::string title;          ///< the window title; the package folder's name when empty; at most kMaxTitleCharacters
    int columns = 0;            ///< 0: chosen to deal every card in every game
    int rows = 0;
    wxSize cell{kDefaultCell, kDefaultCell};  ///< the largest; a chosen board may need smaller
    double length = 3;          ///< seconds a sound is cut to
    /// What was chosen in a window for a recording's card, by its file's name in MEDIA_DIR;
    /// its start over what parts.txt says.
    std::map<std::string, CardChoice> chosen;
    /// The cards the last make into the same target made: each whose key still holds is
    /// taken from that package as it is, not made again.
    std::vector<MadeCard> previous;
};

/// Where a card's sound was taken from in its source ("6.50-9.50 of 20.00 s").
std::string PartTaken(const MadeCard& card);
/// What was done to make a card, in a few words; "-" for nothing.
std::string WhatWasDone(const MadeCard& card, double length);

/// What a make came to.
struct MakeResult
{
    int status = 2;            ///< 0 every file went in, 1 some were left out, 2 no package
    std::string failure;       ///< why no package was made
    std::vector<std::string> errors;    ///< the check's errors that stopped it ("asset: why")
    std::vector<std::string> warnings;  ///< the check's warnings of the package made
    std::vector<MadeCard> cards;
    std::vector<std::pair<std::string, std::string>> leftOut;  ///< file, why
    int columns = 0, rows = 0;
    wxSize cell;               ///< the cells, the asked ones or smaller to fit the screen
    std::string target;        ///< the package folder
    std::string sheet;         ///< its contact sheet
    std::string summary;       ///< "12 sounds: 11 cards, 1 left out (...)"
    /// Every picture MEDIA_DIR holds for a card, as named in it (png/ aside): to choose from.
    std::vector<std::string> pictures;
};

/// Why a recording the family left out in a window is not on a card.
extern const char* const kLeftOutAsChosen;

/// What a face hears of a make while it runs.
///
/// Threads: Run may be called on any thread, a window's face calls it on one of its own.
/// OnProgress, OnCard and Stopped are called on Run's thread and on the make's workers;
/// Draw only on Run's thread. Every payload is plain values (std::string, numbers, byte
/// buffers): none holds the toolkit's reference-counted data (wxImage, wxBitmap, wxString),
/// whose copies may not cross threads, so a face may post them to its window as they are.
/// Every text make draws is drawn through Draw, which a window's face runs on its own thread.
class MakeListener
{
public:
    virtual ~MakeListener() = default;
    /// A file is done; on Run's thread or a worker, one call at a time.
    virtual void OnProgress(size_t /*done*/, size_t /*total*/, const std::string& /*file*/) {}
    /// A card is made, before the package is whole; on Run's thread or a worker, one call at
    /// a time; `card` is the caller's, to be copied.
    virtual void OnCard(const MadeCard& /*card*/) {}
    /// Runs `draw`, which draws text, on a thread where the face allows that (a window's: its
    /// own) and returns once it ran; called on Run's thread only. It may leave `draw` undone
    /// once Stopped says so.
    virtual void Draw(const std::function<void()>& draw) { draw(); }
    /// Whether the make is to stop, leaving nothing behind; asked between files, on Run's
    /// thread or a worker, any number at once.
    virtual bool Stopped() { return false; }
};

/// Makes a package from a folder of everyday sounds and pictures: a sound and a picture
/// of the same name are one element; every sound is set to the package loudness at the
/// game's rate, every picture fitted to the card; the rest comes from the default package,
/// drawn at the cell size. The package is made beside the target and moved into place
/// only when it is whole and checks without errors.
class PackageMaker
{
public:
    /// `listener` hears of it as it goes, and must outlive it.
    PackageMaker(const std::string& media, const std::string& target, const MakeOptions& options,
                 MakeListener& listener);

    /// Makes the package, telling the listener as it goes (see MakeListener for which thread
    /// hears what); once per PackageMaker. Its result is plain values too.
    MakeResult Run();

    /// A file's base name as an element name: lower case, letters, digits, "_" and "-",
    /// never ending as a variant the game folds ("_a", "_b"); empty without a Latin
    /// letter or digit.
    static std::string ElementName(const std::string& fileName);
    /// The name a package is kept and put in the menu under for its title: as ElementName
    /// has it, starting with a letter or digit; "my-game" for a title without one.
    static std::string PackageName(const std::string& title);
    /// The image handlers make reads and writes with (GIF, PNG); on the main thread, before
    /// the first Run.
    static void AddImageHandlers();

private:
    struct Source;
    struct Element;
    struct Making;

    /// The files of MEDIA_DIR and of its folders, kMaxDepth deep, as many as kMaxMediaFiles
    /// sounds and pictures in kMaxLookedAt entries; beneath the top, hidden files and links
    /// pass unnamed. False when MEDIA_DIR cannot be opened.
    bool Scan(std::vector<Source>& sources);
    /// Sounds and pictures of one name, in any of its folders, into elements, and the files
    /// in png/ and wav/ that stand in for fixed assets, by asset ("png/background"); the
    /// rest is left out, what is neither sound nor picture in one line.
    void Pair(const std::vector<Source>& sources, std::map<std::string, Element>& elements,
              std::map<std::string, Source>& fixed);
    /// Each sound without a picture given the photo taken nearest to it, of `photos`
    /// (pictures of no sound's name); the rest are named in one line.
    void PairByTime(std::map<std::string, Element>& elements, const std::vector<Source>& photos);
    /// The starts that parts.txt in MEDIA_DIR gives, as "name = seconds" lines.
    void ReadParts(std::map<std::string, Element>& elements);
    /// What the card of `element` is lettered and the contact sheet names it with.
    static wxString Lettering(const Element& element);
    void LeaveOut(const std::string& file, const std::string& reason);

    // The stages of Run, in order; each false, saying why in m_result.failure, when no
    // package is made.
    /// The target a folder whose parent exists, holding nothing make did not make; the title short enough.
    bool CheckTarget(Making& making);
    /// MEDIA_DIR's files scanned and paired into elements and fixed assets, with their parts.
    bool ScanAndPair(Making& making);
    /// The board for the elements a deck holds, before any media is decoded.
    bool ChooseBoard(Making& making);
    /// The staging folder beside the target, and the board's ground that cards are blended onto.
    bool StartStaging(Making& making);
    /// The cards whose key the last make's (MakeOptions::previous) still hold, taken from
    /// its package as they are into the staging folder.
    bool TakeUnchangedCards(Making& making);
    /// Every element's sound and picture made and written on worker threads, the winner's sound too.
    bool MakeCards(Making& making);
    /// The elements that go in: failed ones left out, cards without a picture lettered, at most a deck's.
    bool KeepCards(Making& making);
    /// The package's definitions, fixed assets and cards written into the staging folder, with its contact sheet.
    bool Write(Making& making);
    /// The board, card backs, players and flags at the cell size, and those MEDIA_DIR replaces.
    bool DrawFixedPictures(Making& making);
    /// The contact sheet of `sheet`, drawn through Draw, into the staging folder.
    bool WriteSheet(Making& making, const std::vector<SheetCard>& sheet);
    /// The staging folder checked as the game reads it; its errors stop the make.
    bool Check(Making& making);
    /// The package moved into the target, or swapped with the one make made there before.
    bool Swap(Making& making);
    /// The cards, board and summary of the package made, into m_result.
    void Report(Making& making);
    /// Says why no package is made; false.
    bool Fail(const std::string& why);
    /// Whether the listener stopped the make, saying so as its failure.
    bool Stopped();
    MadeCard Card(const Element& element) const;
    /// What `element`'s card of `card` pixels is made from (MadeCard::key).
    std::string KeyOf(const Element& element, const wxSize& card) const;
    /// ElementName, or for a name without one "sound-N", the same for a sound and its
    /// picture; `numbered` holds the names given so far, by file stem.
    static std::string NameOf(const std::string& file, std::map<std::string, std::string>& numbered);
    /// Columns and rows for `pairs` pairs as asked for or chosen (BoardChoice, which may
    /// make the cells smaller, unless `cellsMade`); false, saying why, when the game could
    /// not show that board as it is.
    bool FitBoard(size_t pairs, int& columns, int& rows, bool cellsMade = false);
    /// The largest side of a card on the contact sheet of `cards` cards of `card` pixels.
    static int SheetThumbnail(int cards, const wxSize& card);
    /// Makes one element's sound and picture card and writes them into `fields` (for all
    /// but the winner, whose samples are kept); only its figures and thumbnail stay. A
    /// card without a picture is left to be lettered. A failed write sets `writeError`.
    void MakeElement(Element& element, const wxSize& card, const std::string& fields, int thumbnail,
                     std::atomic<int>& writeError) const;
    /// Writes an element's card into `fields` and keeps its thumbnail.
    static void WriteCard(Element& element, const wxImage& picture, const std::string& fields, int thumbnail,
                          std::atomic<int>& writeError);
    /// `picture`, a fixed asset's of `size`, replaced by the one `source` holds: filling
    /// that size, or in its own shape within it; left as it is when it cannot be read.
    void FixedPicture(const Source& source, const wxSize& size, bool fill, wxImage& picture);

    std::string m_media;
    std::string m_target;
    MakeOptions m_options;
    std::vector<std::pair<std::string, std::string>> m_leftOut;  ///< file, why
    wxColour m_ground{*wxWHITE};  ///< the board's colour, under every card
    MediaFolder m_folder;     ///< MEDIA_DIR, every file of it opened beneath it
    std::string m_partsPath;  ///< MEDIA_DIR's parts.txt, by its name beneath it, when it has one
    MakeListener& m_listener;
    MakeResult m_result;
};

#endif
