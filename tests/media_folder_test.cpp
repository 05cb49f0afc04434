// Make reads only what is beneath the media folder it was given, however the tree under
// that folder's name changes while it runs.
#include "media/media_folder.h"
#include "authoring/package_maker.h"
#include "tests/test_package.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/mstream.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Each test builds its tree in a folder of its own. The destructor deletes it with remove_all,
// which removes a symlink itself and not what it points to, so the links the tests plant do no
// harm there.
struct Scratch
{
    fs::path root;
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "tavrino-media-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer and not
        // a temporary's c_str().
        root = mkdtemp(&pattern[0]);
    }
    ~Scratch() { fs::remove_all(root); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        // An ofstream does not create missing folders, so they come first. The stream is a
        // temporary and closes at the end of its statement, which puts the bytes in the file
        // before Write returns.
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
};

std::string Png(unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(48, 48);
    image.SetRGB(wxRect(0, 0, 48, 48), r, g, b);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

// Takes ownership of fd and closes it. A negative fd and a failed read both give "(not opened)",
// while an empty file would give an empty string. At most 64 bytes are read, enough for the short
// texts used here.
std::string Read(int fd)
{
    std::string bytes(64, '\0');
    const ssize_t got = fd < 0 ? -1 : read(fd, &bytes[0], bytes.size());
    if (fd >= 0)
        close(fd);
    return got < 0 ? "(not opened)" : bytes.substr(0, size_t(got));
}

// Runs `hook` once, when the first card is made: the other workers wait for it before
// they take their next file.
class Hooked : public MakeListener
{
public:
    explicit Hooked(std::function<void()> hook) : m_hook(std::move(hook)) {}
    void OnProgress(size_t, size_t, const std::string&) override
    {
        // The exchange empties m_hook before the old value is called, so later progress calls find
        // nothing to run.
        if (m_hook)
            std::exchange(m_hook, nullptr)();
    }

private:
    std::function<void()> m_hook;
};
}

TEST(MediaFolderTest, OpensOnlyRegularFilesBeneathItThroughNoLink)
{
    Scratch s;
    s.Write("media/png/cow.png", "cow");
    s.Write("media/cow.ogg", "moo");
    // Its text differs from the real cow.png, so a link that was followed would show up in what
    // Read returns.
    s.Write("elsewhere/png/cow.png", "not the cow");
    fs::create_directory_symlink(s.root / "elsewhere" / "png", s.root / "media" / "linked");
    fs::create_symlink(s.root / "media" / "cow.ogg", s.root / "media" / "cow-link.ogg");
    // A plain blocking open of a pipe for reading waits for a writer, and none ever comes here, so
    // OpenFile has to refuse it without hanging.
    ASSERT_EQ(mkfifo((s.root / "media" / "pipe.wav").c_str(), 0600), 0);
    MediaFolder folder;
    ASSERT_TRUE(folder.Open((s.root / "media").string()));
    // Names are refused for their form as well as their target: "png/../cow.ogg" and "./cow.ogg"
    // both lead to the real cow.ogg, yet neither may open.
    const struct
    {
        const char* name;
        const char* read;
    } cases[] = {
        {"cow.ogg", "moo"},           {"png/cow.png", "cow"},           {"linked/cow.png", "(not opened)"},
        {"cow-link.ogg", "(not opened)"}, {"../elsewhere/png/cow.png", "(not opened)"},
        {"png/../cow.ogg", "(not opened)"}, {"./cow.ogg", "(not opened)"}, {"/etc/passwd", "(not opened)"},
        {"png", "(not opened)"},      {"pipe.wav", "(not opened)"},     {"", "(not opened)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(folder.OpenFile(c.name)), c.read) << c.name;

    // The folder and png/ swapped for others, png/ for a link: only the held folder counts.
    fs::rename(s.root / "media", s.root / "media.real");
    fs::create_directories(s.root / "media" / "png");
    s.Write("media/png/cow.png", "a new cow");
    fs::rename(s.root / "media.real" / "png", s.root / "media.real" / "png.real");
    fs::create_directory_symlink(s.root / "elsewhere" / "png", s.root / "media.real" / "png");
    // The new media folder has no cow.ogg, so "moo" can only come from the folder opened earlier,
    // now named media.real.
    EXPECT_EQ(Read(folder.OpenFile("cow.ogg")), "moo");
    // Following the link would give "not the cow", and looking the path up afresh would give "a
    // new cow".
    EXPECT_EQ(Read(folder.OpenFile("png/cow.png")), "(not opened)");
    EXPECT_EQ(Read(folder.OpenFile("png.real/cow.png")), "cow");
    EXPECT_LT(folder.OpenFolder("png"), 0);
}

TEST(MediaFolderTest, AFolderSwappedForALinkWhileMakeRunsIsNotFollowed)
{
    // The recipe without its race: png/ or wav/ swapped for a link to a folder
    // elsewhere of a red field_pressed.png and a long winner.wav once the first card is
    // made, before the fixed pictures and the fanfare are read.
    for (const std::string swapped : {"png", "wav"})
    {
        SCOPED_TRACE(swapped);
        Scratch s;
        for (const char* name : {"a", "b", "c", "d", "e"})
            s.Write(std::string("media/") + name + ".wav", ToneWav(440, 0.3));
        s.Write("media/png/field_pressed.png", Png(0, 0, 255));
        s.Write("media/wav/winner.wav", ToneWav(660, 0.5));
        // Both files lie directly in elsewhere, so the one folder can stand in for png/ or for
        // wav/.
        s.Write("elsewhere/field_pressed.png", Png(255, 0, 0));
        s.Write("elsewhere/winner.wav", ToneWav(880, 2.5));
        const fs::path media = s.root / "media", out = s.root / "out";
        Hooked listener([&] {
            // The real folder has to move away first, since a symlink cannot be created under a
            // name that exists.
            fs::rename(media / swapped, media / (swapped + ".real"));
            fs::create_directory_symlink(s.root / "elsewhere", media / swapped);
        });
        const MakeResult made = PackageMaker(media.string(), out.string(), MakeOptions(), listener).Run();
        ASSERT_NE(made.status, 2) << made.failure;

        wxImage pressed;
        ASSERT_TRUE(pressed.LoadFile((out / "rsrc/res/png/field_pressed.gif").string(), wxBITMAP_TYPE_GIF));
        const int x = pressed.GetWidth() / 2, y = pressed.GetHeight() / 2;
        // The planted picture is (255, 0, 0) and meets all three conditions; the real one, (0, 0,
        // 255), already fails on red. The margins leave room for GIF palette rounding.
        EXPECT_FALSE(pressed.GetRed(x, y) > 200 && pressed.GetGreen(x, y) < 60 && pressed.GetBlue(x, y) < 60)
            << "the picture elsewhere was read";
        // Takes off a 44-byte WAV header, then divides by 2 bytes a sample and 44100 samples a
        // second. The planted 2.5 second tone has 220500 bytes of samples and would give 2.5, over
        // the limit of 2.0.
        const double winnerSeconds = (double(fs::file_size(out / "rsrc/res/wav/winner.wav")) - 44) / 2 / 44100;
        EXPECT_LT(winnerSeconds, 2.0) << "the fanfare elsewhere was read";
        const std::string file = swapped == "png" ? "png/field_pressed.png" : "wav/winner.wav";
        EXPECT_TRUE(std::any_of(made.leftOut.begin(), made.leftOut.end(), [&](const auto& l) { return l.first == file; }))
            << file << " is named as not read";
    }
}
