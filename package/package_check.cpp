/*
 * Checks a package folder by reading it through the game's own asset classes, and gathers findings
 * with a level, an asset and a place. Run compares folder and archive, then reads the definitions,
 * then checks the fixed pictures and the fanfare, and last the elements. The definitions have to
 * come before the pictures and the deal, which need the board and cell sizes; sizes that are not
 * positive switch the comparisons off. Along the way the picture checks collect panel widths for
 * CheckPanelsFit, and the sound checks collect loudness for CheckLoudness.
 */
#include "package/package_check.h"

#include "assets/package_text.h"
#include "assets/regular_file.h"
#include "assets/sound.h"
#include "assets/wav_reader.h"
#include "game/deal.h"
#include "package/sound_measure.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <filesystem>
#include <set>

namespace
{
const char* const kDefinitions = "definitions";
// The X server will not make a window larger than this.
const long long kLargestWindow = 32767;

struct Key
{
    int key;
    const char* meaning;
};
// In the same order as the targets in CheckDefinitions, which are found by the same index.
const Key kBoardKeys[] = {{1000, "columns"}, {1001, "rows"}, {1002, "cell width"}, {1003, "cell height"}};

// How atol reads the text: whether it starts with a number, whether anything follows
// that number, and whether the number needs more than 32 bits (and so wraps around).
struct NumberText
{
    bool number = false;
    bool trailing = false;
    bool wraps = false;
};

// Reports on the text, not on its value. "12px" is a number with something trailing, "12 " has
// nothing trailing because spaces at the end are skipped, and "px" is no number.
NumberText ReadNumberText(const wxString& value)
{
    NumberText result;
    // Keeps the converted bytes alive while `p` walks through them.
    const wxScopedCharBuffer utf8 = value.utf8_str();
    const char* p = utf8.data();
    while (*p && isspace(static_cast<unsigned char>(*p)))
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    unsigned long long magnitude = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // The cap keeps a long row of digits from overflowing: ten times 2^40 still fits 64 bits.
        // It lies far above both bounds below, so a capped number is still seen to wrap.
        magnitude = std::min(magnitude * 10 + unsigned(*p - '0'), 1ull << 40);
    }
    result.number = p != digits;
    // The negative side reaches one further: -2147483648 fits 32 bits, 2147483648 does not.
    result.wraps = magnitude > (negative ? 0x80000000ull : 0x7fffffffull);
    while (*p && isspace(static_cast<unsigned char>(*p)))
        ++p;
    result.trailing = *p != '\0';
    return result;
}

wxString Quoted(const wxString& text)
{
    return "\"" + text + "\"";
}

template <class Names>
wxString Listed(const Names& names)
{
    wxString text;
    for (const wxString& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

wxString Plural(size_t count, const char* one, const char* many)
{
    return wxString::Format("%zu %s", count, count == 1 ? one : many);
}

// Every file of the folder tree by its name relative to the tree, as the game decodes
// file names, with its path and whether it can be opened. Only regular files within the
// game's bound count as such: a pipe would block, a device never end.
struct TreeFile
{
    wxString path;
    bool opens = false;
};

std::map<wxString, TreeFile> ListTree(const wxString& root, std::vector<wxString>& outside)
{
    namespace fs = std::filesystem;
    std::map<wxString, TreeFile> files;
    std::error_code error;
    const fs::path base(root.fn_str().data());
    // Links to folders are followed, as the game follows them, but never into a folder
    // that holds the link, and never out of the package: install and build refuse those.
    std::vector<fs::path> walking{fs::canonical(base, error)};
    // The slash at the end keeps a neighbour such as /a/res-old from passing as part of /a/res.
    const std::string inside = walking.front().string() + "/";
    const auto options = fs::directory_options::skip_permission_denied | fs::directory_options::follow_directory_symlink;
    for (fs::recursive_directory_iterator it(base, options, error), end; !error && it != end; it.increment(error))
    {
        std::error_code entryError;
        if (it->is_symlink(entryError))
        {
            // Where the link really leads. One that cannot be resolved, as in a loop of links, is
            // treated like one that leads out: it is noted and not entered.
            const std::string real = fs::weakly_canonical(it->path(), entryError).string();
            if (entryError || real.compare(0, inside.size(), inside) != 0)
            {
                const std::string relative = it->path().lexically_relative(base).generic_string();
                outside.push_back(wxString(relative.data(), *wxConvFileName, relative.size()));
                it.disable_recursion_pending();
                continue;
            }
        }
        if (it->is_directory(entryError))
        {
            const fs::path real = fs::canonical(it->path(), entryError);
            // `walking` holds the real paths from the root down to the folder being read. An entry
            // at depth 0 has only the root above it, one at depth 2 has three folders, so the cut
            // drops folders already left. A folder found among the rest contains itself through a
            // link and is not entered.
            walking.resize(size_t(it.depth()) + 1);
            if (std::find(walking.begin(), walking.end(), real) != walking.end())
                it.disable_recursion_pending();
            else
                walking.push_back(real);
            continue;
        }
        const std::string relative = it->path().lexically_relative(base).generic_string();
        const wxString name(relative.data(), *wxConvFileName, relative.size());
        const wxString path(it->path().c_str(), *wxConvFileName);
        std::unique_ptr<wxInputStream> in(OpenRegularFile(path, kMaxAssetBytes));
        // A file that does not open is recorded all the same, so that it can be reported as
        // differing instead of missing.
        files[name] = {path, bool(in)};
    }
    return files;
}

// Whether the tree file holds exactly these bytes; read only when it is needed, so that
// at most one file and one archive entry are in memory at a time.
bool SameBytes(const TreeFile& file, const std::string& bytes)
{
    std::unique_ptr<wxInputStream> in(OpenRegularFile(file.path, kMaxAssetBytes));
    std::string own;
    // A file that cannot be opened or read in full counts as different.
    return in && AssetStore::ReadAll(*in, own) && own == bytes;
}
}

// The folder is kept with a slash at its end, so that Relative cuts off the whole prefix and
// leaves names like rsrc/res.zip.
PackageCheck::PackageCheck(const wxString& folder)
    : m_folder(folder.EndsWith("/") ? folder : folder + "/"), m_store(folder, wxString(), 0)
{
}

int PackageCheck::Count(Level level) const
{
    int count = 0;
    for (const Finding& finding : m_findings)
        count += finding.level == level;
    return count;
}

void PackageCheck::Report(Level level, const wxString& asset, const wxString& message, const wxString& where)
{
    m_findings.push_back({level, asset, message, Relative(where)});
}

// An origin that does not lie under the folder is returned as it is, and so is an empty one.
wxString PackageCheck::Relative(const wxString& origin) const
{
    wxString rest;
    return origin.StartsWith(m_folder, &rest) ? rest : origin;
}

void PackageCheck::Run()
{
    CheckFolderAgainstArchive();
    CheckDefinitions();
    CheckFixedAssets();
    CheckElements();
}

void PackageCheck::CheckDefinitions()
{
    const wxString asset = wxString(kDefinitions) + ".txt";
    // Each file parsed on its own, in the game's reading order: the first that defines
    // a key gives its value, as in the game's merged table.
    std::vector<std::pair<wxString, DefinitionTable>> files;
    // The first function is called with the bytes of a definitions file that was read, the second
    // with the reason why one was skipped. Only the first adds to `files`, so an empty `files`
    // means that no definitions were read at all.
    m_store.ReadDefinitionFiles(kDefinitions, [&](const wxString& origin, const std::string& bytes) {
        files.emplace_back(origin, DefinitionTable());
        files.back().second.ParseDefinitions(bytes);
        if (bytes.compare(0, 3, "\xef\xbb\xbf") == 0)
            Report(Warning, asset,
                   "starts with a UTF-8 byte-order mark, which becomes part of the first line: that line's key is "
                   "not found; save the file without it",
                   origin);
        Report(Ok, asset, "read, " + Plural(files.back().second.Size(), "key", "keys"), origin);
    }, [&](const wxString& origin, const wxString& fault) {
        Report(Error, asset, "definitions file " + fault + ": the game skips it", origin);
    });
    if (files.empty())
        Report(Error, asset, "not found: the board has no size and the window no title");
    // Finds the value as the merged table would, but also tells which file it came from. When two
    // files define key 1000, the one read first gives the value and the origin.
    const auto definition = [&files](int key, wxString& value, wxString& origin) {
        for (const auto& [file, table] : files)
        {
            if (const wxString* text = table.Find(key))
            {
                value = *text;
                origin = file;
                return true;
            }
        }
        return false;
    };

    int* const targets[] = {&m_columns, &m_rows, &m_cellWidth, &m_cellHeight};
    for (size_t i = 0; i < WXSIZEOF(kBoardKeys); ++i)
    {
        const Key& key = kBoardKeys[i];
        const wxString what = wxString::Format("key %d (%s)", key.key, key.meaning);
        wxString value, origin;
        if (!definition(key.key, value, origin))
        {
            // Without any definitions file the error above has said it all; four more for the
            // single keys would add nothing.
            if (!files.empty())
                Report(Error, asset, what + " is missing: it reads as 0");
            continue;
        }
        // Stored even when the text is faulty, because the later checks should work with the
        // number the game gets.
        const int number = DefinitionTable::ParseInteger(value);
        *targets[i] = number;
        const NumberText text = ReadNumberText(value);
        const wxString shown = what + " = " + Quoted(value);
        // One finding for each key, the gravest first. "abc" is not a number, "0" is one but too
        // small for a board, and "8 cards" reads as 8 with a warning about the rest.
        if (!text.number)
            Report(Error, asset, shown + " is not a number: it reads as 0", origin);
        else if (number <= 0)
            Report(Error, asset, shown + wxString::Format(" reads as %d: the board needs at least 1", number), origin);
        else if (text.wraps)
            Report(Warning, asset, shown + wxString::Format(" is beyond 32 bits: it reads as %d", number), origin);
        else if (text.trailing)
            Report(Warning, asset, shown + wxString::Format(": only the number at its start counts, %d", number), origin);
        else
            Report(Ok, asset, what + wxString::Format(" = %d", number), origin);
    }

    // The board and the fixed margins around it: 8 columns of 100 pixels make a window 817 wide.
    // The product is taken in 64 bits, as two large keys could overflow an int. The sizes are
    // judged only when all four are positive, since the others already have their error.
    const long long width = static_cast<long long>(m_columns) * m_cellWidth + 17;
    const long long height = static_cast<long long>(m_rows) * m_cellHeight + 67;
    if (m_columns > 0 && m_rows > 0 && m_cellWidth > 0 && m_cellHeight > 0 &&
        (width > kLargestWindow || height > kLargestWindow))
        Report(Error, asset, wxString::Format("the window would be %lld x %lld pixels; the screen allows at most %lld",
                                              width, height, kLargestWindow));

    wxString title, origin;
    if (!definition(1005, title, origin))
    {
        if (!files.empty())
            Report(Warning, asset, "key 1005 (window title) is missing: the window is titled \"Tavrino\"");
    }
    else
    {
        // A title spells line breaks and tabs as a backslash and a letter; they are turned into
        // the characters themselves before it is shown.
        title.Replace("\\n", "\n");
        title.Replace("\\t", "\t");
        Report(Ok, asset, "key 1005 (window title) = " + Quoted(title), origin);
    }
}

// Works from loading to listening. A sound that is missing, empty, undecodable or damaged gets
// that one error and is left; a sound that decodes is reported as Ok, and warnings about how it is
// heard may follow, several for the same sound.
void PackageCheck::CheckSound(const wxString& name, bool element)
{
    const wxString box = element ? ": a click on it shows an error box"
                                 : ": the end of a game shows an error box instead of a fanfare";
    wxString origin, fault;
    const std::unique_ptr<Sound> sound = m_store.LoadSound(name, &origin, &fault);
    if (!sound)
    {
        // An empty origin means that the name was found nowhere; otherwise the file exists and
        // `fault` may say why it was not loaded.
        if (origin.empty())
            Report(Error, name, "sound not found" + box);
        else
            Report(Error, name, "sound " + (fault.empty() ? wxString("cannot be read") : fault) + box, origin);
        return;
    }
    if (!sound->IsOk())
    {
        Report(Error, name, "sound is empty" + box, origin);
        return;
    }
    WavFormat format;
    std::string why;
    if (!WavReader::Examine(sound->GetData(), format, why))
    {
        Report(Error, name, "sound does not decode as WAV (" + wxString::FromUTF8(why) + "): it plays nothing", origin);
        return;
    }
    // Returns before anything is measured: samples that are not numbers would spoil every figure
    // computed from them.
    if (format.damagedSamples > 0)
    {
        Report(Error, name,
               wxString::Format("sound is damaged: %zu of its samples are not numbers or far beyond full scale; "
                                "the game plays them as silence or at full scale",
                                format.damagedSamples),
               origin);
        return;
    }
    Report(Ok, name,
           wxString::Format("WAV, %d-bit%s, %d channel%s, %d Hz, %.2f s", format.bits, format.isFloat ? " float" : "",
                            format.channels, format.channels == 1 ? "" : "s", format.rate, format.seconds),
           origin);

    // What a player hears of it.
    std::vector<float> samples;
    int channels = 0, rate = 0;
    if (!WavReader::DecodeFloat(sound->GetData(), samples, channels, rate))
        return;
    const SoundFigures figures = MeasureSound(samples, channels, rate);
    // Returns before the loudness is stored, so that a silent sound does not pull the median down,
    // and the other warnings, pointless for silence, are not given.
    if (figures.peak < -50)
    {
        Report(Warning, name,
               wxString(element ? "sound is silent: its cards give nothing to listen to, and it is left out of the "
                                  "package's median loudness"
                                : "sound is silent: nothing is heard when it plays"),
               origin);
        return;
    }
    if (figures.clips)
        Report(Warning, name, "sound clips (samples at full scale): it crackles; lower its level to a peak of "
                              "-1 dBFS or below", origin);
    // The loudness need not be a finite number; a loss is only reported when there is a loudness
    // to lose.
    if (std::isfinite(figures.loudness) && figures.smallSpeakerLoss > 10)
        Report(Warning, name,
               wxString::Format("sound loses %.1f dB on small speakers (a 250 Hz high-pass): laptops and tablets "
                                "hardly play it; give it more above 250 Hz",
                                figures.smallSpeakerLoss),
               origin);
    // In seconds, shown in milliseconds: 0.08 gives a warning of 80 ms, 0.05 itself still passes.
    if (figures.leadingSilence > 0.05)
        Report(Warning, name,
               wxString::Format("sound starts with %.0f ms of silence: the card seems slow to answer; trim it",
                                figures.leadingSilence * 1000),
               origin);
    // Only the sounds of cards are compared with one another; the fanfare at the end may be
    // louder.
    if (element && std::isfinite(figures.loudness))
        m_loudness.emplace_back(name, figures.loudness);
}

// Compares each sound with the median, which a single loud sound hardly moves. For -20, -18, -16
// and -10 LUFS it is -17: the last is 7 LU above it and gets a warning, the first is 3 below and
// does not. With fewer than two sounds there is nothing to compare.
void PackageCheck::CheckLoudness()
{
    if (m_loudness.size() < 2)
        return;
    std::vector<double> values;
    for (const auto& sound : m_loudness)
        values.push_back(sound.second);
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even number of values has no middle one, so the two nearest to it are averaged; this
    // needs the sorted order.
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    for (const auto& [name, loudness] : m_loudness)
        if (std::fabs(loudness - median) > 4)
            Report(Warning, name,
                   wxString::Format("sound is %.1f LUFS, %.1f LU %s than the package's median of %.1f LUFS: its "
                                    "cards stand out; bring it within 4 LU",
                                    loudness, std::fabs(loudness - median), loudness > median ? "louder" : "quieter",
                                    median));
}

// Gives the picture's size, or -1 x -1 when there is none to measure. `missing` is the level for a
// picture that is not found; one that is found but does not decode is an error in any case, since
// the file was meant to be seen.
wxSize PackageCheck::CheckPicture(const wxString& name, Level missing, const wxString& consequence)
{
    wxString origin, fault;
    const wxImage image = m_store.LoadImage(name, wxBITMAP_TYPE_GIF, &origin, &fault);
    if (origin.empty())
    {
        Report(missing, name, "picture not found" + consequence);
        return wxSize(-1, -1);
    }
    if (!image.IsOk())
    {
        if (fault.empty())
        {
            // Say what it is when it is a picture of another kind.
            std::unique_ptr<wxInputStream> stream(m_store.FindStream(name));
            // The picture is opened a second time, because decoding told no more than that it
            // failed. Its first bytes name the two kinds most easily mistaken for a GIF.
            std::string bytes;
            if (stream && AssetStore::ReadAll(*stream, bytes))
            {
                if (bytes.compare(0, 4, "\x89PNG") == 0)
                    fault = "is a PNG, not a GIF (the game reads every picture as GIF); convert it to GIF";
                else if (bytes.compare(0, 3, "\xff\xd8\xff") == 0)
                    fault = "is a JPEG, not a GIF (the game reads every picture as GIF); convert it to GIF";
            }
        }
        Report(Error, name, "picture " + (fault.empty() ? wxString("does not decode as GIF") : fault) + consequence,
               origin);
        return wxSize(-1, -1);
    }
    Report(Ok, name, wxString::Format("GIF, %d x %d%s", image.GetWidth(), image.GetHeight(),
                                      image.HasMask() ? ", with a transparent colour" : ""),
           origin);
    return image.GetSize();
}

wxSize PackageCheck::CheckCardPicture(const wxString& name, Level missing, const wxString& consequence)
{
    const wxSize size = CheckPicture(name, missing, consequence);
    // The -1 x -1 of a failed picture is never larger than a cell, so it gets no second finding
    // here. A picture of exactly the cell's size passes.
    if (m_cellWidth > 0 && m_cellHeight > 0 && (size.x > m_cellWidth || size.y > m_cellHeight))
        Report(Warning, name,
               wxString::Format("picture %d x %d is larger than the cell of %d x %d: it is drawn whole and covers "
                                "its neighbours%s",
                                size.x, size.y, m_cellWidth, m_cellHeight,
                                size.y > m_cellHeight ? " (in the top row, the edge of the player panels too)" : ""));
    return size;
}

void PackageCheck::CheckFixedAssets()
{
    // Only a warning when it is missing: the board can be played without a background, but not
    // without the card pictures below.
    CheckPicture("png/background.gif", Warning, ": the board shows the plain window colour");
    const wxSize back = CheckCardPicture("png/field_unpressed.gif", Error, ": face-down cards are not drawn");
    // A card back far smaller than its cell leaves gaps on the board, and a taken pair's
    // picture, drawn to the cell, is larger than the cards still face down.
    const int gapX = m_cellWidth - back.x, gapY = m_cellHeight - back.y;
    // The limit is a quarter of the cell, but at least 8 pixels. In a cell 100 wide a back of 75
    // leaves 25 and passes, one of 74 gets the warning; in a cell 20 wide the limit is 8. Either
    // direction is enough.
    if (back.x > 0 && m_cellWidth > 0 && m_cellHeight > 0 &&
        (gapX > std::max(8, m_cellWidth / 4) || gapY > std::max(8, m_cellHeight / 4)))
        Report(Warning, "png/field_unpressed.gif",
               wxString::Format("card backs of %d x %d do not match the cell of %d x %d: the board shows gaps "
                                "between the cards; draw them at about %d x %d, the cell less 8",
                                back.x, back.y, m_cellWidth, m_cellHeight, m_cellWidth - 8, m_cellHeight - 8));
    CheckCardPicture("png/field_pressed.gif", Error, ": turned cards are not drawn");
    const char* const states[] = {"active", "inactive", "won", "lost", "flag"};
    for (int player = 1; player <= 2; ++player)
    {
        for (const char* state : states)
        {
            const wxString consequence = wxString(state) == "flag" ? ": a taken pair shows no flag"
                                                                   : ": the player panel shows no picture";
            const wxSize size =
                CheckPicture(wxString::Format("png/field_player%d_%s.gif", player, state), Error, consequence);
            // Keeps the widest of a player's panel pictures, since the panel changes between them
            // during a game. The flag is shown on taken pairs and takes no room in the panel.
            if (wxString(state) != "flag")
                m_panelWidths[player - 1] = std::max(m_panelWidths[player - 1], size.x);
        }
    }
    CheckSound("wav/winner.wav");
    // Has to follow the loop, which gathers the panel widths.
    CheckPanelsFit();
}

void PackageCheck::CheckPanelsFit()
{
    // Player 1's picture and score from the left, player 2's from the right edge of the
    // window's client area (the board and 17 pixels): a two-digit score is some 20 wide.
    const long long width = static_cast<long long>(m_columns) * m_cellWidth + 17;
    // Margin, picture, gap and score for player 1, the space between, then score, gap, picture and
    // margin folded together for player 2. Two pictures of 100 pixels need 300; a board of three
    // columns of 90 gives 287 and gets the warning.
    const long long needed = 20 + m_panelWidths[0] + 10 + 20 + 10 + 20 + m_panelWidths[1] + 20;
    if (m_columns > 0 && m_cellWidth > 0 && width < needed)
        Report(Warning, "png/field_player1_active.gif",
               wxString::Format("the window is %lld pixels wide, but the two player panels need %lld: they "
                                "overlap; widen the board or narrow the player pictures",
                                width, needed));
}

void PackageCheck::CheckElements()
{
    wxArrayString files;
    m_store.ListFiles(files, "fields", "*.*");
    wxArrayString elements;
    // The order this leaves in `files` matters below: fileKeys is filled in step with it, and
    // CheckElementNames looks for files that sort between others.
    CollectElements(files, elements);  // sorts the files as the deal does
    if (files.empty())
        Report(Error, "fields", "no element files found: the board cannot be dealt");
    // Everyday media that the game does not read: say what turns it into a package.
    static const std::map<wxString, const char*> kOtherFormats = {
        {"ogg", "an Ogg sound"}, {"oga", "an Ogg sound"}, {"opus", "an Opus sound"}, {"mp3", "an MP3 sound"},
        {"flac", "a FLAC sound"}, {"aif", "an AIFF sound"}, {"aiff", "an AIFF sound"}, {"m4a", "an AAC sound"},
        {"png", "a PNG picture"}, {"jpg", "a JPEG picture"}, {"jpeg", "a JPEG picture"}, {"svg", "an SVG picture"},
        {"bmp", "a BMP picture"}, {"tif", "a TIFF picture"}, {"tiff", "a TIFF picture"}, {"webp", "a WebP picture"}};
    for (const wxString& file : files)
    {
        // AfterLast gives the whole name when it has no dot, hence the test for one: a file named
        // just "mp3" is not taken for a sound.
        const auto other = kOtherFormats.find(file.AfterLast('.').Lower());
        if (file.Contains(".") && other != kOtherFormats.end())
            Report(Warning, file,
                   wxString::Format("is %s, which the game does not read (it plays WAV and shows GIF): "
                                    "\"tavrino-pack make\" makes a package from a folder of sounds and pictures",
                                    other->second));
    }

    // Each listed file's element, by lower case as the deal compares them, and the
    // files behind each element (a file in both the folder and the archive is listed
    // twice, side by side, and named once).
    std::vector<wxString> fileKeys;
    std::map<wxString, wxArrayString> filesOf;
    for (const wxString& file : files)
    {
        fileKeys.push_back(AsciiLowerCase(ElementFromFile(file)));
        wxArrayString& from = filesOf[fileKeys.back()];
        if (from.empty() || from.Last() != file)
            from.Add(file);
    }

    std::set<wxString> checked;
    for (const wxString& element : elements)
    {
        // Looked up in lower case, so the message names the files of each spelling of the element.
        const wxArrayString& from = filesOf[AsciiLowerCase(element)];
        if (element.empty())
        {
            for (const wxString& file : from)
                Report(Error, file,
                       "gives the empty element, whose cards have no sound: only names ending in \".wav\" or "
                       "\".gif\" make elements");
            continue;
        }
        // The same element can be collected more than once. Its files are checked the first time
        // only; the repetition itself is reported by CheckElementNames.
        if (!checked.insert(element).second)
            continue;
        Report(Ok, element, "element, from " + Listed(from));
        CheckSound(element + ".wav", true);
        CheckCardPicture(element + ".gif", Error, ": a taken pair shows the finder's \"active\" picture instead");
    }
    // Takes `files` and `fileKeys` together: entry i of one belongs to entry i of the other.
    CheckElementNames(files, fileKeys, elements);
    CheckLoudness();

    // Each factor is raised to zero first, or two negative sizes would make a board: -4 by -5
    // would count as 20 cards.
    const long long cards = static_cast<long long>(std::max(m_columns, 0)) * std::max(m_rows, 0);
    if (cards > kDeckSize)
    {
        Report(Error, "fields", wxString::Format("the board has %lld cards; at most %d can be dealt", cards, kDeckSize));
        // Nothing is planned for a board over the limit, which also keeps the number of cards
        // within an int for the call below.
        return;
    }
    // The size of `elements` counts repeated elements each time, as they were collected.
    const DealPlan plan = PlanDeal(int(cards), int(elements.size()));
    if (!plan.unused.empty())
        Report(Warning, "fields", plan.unused);
    if (!plan.shortfall.empty())
        Report(Error, "fields", plan.shortfall);
    else if (cards > 0)
        Report(Ok, "fields", wxString::Format("%zu elements for %d pairs", elements.size(), plan.pairs));
}

void PackageCheck::CheckElementNames(const wxArrayString& sortedFiles, const std::vector<wxString>& fileKeys,
                                     const wxArrayString& elements)
{
    // An element collected twice can be dealt as two pairs that sound the same.
    std::map<wxString, std::pair<int, wxString>> collected;  // by lower case: times, first spelling
    for (const wxString& element : elements)
    {
        // A new entry starts at zero, so the first spelling met is kept and later ones only raise
        // the count.
        auto& [times, spelling] = collected[AsciiLowerCase(element)];
        if (times++ == 0)
            spelling = element;
    }
    for (const auto& [element, seen] : collected)
    {
        const auto& [times, spelling] = seen;
        if (times < 2 || element.empty())
            continue;
        wxArrayString between;
        bool inside = false;
        wxString last;
        // Finds what splits the element's files. `last` holds the first other file after a run of
        // them and is noted only when the element comes up again. With cow.gif, cow2.gif, cow.wav
        // the second match notes cow2.gif; files after the last match are never noted.
        for (size_t i = 0; i < sortedFiles.size(); ++i)
        {
            if (fileKeys[i] == element)
            {
                if (!last.empty())
                    between.Add(last);
                inside = true;
                last.clear();
            }
            else if (inside && last.empty())
                last = sortedFiles[i];
        }
        Report(Warning, spelling,
               wxString::Format("collected %d times, so two pairs may sound the same: ", times) +
                   Listed(between) + (between.size() == 1 ? " sorts" : " sort") +
                   " between its files");
    }

    // Names the file system tells apart but the game's comparisons do not.
    std::map<wxString, std::set<wxString>> spellings;
    // A set, so that a name found in both the folder and the archive counts once; only different
    // spellings make two.
    for (const wxString& file : sortedFiles)
        spellings[AsciiLowerCase(file)].insert(file);
    for (const auto& [lower, names] : spellings)
    {
        if (names.size() < 2)
            continue;
        Report(Warning, *names.begin(), "names differ only in case: " + Listed(names));
    }
}

// Compares the two halves of a package and reads the archive to its end. With neither there is one
// error and nothing more; with only one, that half is still checked by itself, but no differences
// are reported.
void PackageCheck::CheckFolderAgainstArchive()
{
    const wxString tree = m_store.GetBaseDirectory();
    const wxString archive = m_store.GetArchivePath();
    const bool hasTree = wxDirExists(tree);
    const bool hasArchive = wxFileExists(archive);
    if (!hasTree && !hasArchive)
    {
        Report(Error, "rsrc/res", "no package: neither the folder rsrc/res nor the archive rsrc/res.zip exists");
        return;
    }

    // The folder and the archive themselves, as install copies them.
    namespace fs = std::filesystem;
    std::error_code failure;
    // The package's real path, so that a package reached through a link is compared by the same
    // kind of path as its parts.
    const std::string package = fs::canonical(std::string(m_folder.fn_str()), failure).string() + "/";
    for (const auto& [path, present] : {std::make_pair(tree, hasTree), std::make_pair(archive, hasArchive)})
    {
        // Each call sets `failure` anew. A half that is absent fails here as well, which is why
        // `present` is asked before the result counts.
        const std::string real = fs::canonical(std::string(path.fn_str()), failure).string();
        if (present && (failure || real.compare(0, package.size(), package) != 0))
            Report(Error, path == tree ? "rsrc/res" : "rsrc/res.zip",
                   "is a link out of the package: install and build refuse it", path);
    }
    std::vector<wxString> outside;
    const std::map<wxString, TreeFile> files = hasTree ? ListTree(tree, outside) : std::map<wxString, TreeFile>();
    for (const wxString& name : outside)
        Report(Error, name, "is a link out of the package, or round in a loop: install and build refuse it",
               m_store.Origin(wxString(), name, false));
    // Each entry is read, compared with the folder's file and let go before the next.
    std::set<wxString> entries;
    std::set<wxString> differ;
    std::map<wxString, std::vector<wxString>> spellings;  // by the game's key, in archive order
    if (hasArchive)
    {
        ArchiveCatalogue catalogue;
        catalogue.Update(archive);
        for (const auto& entry : catalogue.Entries())
        {
            wxString name = entry->GetInternalName();
            // Some archives write backslashes between folders; with slashes the names match those
            // from ListTree.
            name.Replace("\\", "/");
            // Recorded before the entry is read, so a damaged entry still counts among those of
            // the same name.
            spellings[ArchiveCatalogue::Key(name)].push_back(name);
            wxString fault;
            std::unique_ptr<wxInputStream> stream(catalogue.Open(*entry, kMaxAssetBytes, &fault));
            std::string bytes;
            // Three ways to fail once the entry is open: more bytes than allowed, a read error, or
            // a length other than the one the archive states. A negative stated size means unknown
            // and is not compared.
            if (stream && !AssetStore::ReadAll(*stream, bytes))
                fault = LargerThan(kMaxAssetBytes);
            else if (stream && (stream->GetLastError() == wxSTREAM_READ_ERROR ||
                                (entry->GetSize() >= 0 && bytes.size() != size_t(entry->GetSize()))))
                fault = "is damaged: it reads short or fails its checksum";
            if (!stream || !fault.empty())
            {
                Report(Error, name, "archive entry " + (fault.empty() ? wxString("does not open") : fault),
                       m_store.Origin(wxString(), name, true));
                continue;
            }
            // Of several readable entries with the same name only the first is compared with the
            // folder's file.
            if (!entries.insert(name).second)
                continue;
            const auto file = files.find(name);
            if (file != files.end() && !(file->second.opens && SameBytes(file->second, bytes)))
                differ.insert(name);
        }
        // Tells apart the reasons for a short catalogue. Without entries, a complete one is an
        // empty archive and an incomplete one is no archive at all; with entries, an incomplete
        // one breaks off somewhere. Only the last case is an archive read to its end.
        if (catalogue.IsTooLarge())
            Report(Error, "rsrc/res.zip",
                   wxString::Format("the archive holds more than %u entries, more than a game's archive may hold; "
                                    "the game reads none of them",
                                    unsigned(kMaxArchiveEntries)),
                   archive);
        else if (catalogue.Entries().empty() && catalogue.IsComplete())
            Report(Ok, "rsrc/res.zip", "archive read, no files", archive);
        else if (catalogue.Entries().empty())
            Report(Error, "rsrc/res.zip", "not a readable zip archive: the game finds nothing in it", archive);
        else if (!catalogue.IsComplete())
            Report(Error, "rsrc/res.zip", "the archive is damaged: entries after the last one read are lost",
                   archive);
        else
            Report(Ok, "rsrc/res.zip", "archive read, " + Plural(entries.size(), "file", "files"), archive);
        // Names that differ in spelling may share a key; vectors keep the archive's order, so the
        // front one is the entry the game reads.
        for (const auto& [key, names] : spellings)
        {
            if (names.size() < 2)
                continue;
            Report(Warning, names.front(),
                   wxString::Format("the archive holds %zu entries of this name (", names.size()) + Listed(names) +
                       "); the game reads the first of them",
                   m_store.Origin(wxString(), names.front(), true));
        }
    }
    if (!hasTree)
        return;
    Report(Ok, "rsrc/res", "folder read, " + Plural(files.size(), "file", "files"), tree);
    if (!hasArchive)
        return;
    // Both directions are needed: this loop finds files the archive lacks or holds differently,
    // the next one finds entries that the folder lacks.
    for (const auto& [name, file] : files)
    {
        if (entries.find(name) == entries.end())
            Report(Warning, name, "in the folder but not in the archive", m_store.Origin(wxString(), name, false));
        else if (differ.count(name))
            Report(Warning, name, "differs between the folder and the archive; the game uses the folder's",
                   m_store.Origin(wxString(), name, false));
    }
    for (const wxString& name : entries)
    {
        if (files.find(name) == files.end())
            Report(Warning, name, "in the archive but not in the folder", m_store.Origin(wxString(), name, true));
    }
}
