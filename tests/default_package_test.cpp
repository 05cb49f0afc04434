#include "assets/asset_store.h"
#include "assets/resource_manager.h"
#include "assets/sound.h"
#include "tests/test_package.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <SDL.h>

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
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(data.data(), int(data.size())), 1, &spec, &samples, &length))
        return -1;
    SDL_FreeWAV(samples);
    if (spec.format != AUDIO_S16LSB)
        return -1;
    return double(length) / (2.0 * spec.channels * spec.freq);
}
}

TEST(DefaultPackageTest, DefinesASixByFourBoardAndGermanTitle)
{
    ResourceManager resources(kPackage);
    EXPECT_EQ(resources.GetNumber(1000), 6);
    EXPECT_EQ(resources.GetNumber(1001), 4);
    EXPECT_EQ(resources.GetNumber(1002), 72);
    EXPECT_EQ(resources.GetNumber(1003), 72);
    EXPECT_EQ(resources.GetText(1005), wxString::FromUTF8("Tavrino - Das Memory f\xc3\xbcr die Ohren"));
}

TEST(DefaultPackageTest, EveryPictureAndSoundDecodesFromTreeAndArchive)
{
    for (const char* where : {"tree", "archive"})
    {
        // The same package seen through the archive alone, in a folder without the tree.
        TestPackage archiveOnly;
        std::ifstream zip(std::string(kPackage) + "/rsrc/res.zip", std::ios::binary);
        archiveOnly.RawArchive(std::string(std::istreambuf_iterator<char>(zip), {}));
        AssetStore store(std::string(where) == "tree" ? wxString(kPackage) : archiveOnly.Root(), "", 0);
        std::vector<wxString> pictures = {"png/background.gif", "png/field_unpressed.gif", "png/field_pressed.gif"};
        for (int player = 1; player <= 2; ++player)
            for (const char* state : {"active", "inactive", "won", "lost", "flag"})
                pictures.push_back(wxString::Format("png/field_player%d_%s.gif", player, state));
        wxArrayString files;
        store.ListFiles(files, "fields", "*.*");
        std::set<wxString> elements;
        for (const wxString& file : files)
            elements.insert(file.BeforeLast('.'));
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
            if (name != "wav/winner.wav")
            {
                EXPECT_GE(seconds, 0.4) << name;
                EXPECT_LE(seconds, 1.2) << name;
            }
            else
                EXPECT_GT(seconds, 0.5);
        }
    }
}
