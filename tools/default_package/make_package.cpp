// Makes the default asset package: the game a new player meets first. Every element
// has a sound told apart by ear and a picture told apart by eye that goes with it.
// Usage: make_package OUTPUT_DIR  (writes OUTPUT_DIR/rsrc/res and OUTPUT_DIR/rsrc/res.zip)
#include "default_content/default_pictures.h"
#include "default_content/default_sounds.h"
#include "package/package_writer.h"

#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::string Gif(const wxImage& image)
{
    return PackageWriter::EncodeGif(image);
}
}

int main(int argc, char** argv)
{
    // Wrong usage exits with 2, every later failure with 1.
    if (argc != 2)
    {
        fprintf(stderr, "usage: make_package OUTPUT_DIR\n");
        return 2;
    }
    // Sets wxWidgets up without an application object and shuts it down when main returns.
    wxInitializer initializer;
    if (!initializer.IsOk())
        return 1;
    // wxImage takes ownership of the handler, so it is not deleted here.
    wxImage::AddHandler(new wxGIFHandler);

    // Collects the files by name; the output folder is written by WriteTree and WriteArchive at
    // the end, once no file has turned out empty.
    PackageWriter package;
    package.Add("definitions.txt", wxString::Format("// Board of the default game: 6 columns, 4 rows, cells of %d x %d pixels.\n"
                                                    "1000=6\n1001=4\n1002=%d\n1003=%d\n"
                                                    "1005=Tavrino - a memory game for the ears\n",
                                                    kDefaultCell, kDefaultCell, kDefaultCell, kDefaultCell)
                                       .ToStdString());

    const wxSize card(kDefaultCell - kCellMargin, kDefaultCell - kCellMargin);
    package.Add("png/background.gif", Gif(BoardBackground()));
    package.Add("png/field_unpressed.gif", Gif(CardBackPicture(card)));
    package.Add("png/field_pressed.gif", Gif(TurnedCardPicture(card)));
    // Players count from 1, in the file names as well as in the calls. The flag is scaled by the
    // card's width over 64, so a card 64 pixels wide gives a scale of 1.
    for (int player = 1; player <= 2; ++player)
    {
        for (const char* state : {"active", "inactive", "won", "lost"})
            package.Add(wxString::Format("png/field_player%d_%s.gif", player, state).ToStdString(),
                        Gif(PlayerPicture(player, state, PlayerScale(kDefaultCell))));
        package.Add(wxString::Format("png/field_player%d_flag.gif", player).ToStdString(),
                    Gif(FlagPicture(player, card.x / 64.0)));
    }

    // This order ties the lists together: sounds[i] belongs to names[i].
    const std::vector<std::string> names = DefaultElementNames();
    std::vector<std::vector<float>> sounds;
    for (const std::string& name : names)
        sounds.push_back(DefaultElementSound(name));
    // The fanfare goes last, so it is levelled with the card sounds, the loop over names stops
    // before it, and sounds.back() finds it again.
    sounds.push_back(DefaultFanfare());
    // Pointers into sounds, taken only once that vector is complete: a later push_back could move
    // its elements and leave them dangling.
    std::vector<std::vector<float>*> all;
    for (std::vector<float>& sound : sounds)
        all.push_back(&sound);
    // Has to come before the encoding below, which turns the samples into the bytes that are
    // stored.
    LevelDefaultSounds(all);
    for (size_t i = 0; i < names.size(); ++i)
    {
        const std::string stem = "fields/" + names[i];
        package.Add(stem + ".gif", Gif(DefaultElementPicture(names[i], card)));
        package.Add(stem + ".wav", PackageWriter::EncodeWav(sounds[i], kDefaultSoundRate));
    }
    package.Add("wav/winner.wav", PackageWriter::EncodeWav(sounds.back(), kDefaultSoundRate));

    for (const auto& [name, bytes] : package.GetFiles())
    {
        if (bytes.empty())
        {
            fprintf(stderr, "make_package: %s came out empty\n", name.c_str());
            return 1;
        }
    }
    const wxString root = wxString::FromUTF8(argv[1]);
    // The archive is not attempted if the tree could not be written.
    if (!package.WriteTree(root) || !package.WriteArchive(root))
    {
        fprintf(stderr, "make_package: cannot write the package under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
