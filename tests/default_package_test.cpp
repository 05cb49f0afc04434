/*
 * Checks the default package in the folder that TAVRINO_DEFAULT_PACKAGE names: its numbers and
 * title, whether its pictures and sounds decode, how the sounds measure, and whether each file is
 * used. Elements are found by listing "fields" and cutting the extension, then the store is asked
 * for the .gif or .wav of each, so an added element is covered without a change here. The tests
 * share only the package path and open their own stores. The last one draws lettered cards and
 * needs no package.
 */
#include "assets/asset_store.h"
#include "assets/resource_manager.h"
#include "assets/sound.h"
#include "default_content/default_pictures.h"
#include "tests/sound_figures.h"
#include "tests/test_package.h"
#include "package/sound_measure.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/image.h>

#include <SDL.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

namespace
{
const char* const kPackage = TAVRINO_DEFAULT_PACKAGE;

// Length in seconds of 16-bit PCM WAV data, or -1 when it does not decode as such.
double WavSeconds(const std::vector<unsigned char>& data)
{
    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    // The 1 makes SDL close the memory stream itself, even on failure. The stream only points into
    // data, which has to outlive the call.
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(data.data(), int(data.size())), 1, &spec, &samples, &length))
        return -1;
    // Only the length and the format are needed, so the samples are freed before the format check
    // can return early.
    SDL_FreeWAV(samples);
    if (spec.format != AUDIO_S16LSB)
        return -1;
    // The length counts bytes and a sample takes two: 88200 bytes of mono at 44100 Hz last one
    // second.
    return double(length) / (2.0 * spec.channels * spec.freq);
}
}

TEST(DefaultPackageTest, DefinesASixByFourBoardAndTitle)
{
    ResourceManager resources(kPackage);
    EXPECT_EQ(resources.GetNumber(1000), 6);
    EXPECT_EQ(resources.GetNumber(1001), 4);
    EXPECT_EQ(resources.GetNumber(1002), 120);
    EXPECT_EQ(resources.GetNumber(1003), 120);
    EXPECT_EQ(resources.GetText(1005), "Tavrino - a memory game for the ears");
}

TEST(DefaultPackageTest, EveryPictureAndSoundDecodesFromTreeAndArchive)
{
    for (const char* where : {"tree", "archive"})
    {
        // The same package seen through the archive alone, in a folder without the tree.
        TestPackage archiveOnly;
        // Binary mode matters, as translated line ends would corrupt the archive on Windows.
        std::ifstream zip(std::string(kPackage) + "/rsrc/res.zip", std::ios::binary);
        archiveOnly.RawArchive(std::string(std::istreambuf_iterator<char>(zip), {}));
        AssetStore store(std::string(where) == "tree" ? wxString(kPackage) : archiveOnly.Root(), "", 0);
        std::vector<wxString> pictures = {"png/background.gif", "png/field_unpressed.gif", "png/field_pressed.gif"};
        for (int player = 1; player <= 2; ++player)
            for (const char* state : {"active", "inactive", "won", "lost", "flag"})
                pictures.push_back(wxString::Format("png/field_player%d_%s.gif", player, state));
        wxArrayString files;
        store.ListFiles(files, "fields", "*.*");
        // An element with both a picture and a sound is listed as two files; the set makes them
        // one name.
        std::set<wxString> elements;
        for (const wxString& file : files)
            elements.insert(file.BeforeLast('.'));
        // The board's 24 cards take 12 pairs, so with 18 elements at least six stay out of a deal.
        // The bound also keeps the loops below from passing on an empty listing.
        EXPECT_GE(elements.size(), 18u) << where;
        for (const wxString& element : elements)
            pictures.push_back(element + ".gif");
        for (const wxString& picture : pictures)
        {
            const wxImage image = store.LoadImage(picture, wxBITMAP_TYPE_GIF);
            EXPECT_TRUE(image.IsOk()) << where << " " << picture;
        }
        std::vector<wxString> sounds = {"wav/winner.wav"};
        for (const wxString& element : elements)
            sounds.push_back(element + ".wav");
        for (const wxString& name : sounds)
        {
            std::unique_ptr<Sound> sound = store.LoadSound(name);
            ASSERT_TRUE(sound) << where << " " << name;
            const double seconds = WavSeconds(sound->GetData());
            // Data that does not decode gives -1 and fails here as well.
            EXPECT_GE(seconds, 0.6) << name;  // a turn stays brisk
            EXPECT_LE(seconds, 1.6) << name;
        }
    }
}

TEST(DefaultPackageTest, SoundsAreEvenCarryOnSmallSpeakersAndAreToldApart)
{
    struct Heard
    {
        wxString name;
        SoundFigures figures;
        int clicks;
        double seconds;
        std::vector<double> envelope;
    };
    std::vector<Heard> heard;
    wxArrayString files;
    AssetStore store(kPackage, "", 0);
    store.ListFiles(files, "fields", "*.wav");
    files.Sort();
    files.Add("wav/winner.wav");
    // Without this step a sound would meet its own copy below, at a distance of zero, and the
    // closest pair would mean nothing.
    std::set<wxString> unique(files.begin(), files.end());  // the tree's and the archive's
    files.clear();
    for (const wxString& name : unique)
        files.Add(name);
    for (const wxString& name : files)
    {
        std::unique_ptr<Sound> sound = store.LoadSound(name);
        ASSERT_TRUE(sound) << name;
        // MonoSamples fills in the rate, which the measurements and the length below depend on, so
        // decoding and its check come first.
        int rate = 0;
        const std::vector<float> samples =
            MonoSamples(std::string(sound->GetData().begin(), sound->GetData().end()), rate);
        ASSERT_FALSE(samples.empty()) << name;
        heard.push_back({name, MeasureSound(samples, 1, rate), CountClicks(samples, rate),
                         double(samples.size()) / rate, MelEnvelope(samples, rate)});
    }
    // Both start beyond the levels expected here, so the first sound replaces them: -20 sets both
    // to -20. Sounds at -21.5 and -20 are then 1.5 apart, within the 2.0 allowed.
    double quietest = 0, loudest = -100;
    for (const Heard& h : heard)
    {
        quietest = std::min(quietest, h.figures.loudness);
        loudest = std::max(loudest, h.figures.loudness);
        EXPECT_LE(h.figures.peak, -1.0) << h.name;
        EXPECT_LE(h.figures.smallSpeakerLoss, 6.0) << h.name;
        EXPECT_EQ(h.clicks, 0) << h.name;
    }
    EXPECT_LE(loudest - quietest, 2.0);
    // Every two elements apart by ear; the figures of each sound for the record.
    double closest = 1e9;
    wxString pair;
    // Each pair is measured from both sides, because the printed record needs the nearest
    // neighbour of every sound and not just the closest pair overall.
    for (size_t i = 0; i < heard.size(); ++i)
    {
        double nearest = 1e9;
        wxString neighbour;
        for (size_t j = 0; j < heard.size(); ++j)
        {
            if (i == j)
                continue;
            const double d = EnvelopeDistance(heard[i].envelope, heard[j].envelope);
            if (d < nearest)
                nearest = d, neighbour = heard[j].name;
        }
        if (nearest < closest)
            closest = nearest, pair = heard[i].name + " ~ " + neighbour;
        // printf cannot take a string object, hence the casts to plain pointers. The buffers
        // behind them live until the end of this statement.
        printf("%-22s %6.1f LUFS  peak %5.1f dBFS  small speaker -%4.1f dB  %.2f s  nearest %s (%.1f dB)\n",
               static_cast<const char*>(heard[i].name.utf8_str()), heard[i].figures.loudness, heard[i].figures.peak,
               heard[i].figures.smallSpeakerLoss, heard[i].seconds, static_cast<const char*>(neighbour.utf8_str()),
               nearest);
    }
    printf("closest pair: %s, %.1f dB apart\n", static_cast<const char*>(pair.utf8_str()), closest);
    // The earlier package's frog and gong, which shared their fundamental, were 6.9 dB apart.
    EXPECT_GE(closest, 8.0) << pair;
}

TEST(DefaultPackageTest, EveryFileIsSeenOrHeardAndScoresAreLegible)
{
    // Each file of the tree is what the game finds for some asset it asks for: nothing
    // hides behind the language folder, and no file is left unused.
    AssetStore store(kPackage, "", 0);
    // Collects where the store found each asset. These origins are compared with full paths of the
    // tree below, so both have to spell the path alike.
    std::set<wxString> used;
    std::vector<wxString> pictures = {"png/background.gif", "png/field_unpressed.gif", "png/field_pressed.gif"};
    for (int player = 1; player <= 2; ++player)
        for (const char* state : {"active", "inactive", "won", "lost", "flag"})
            pictures.push_back(wxString::Format("png/field_player%d_%s.gif", player, state));
    std::vector<wxString> sounds = {"wav/winner.wav"};
    wxArrayString files;
    store.ListFiles(files, "fields", "*.*");
    for (const wxString& file : files)
    {
        // Each listed file asks for both halves of its element, so a picture without a sound, or
        // the reverse, fails. Repeated requests do no harm, since the origins form a set.
        pictures.push_back(file.BeforeLast('.') + ".gif");
        sounds.push_back(file.BeforeLast('.') + ".wav");
    }
    for (const wxString& picture : pictures)
    {
        wxString origin;
        EXPECT_TRUE(store.LoadImage(picture, wxBITMAP_TYPE_GIF, &origin).IsOk()) << picture;
        used.insert(origin);
    }
    for (const wxString& sound : sounds)
    {
        wxString origin;
        EXPECT_TRUE(store.LoadSound(sound, &origin)) << sound;
        used.insert(origin);
    }
    store.ReadDefinitionFiles("definitions", [&](const wxString& origin, const std::string&) { used.insert(origin); });
    wxArrayString tree;
    // Walks all subfolders, so a file in a place the store does not look into is reported too.
    wxDir::GetAllFiles(store.GetBaseDirectory(), &tree);
    for (const wxString& file : tree)
        EXPECT_TRUE(used.count(file)) << file << " is never seen or heard";

    // The background behind the black score digits: a contrast of 4.5:1 or more (WCAG).
    const wxImage background = store.LoadImage("png/background.gif", wxBITMAP_TYPE_GIF);
    ASSERT_TRUE(background.IsOk());
    // Undoes the sRGB curve, since luminance is a weighted sum of linear light and not of the
    // stored bytes.
    const auto linear = [](unsigned char c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    double lowest = 1e9;
    for (int y = 0; y < background.GetHeight(); ++y)
        for (int x = 0; x < background.GetWidth(); ++x)
        {
            const double luminance = 0.2126 * linear(background.GetRed(x, y)) +
                                     0.7152 * linear(background.GetGreen(x, y)) +
                                     0.0722 * linear(background.GetBlue(x, y));
            // Black has luminance 0, which leaves 0.05 as the divisor. A ratio of 4.5 therefore
            // needs a luminance of at least 0.175, and the darkest pixel of the whole picture
            // decides.
            lowest = std::min(lowest, (luminance + 0.05) / 0.05);
        }
    EXPECT_GE(lowest, 4.5);
}

TEST(DefaultPackageTest, LongNamesOnLetteredCardsThatDifferAtEitherEndLookApart)
{
    // The first two names differ only at the end, the other two only at the start. Shortening that
    // dropped either end would make one of the pairs identical.
    const std::pair<const char*, const char*> names[] = {
        {"Recording_20250115_1730", "Recording_20250115_1731"},
        {"Alpha Recording 20250115 1730", "Omega Recording 20250115 1730"},
    };
    for (const auto& [one, other] : names)
    {
        const wxImage a = LetteredCard(one, wxColour(200, 220, 255), wxSize(120, 120));
        const wxImage b = LetteredCard(other, wxColour(200, 220, 255), wxSize(120, 120));
        ASSERT_TRUE(a.IsOk() && b.IsOk());
        // Compares the raw RGB bytes, three per pixel, and so relies on both cards having exactly
        // the size asked for.
        EXPECT_NE(std::vector<unsigned char>(a.GetData(), a.GetData() + 120 * 120 * 3),
                  std::vector<unsigned char>(b.GetData(), b.GetData() + 120 * 120 * 3))
            << one << " and " << other << " look alike";
    }
}
