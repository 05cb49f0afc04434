// tavrino-pack run as a content author runs it: on the default package and on small
// packages that each hold one mistake.
#include "assets/asset_limits.h"
#include "package/package_install.h"
#include "tests/test_package.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "authoring/package_maker.h"

#include <wx/mstream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <fstream>
#include <functional>
#include <iterator>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// What one run of the tool gave back. A status that stays -1 means no pipe could be opened or the
// process did not exit by itself; the tests expect 0, 1 or 2, so such a run fails them.
struct Outcome
{
    int status = -1;
    std::string output;
};

// Runs the tool through the shell, which has two consequences. The arguments are split and
// unquoted by shell rules, so a path has to arrive quoted, as Folder() gives it. The error stream
// is joined to the output, so a test sees reports and failure messages in one string.
Outcome Pack(const std::string& arguments)
{
    Outcome outcome;
    FILE* pipe = popen((std::string(TAVRINO_PACK) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[4096];
    size_t got;
    // The pipe is drained to its end before pclose, so the tool is never stopped by a full or
    // closed pipe. Appending by count rather than as a C string keeps any NUL bytes in the output.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        outcome.output.append(buffer, got);
    const int status = pclose(pipe);
    // pclose returns a wait status, not an exit code: an exit with 2 arrives encoded and has to be
    // unpacked with WEXITSTATUS before it can be compared with 2.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// The most memory tavrino-pack held while it ran, in MB, as the kernel counts it.
long PeakMegabytes(const char* command, const wxString& folder)
{
    // The tool is started with fork and exec instead of Pack(), so that wait4 reports on this very
    // process with no shell in between.
    const pid_t child = fork();
    if (child == 0)
    {
        // The sanitizers' quarantine keeps freed memory for a while; it is not the tool's.
        const char* asan = getenv("ASAN_OPTIONS");
        // Changes the environment of the child only; the test process keeps its own. The setting
        // is appended after whatever ASAN_OPTIONS held, so the caller's other sanitizer options
        // stay in force.
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=0").c_str(), 1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // With execl the folder goes over as a single argument, untouched by any shell, so it
        // needs no quotes here.
        execl(TAVRINO_PACK, TAVRINO_PACK, command, static_cast<const char*>(folder.fn_str()), nullptr);
        // Reached only if execl failed. 127 is above the 1 that the parent accepts, so the caller
        // gets -1. _exit leaves without running the exit handlers or flushing the stream buffers
        // that the child copied from the test process.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // Exit status 1 still counts as a valid measurement, because "check" ends with 1 when it finds
    // errors in the package, having read it all the same. A status above 1, a death by signal or a
    // failed fork gives -1.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    // Linux gives ru_maxrss in kilobytes, so 153600 becomes 150 MB; the division rounds down.
    return usage.ru_maxrss / 1024;
}

// The package's root in single quotes, for use in a shell command. Callers may add a path straight
// after it: '/tmp/x'/rsrc/res is one word to the shell. A root that itself held a single quote
// would end the quoting early.
std::string Folder(const TestPackage& package)
{
    return "'" + std::string(package.Root().fn_str()) + "'";
}

// Reads a file as raw bytes. A file that cannot be opened gives an empty string and no failure, so
// a test that compares two files should first make sure that one of them is not empty.
std::string ReadFile(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A complete little game in the folder tree: 2 x 2 cards of 32 pixels, two elements.
void CompletePackage(TestPackage& p, const std::string& definitions = "1000=2\n1001=2\n1002=32\n1003=32\n1005=Test\n")
{
    // Two columns by two rows make 4 cards, so 2 pairs, and the elements a and b are exactly
    // enough. A test that takes one of them away, or enlarges the board, thereby changes which
    // cards can be dealt. Calling this again with other definitions overwrites the same files.
    p.File("definitions.txt", definitions);
    // One picture serves for everything. Its 32 x 32 pixels equal the cell size in the default
    // definitions, so the undamaged package draws no warning about sizes.
    const std::string picture = SolidGif(32, 32, 200, 200, 200);
    for (const char* name : {"background", "field_unpressed", "field_pressed"})
        p.File(std::string("png/") + name + ".gif", picture);
    for (int player = 1; player <= 2; ++player)
        for (const char* state : {"active", "inactive", "won", "lost", "flag"})
            p.File("png/field_player" + std::to_string(player) + "_" + state + ".gif", picture);
    p.File("wav/winner.wav", ToneWav(880, 0.1));
    // The two elements get different tones, 440 and 550 Hz, so that their sounds are different
    // files in content as well as in name.
    p.File("fields/a.wav", ToneWav(440, 0.1));
    p.File("fields/a.gif", picture);
    p.File("fields/b.wav", ToneWav(550, 0.1));
    p.File("fields/b.gif", picture);
}

// A mono WAV: `silence` seconds, then a tone of `amplitude` (over 1 it clips).
std::string Wav(double frequency, double seconds, double amplitude, double silence = 0)
{
    const int rate = 22050;
    // The silence is made of exact zero samples: 0.2 s at 22050 Hz is 4410 of them.
    std::vector<float> samples(size_t(silence * rate), 0.0f);
    // The index counts from the start of the tone, not of the file, so the sine begins at phase
    // zero after any length of silence, without a jump.
    for (int i = 0; i < int(seconds * rate); ++i)
        samples.push_back(float(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
    return PackageWriter::EncodeWav(samples, rate);
}

// One row of the table below: a single mistake, and what "check" must make of it. The status and
// the line are tested separately, because a case may look for a warning or an "ok" line in a
// report that ends with 1 for some other error.
struct BrokenPackage
{
    const char* what;
    // Receives a package that CompletePackage has already filled, so it only has to remove,
    // replace or add files. It may call CompletePackage again to swap the definitions.
    std::function<void(TestPackage&)> damage;
    int status;
    std::string line;  ///< a line of the report that must appear, level and asset first
};
}

// The shipped package is held to a stricter rule than exit status 0, which warnings alone would
// still allow: neither "error:" nor "warning:" may appear anywhere in the report.
TEST(PackTest, DefaultPackageHasNoErrors)
{
    const Outcome outcome = Pack(std::string("check ") + TAVRINO_DEFAULT_PACKAGE);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("error:"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("warning:"), std::string::npos) << outcome.output;
    // The element list, the German override and where each asset was found.
    EXPECT_NE(outcome.output.find("ok: fields/bell.wav: WAV, 16-bit, 1 channel, 44100 Hz"), std::string::npos);
    // The part in square brackets names the place the asset was read from, here the folder tree
    // and not the archive.
    EXPECT_NE(outcome.output.find("ok: png/field_pressed.gif: GIF, 112 x 112, with a transparent colour "
                                  "[rsrc/res/png/field_pressed.gif]"),
              std::string::npos);
    // The line pins the size of the default game: 12 pairs are 24 cards, and 20 elements leave
    // eight to spare, so not every game deals the same ones.
    EXPECT_NE(outcome.output.find("ok: fields: 20 elements for 12 pairs"), std::string::npos);
}

// A table of packages with one mistake each. To add a case, give the damage, the exit status and
// the start of a report line; the loop at the end does the rest. Status 1 goes with at least one
// error in the report, 0 with warnings or nothing at all, so the status also pins how serious a
// mistake is held to be.
TEST(PackTest, EachMistakeIsFoundByName)
{
    const std::string gif = SolidGif(32, 32, 1, 2, 3);
    const BrokenPackage cases[] = {
        {"a missing element picture", [](TestPackage& p) { p.Remove("fields/b.gif"); }, 1,
         "error: fields/b.gif: picture not found"},
        {"an MP3 saved as .wav", [](TestPackage& p) { p.File("fields/a.wav", "ID3\x03\x00\x00\x00\x00\x00\x00\xff\xfb"); },
         1, "error: fields/a.wav: sound does not decode as WAV"},
        {"a broken sound under the language folder hides the good one",
         [](TestPackage& p) { p.File("ger/fields/b.wav", PngBytes()); }, 1,
         "error: fields/b.wav: sound does not decode as WAV"},
        {"an empty sound", [](TestPackage& p) { p.File("fields/a.wav", ""); }, 1, "error: fields/a.wav: sound is empty"},
        {"a PNG saved as .gif", [](TestPackage& p) { p.File("png/field_pressed.gif", PngBytes()); }, 1,
         "error: png/field_pressed.gif: picture is a PNG, not a GIF (the game reads every picture as GIF)"},
        {"a JPEG saved as .gif", [](TestPackage& p) { p.File("fields/a.gif", std::string("\xff\xd8\xff\xe0", 4)); }, 1,
         "error: fields/a.gif: picture is a JPEG, not a GIF"},
        {"definitions with a byte-order mark",
         [](TestPackage& p) { CompletePackage(p, "\xef\xbb\xbf" "1000=2\n1001=2\n1002=32\n1003=32\n1005=Test\n"); }, 1,
         "warning: definitions.txt: starts with a UTF-8 byte-order mark, which becomes part of the first line"},
        {"a board narrower than the two player panels",
         [](TestPackage& p) {
             // Widening the panels of both players to 80 pixels makes them need 260, while the
             // window stays at 81. That width follows from the definitions: 2 columns of 32 pixels
             // are 64, and 17 more are added. The later case with cells of 20000 gives 40017 by
             // the same sum.
             for (int player = 1; player <= 2; ++player)
                 p.File("png/field_player" + std::to_string(player) + "_active.gif", SolidGif(80, 20, 1, 2, 3));
         },
         0, "warning: png/field_player1_active.gif: the window is 81 pixels wide, but the two player panels need 260"},
        {"an element far quieter than the others",
         [](TestPackage& p) {
             // Two loud elements and one quiet one: the median of three is then one of the loud
             // ones, whatever the third does. From amplitude 0.5 to 0.01 is a ratio of 50, or
             // about 34 dB, which agrees with the 33.8 LU between -9.7 and -43.5 in the report.
             p.File("fields/a.wav", Wav(440, 0.5, 0.5));
             p.File("fields/b.wav", Wav(550, 0.5, 0.5));
             p.File("fields/c.wav", Wav(660, 0.5, 0.01));
             // The new element needs a picture too. Without it the report would hold an error and
             // the status would be 1 instead of 0.
             p.File("fields/c.gif", SolidGif(32, 32, 9, 9, 9));
         },
         0, "warning: fields/c.wav: sound is -43.5 LUFS, 33.8 LU quieter than the package's median of -9.7 LUFS"},
        {"a sound that small speakers lose", [](TestPackage& p) { p.File("fields/a.wav", Wav(90, 0.5, 0.5)); }, 0,
         "warning: fields/a.wav: sound loses "},
        {"a sound that clips", [](TestPackage& p) { p.File("fields/a.wav", Wav(440, 0.5, 1.5)); }, 0,
         "warning: fields/a.wav: sound clips (samples at full scale)"},
        {"a sound that starts late", [](TestPackage& p) { p.File("fields/a.wav", Wav(440, 0.5, 0.5, 0.2)); }, 0,
         "warning: fields/a.wav: sound starts with 200 ms of silence"},
        {"a sound that starts after 61 ms of hiss, which is above -50 dBFS",
         [](TestPackage& p) {
             // The hiss peaks at 0.006 of full scale, about -44 dBFS, and so lies above a fixed
             // threshold of -50 dBFS. The case passes only if the start of the sound is judged by
             // more than that threshold, for instance against the much louder tone that follows.
             std::vector<float> samples;
             uint32_t noise = 1;
             // 22050 * 61 / 1000 is 1345 in whole numbers, and 1345 samples last 60.998 ms, which
             // the report rounds to 61. The generator starts from a fixed seed and wraps at 32
             // bits, which is well defined for unsigned numbers, so the noise is the same on every
             // run.
             for (int i = 0; i < 22050 * 61 / 1000; ++i, noise = noise * 1664525u + 1013904223u)
                 samples.push_back(float(0.006 * (int32_t(noise) / 2147483648.0)));
             // Half a second of tone, 11025 samples, at 83 times the peak of the hiss.
             for (int i = 0; i < 11025; ++i)
                 samples.push_back(float(0.5 * std::sin(2 * M_PI * 440 * i / 22050)));
             p.File("fields/a.wav", PackageWriter::EncodeWav(samples, 22050));
         },
         0, "warning: fields/a.wav: sound starts with 61 ms of silence"},
        {"card backs far smaller than their cell", [](TestPackage& p) { p.File("png/field_unpressed.gif", SolidGif(20, 32, 0, 0, 0)); },
         0, "warning: png/field_unpressed.gif: card backs of 20 x 32 do not match the cell of 32 x 32: the board shows gaps"},
        {"an undecodable archive picture under the language folder does not hide the folder's",
         [](TestPackage& p) {
             // Compare the broken sound under ger/ in the folder tree, which does hide the good
             // one. Here the bad copy is in the archive only, and the folder's picture is still
             // the one that is used.
             p.Entry("ger/png/field_pressed.gif", PngBytes());
             p.WriteArchive();
         },
         0, "ok: png/field_pressed.gif: GIF, 32 x 32 [rsrc/res/png/field_pressed.gif]"},
        {"an element listed from the archive's language folder keeps the folder in its name",
         [](TestPackage& p) {
             // The element c has a sound but no picture anywhere, hence the status 1 beside an
             // "ok" line for the sound. The bracket shows the archive and the entry's full name,
             // language folder included.
             p.Entry("ger/fields/c.wav", ToneWav(660, 0.1));
             p.WriteArchive();
         },
         1, "ok: ger/fields/c.wav: WAV, 16-bit, 1 channel, 22050 Hz, 0.10 s [rsrc/res.zip:ger/fields/c.wav]"},
        {"no winner sound", [](TestPackage& p) { p.Remove("wav/winner.wav"); }, 1,
         "error: wav/winner.wav: sound not found: the end of a game shows an error box instead of a fanfare"},
        {"no background", [](TestPackage& p) { p.Remove("png/background.gif"); }, 0,
         "warning: png/background.gif: picture not found"},
        {"a card back larger than the cell", [](TestPackage& p) { p.File("png/field_unpressed.gif", SolidGif(40, 20, 0, 0, 0)); },
         0, "warning: png/field_unpressed.gif: picture 40 x 20 is larger than the cell of 32 x 32: it is drawn whole and "
            "covers its neighbours"},
        {"media the game does not read", [](TestPackage& p) { p.File("fields/cow.ogg", "OggS"); p.File("fields/Cow.PNG", "x"); },
         1, "warning: fields/cow.ogg: is an Ogg sound, which the game does not read (it plays WAV and shows GIF): "
            "\"tavrino-pack make\" makes a package"},
        {"an odd number of cards", [](TestPackage& p) { CompletePackage(p, "1000=3\n1001=1\n1002=32\n1003=32\n"); }, 1,
         "error: fields: 1 of 3 cards stay out of play: the number of cards is odd"},
        {"fewer elements than pairs", [](TestPackage& p) { CompletePackage(p, "1000=4\n1001=2\n1002=32\n1003=32\n"); }, 1,
         "error: fields: 4 of 8 cards stay out of play: the folder \"fields\" gives 2 usable elements for 4 pairs"},
        {"more cards than a board holds", [](TestPackage& p) { CompletePackage(p, "1000=100\n1001=12\n1002=1\n1003=1\n"); }, 1,
         "error: fields: the board has 1200 cards; at most 1024 can be dealt"},
        {"a missing key", [](TestPackage& p) { CompletePackage(p, "1000=2\n1001=2\n1003=32\n"); }, 1,
         "error: definitions.txt: key 1002 (cell width) is missing: it reads as 0"},
        {"a key that is not a number", [](TestPackage& p) { CompletePackage(p, "1000=two\n1001=2\n1002=32\n1003=32\n"); }, 1,
         "error: definitions.txt: key 1000 (columns) = \"two\" is not a number: it reads as 0 [rsrc/res/definitions.txt]"},
        {"no rows", [](TestPackage& p) { CompletePackage(p, "1000=2\n1001=0\n1002=32\n1003=32\n"); }, 1,
         "error: definitions.txt: key 1001 (rows) = \"0\" reads as 0: the board needs at least 1"},
        {"a key beyond 32 bits", [](TestPackage& p) { CompletePackage(p, "1000=4294967298\n1001=2\n1002=32\n1003=32\n"); },
         0, "warning: definitions.txt: key 1000 (columns) = \"4294967298\" is beyond 32 bits: it reads as 2"},
        {"a window too large for the screen", [](TestPackage& p) { CompletePackage(p, "1000=2\n1001=2\n1002=20000\n1003=32\n"); },
         1, "error: definitions.txt: the window would be 40017 x 131 pixels"},
        {"no title", [](TestPackage& p) { CompletePackage(p, "1000=2\n1001=2\n1002=32\n1003=32\n"); }, 0,
         "warning: definitions.txt: key 1005 (window title) is missing"},
        {"no definitions", [](TestPackage& p) { p.Remove("definitions.txt"); }, 1,
         "error: definitions.txt: not found"},
        {"a name that splits an element when sorted",
         [gif](TestPackage& p) {
             // In byte order "." comes before "1" and "1" before "_", so the files sort as a.gif,
             // a.wav, a1.gif, a1.wav, a_B.wav. The name a_B.wav also stands for the element a,
             // which thus turns up once before a1 and once after it, and is collected twice.
             p.File("fields/a1.gif", gif);
             p.File("fields/a1.wav", ToneWav(660, 0.1));
             p.File("fields/a_B.wav", ToneWav(440, 0.1));
         },
         0, "warning: fields/a: collected 2 times, so two pairs may sound the same: fields/a1.gif sorts between its files"},
        {"more elements than the deck holds",
         [](TestPackage& p) {
             const std::string wav = ToneWav(440, 0.01);
             // 1023 new elements and the a and b of the complete package make 1025, one more than
             // are used. The new ones have no pictures, which is why the status is 1 although the
             // line looked for is a warning.
             for (int i = 0; i < 1023; ++i)
                 p.File("fields/many" + std::to_string(i) + ".wav", wav);
         },
         1, "warning: fields: only the first 1024 of 1025 elements in \"fields\" are used"},
        {"a file that gives the empty element", [](TestPackage& p) { p.File("fields/notes.txt", "hello"); }, 1,
         "error: fields/notes.txt: gives the empty element"},
        // "fields/A.wav" sorts first and names the element, whose picture "fields/A.gif" does not exist.
        {"names that differ only in case", [](TestPackage& p) { p.File("fields/A.wav", ToneWav(440, 0.1)); }, 1,
         "warning: fields/A.wav: names differ only in case: fields/A.wav, fields/a.wav"},
        {"an archive that no longer matches its folder",
         [](TestPackage& p) {
             // The same name with another tone, 300 Hz against the folder's 440 Hz. The folder's
             // file wins, so the game still works and a warning is enough.
             p.Entry("fields/a.wav", ToneWav(300, 0.1));
             p.WriteArchive();
         },
         0, "warning: fields/a.wav: differs between the folder and the archive; the game uses the folder's [rsrc/res/fields/a.wav]"},
        {"an archive entry of the folder's element that does not decode",
         [](TestPackage& p) {
             // The folder's good file has to go first: a sound in the folder is preferred to the
             // archive's, and the bad entry would not be the one that is judged for the element.
             p.Remove("fields/b.wav");
             p.Entry("fields/b.wav", "RIFF\x10\x00\x00\x00WAVEjunk");
             p.WriteArchive();
         },
         1, "error: fields/b.wav: sound does not decode as WAV"},
        {"an archive entry that fails its checksum",
         [](TestPackage& p) {
             p.Entry("fields/a.wav", ToneWav(440, 0.1));
             std::string zip = p.ArchiveBytes(true);
             // An exclusive-or with a nonzero value changes the byte whatever it was, and CRC-32
             // detects any change confined to a single byte. The damage is reported as an error
             // even though the folder still holds a good a.wav.
             zip[zip.size() / 2] ^= 0x55;  // inside the stored samples
             p.RawArchive(zip);
         },
         1, "error: fields/a.wav: archive entry is damaged: it reads short or fails its checksum [rsrc/res.zip:fields/a.wav]"},
        {"a sound that is a link to a device",
         [](TestPackage& p) {
             // symlink does not replace an existing file, so the old sound is removed first.
             // /dev/zero never comes to an end: a checker that read it before looking at the
             // file's type would not return.
             p.Remove("fields/a.wav");
             // An ASSERT inside one of these lambdas ends only the lambda. The loop goes on to run
             // the checker, and the test is already marked as failed.
             ASSERT_EQ(symlink("/dev/zero", (p.Root() + "/rsrc/res/fields/a.wav").fn_str()), 0);
         },
         1, "error: fields/a.wav: sound is not a regular file: a click on it shows an error box"},
        {"a picture that is a named pipe",
         [](TestPackage& p) {
             p.Remove("png/field_pressed.gif");
             // Opening a named pipe for reading blocks until somebody opens it for writing, and
             // nobody does here. The type must be found out without a blocking open, or the test
             // hangs instead of failing.
             ASSERT_EQ(mkfifo((p.Root() + "/rsrc/res/png/field_pressed.gif").fn_str(), 0644), 0);
         },
         1, "error: png/field_pressed.gif: picture is not a regular file"},
        {"language definitions that are a link to a device",
         [](TestPackage& p) {
             // The language folder is not part of the complete package and must exist before a
             // link can be made in it.
             p.Folder("ger");
             ASSERT_EQ(symlink("/dev/zero", (p.Root() + "/rsrc/res/ger/definitions.txt").fn_str()), 0);
         },
         1, "error: definitions.txt: definitions file is not a regular file: the game skips it"},
        {"an archive entry that inflates beyond the bound",
         [](TestPackage& p) {
             // One byte more than the bound, the smallest size that must be refused. The zeros
             // compress to very little, so the size of the archive itself gives no hint of what
             // the entry inflates to.
             p.Entry("fields/c.wav", std::string(kMaxAssetBytes + 1, '\0'));
             p.WriteArchive();
         },
         1, "error: fields/c.wav: sound is larger than 16 MB: a click on it shows an error box"},
        {"a picture larger than a board shows",
         [](TestPackage& p) { p.File("png/field_player1_won.gif", SolidGif(kMaxPictureSide + 1, 1, 0, 0, 0)); }, 1,
         "error: png/field_player1_won.gif: picture is larger than 4096 x 4096 pixels or 4 megapixels"},
        {"a 24-bit sound", [](TestPackage& p) { p.File("fields/a.wav", RawWav(1, 24, 1, 22050, std::string(3000, '\x40'))); },
         0, "ok: fields/a.wav: WAV, 24-bit, 1 channel"},
        {"a silent sound", [](TestPackage& p) { p.File("fields/a.wav", Wav(440, 1, 0)); }, 0,
         "warning: fields/a.wav: sound is silent: its cards give nothing to listen to"},
        {"a float sound of NaN",
         [](TestPackage& p) { p.File("fields/a.wav", RawWav(3, 32, 1, 22050, std::string(4000, '\xff'))); }, 1,
         "error: fields/a.wav: sound is damaged: 1000 of its samples are not numbers or far beyond full scale"},
        {"a float sound of 1e30",
         [](TestPackage& p) {
             // The report counts samples, not bytes: 1000 samples of four bytes are 4000 bytes,
             // the same length as in the NaN case above. These values are finite, so a test for
             // NaN alone would let them through.
             std::string data;
             for (int i = 0; i < 1000; ++i)
                 data += std::string("\xca\xf2\x49\xf1", 4);  // 1e30
             p.File("fields/a.wav", RawWav(3, 32, 1, 22050, data));
         },
         1, "error: fields/a.wav: sound is damaged: 1000 of its samples"},
        {"a sound at 1 Hz", [](TestPackage& p) { p.File("fields/a.wav", RawWav(1, 16, 1, 1, std::string(6000, '\x10'))); },
         1, "error: fields/a.wav: sound does not decode as WAV (a sample rate of 1 Hz, outside the 1000 Hz to 384 kHz"},
        {"a sound at 16 Hz", [](TestPackage& p) { p.File("fields/a.wav", RawWav(1, 16, 1, 16, std::string(400, '\x10'))); },
         1, "error: fields/a.wav: sound does not decode as WAV (a sample rate of 16 Hz"},
        {"two archive entries of one name",
         [](TestPackage& p) {
             // The two names differ in case only and count as one name in the archive. The
             // folder's own b.wav is still there and good, so the status stays 0.
             p.Entry("fields/b.wav", ToneWav(550, 0.1));
             p.Entry("FIELDS/B.WAV", ToneWav(990, 0.1));
             p.WriteArchive();
         },
         0, "warning: FIELDS/B.WAV: the archive holds 2 entries of this name (FIELDS/B.WAV, fields/b.wav); the game "
            "reads the first of them"},
        {"a file name with a line break", [](TestPackage& p) { p.File("fields/new\nline.txt", "x"); }, 1,
         "error: fields/new\\nline.txt: gives the empty element"},
        {"a truncated archive",
         [](TestPackage& p) {
             p.Entry("fields/a.wav", ToneWav(440, 0.1));
             // The first 40 bytes do not even hold the first entry's header: its fixed part takes
             // 30 bytes and the name fields/a.wav another 12. The directory that a ZIP keeps at
             // its end is gone as well, so the archive cannot be listed.
             p.RawArchive(p.ArchiveBytes().substr(0, 40));
         },
         1, "error: rsrc/res.zip: "},
    };
    for (const BrokenPackage& broken : cases)
    {
        SCOPED_TRACE(broken.what);
        // A new package for each case, filled before it is damaged, so that no mistake carries
        // over to the next one and the damage is not overwritten.
        TestPackage package;
        CompletePackage(package);
        broken.damage(package);
        const Outcome outcome = Pack("check " + Folder(package));
        EXPECT_EQ(outcome.status, broken.status) << outcome.output;
        // The expected text may be found anywhere in the report and is often just the beginning of
        // a line; its level and asset name keep it from matching another finding.
        EXPECT_NE(outcome.output.find(broken.line), std::string::npos) << outcome.output;
    }
}

TEST(PackTest, QuietShowsErrorsOnlyAndStatusTellsWhyItStopped)
{
    TestPackage package;
    CompletePackage(package);
    package.Remove("png/background.gif");  // a warning
    package.Remove("fields/a.gif");        // an error
    // The output is compared as a whole below, so the missing background, a warning, must leave no
    // trace in it, and the error must come exactly once.
    const Outcome quiet = Pack("check --quiet " + Folder(package));
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.output, "error: fields/a.gif: picture not found: a taken pair shows the finder's \"active\" "
                            "picture instead\n");

    // The folder exists but holds no package. That is a finding about the content, so it gives 1,
    // while the calls further down, which cannot be carried out at all, give 2.
    TestPackage empty;
    const Outcome none = Pack("check " + Folder(empty));
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("error: rsrc/res: no package"), std::string::npos) << none.output;

    // Status 2 covers a folder that does not exist, an unknown option and a missing command.
    // Scripts can thus tell a bad package from a bad call.
    EXPECT_EQ(Pack("check /nonexistent/folder").status, 2);
    EXPECT_EQ(Pack("check --frobnicate").status, 2);
    EXPECT_EQ(Pack("").status, 2);
    const Outcome help = Pack("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("tavrino-pack check [--quiet] [FOLDER]"), std::string::npos);
    const Outcome version = Pack("--version");
    EXPECT_EQ(version.status, 0);
    // The version is compared to the letter and has to be changed here whenever the tool's version
    // changes.
    EXPECT_EQ(version.output, "tavrino-pack 0.1.0\n");
}

TEST(PackTest, BuildGivesTheBuildsOwnArchive)
{
    TestPackage package;
    // The folder rsrc has to exist before the copy: cp is given it as the target with a slash at
    // the end and puts res inside it.
    ASSERT_TRUE(wxFileName::Mkdir(package.Root() + "/rsrc", 0755, wxPATH_MKDIR_FULL));
    // Only rsrc/res is copied, not the res.zip beside it, so the archive read further down can
    // only come from the "build" under test.
    const std::string copy = "cp -R '" + std::string(TAVRINO_DEFAULT_PACKAGE) + "/rsrc/res' " + Folder(package) + "/rsrc/";
    ASSERT_EQ(system(copy.c_str()), 0);

    const Outcome built = Pack("build " + Folder(package));
    ASSERT_EQ(built.status, 0) << built.output;
    const std::string made = ReadFile(package.Root() + "/rsrc/res.zip");
    EXPECT_FALSE(made.empty());
    // Byte equality demands that the archive depends on names and contents alone. The copies have
    // new file times and may be listed in another order, and neither may show in the result.
    // Comparing inside EXPECT_TRUE keeps two binary archives out of the failure message.
    EXPECT_TRUE(made == ReadFile(wxString(TAVRINO_DEFAULT_PACKAGE) + "/rsrc/res.zip"))
        << "the archive differs from the build's";
    EXPECT_EQ(Pack("check " + Folder(package)).status, 0);
}

TEST(PackTest, FailedBuildLeavesTheOldArchive)
{
    TestPackage package;
    CompletePackage(package);
    package.Entry("fields/a.wav", ToneWav(440, 0.1));
    package.WriteArchive();
    // The bytes are kept, not just the fact that an archive exists, because a failed build must
    // neither truncate nor partly rewrite it.
    const std::string before = ReadFile(package.Root() + "/rsrc/res.zip");
    // A link to nowhere cannot be packed.
    ASSERT_EQ(symlink("missing.wav", (package.Root() + "/rsrc/res/fields/c.wav").fn_str()), 0);

    const Outcome failed = Pack("build " + Folder(package));
    EXPECT_EQ(failed.status, 2);
    EXPECT_NE(failed.output.find("fields/c.wav: cannot be opened"), std::string::npos) << failed.output;
    EXPECT_TRUE(ReadFile(package.Root() + "/rsrc/res.zip") == before);
    wxArrayString left;
    // The name pattern starts with a dot, so wxDIR_HIDDEN is needed: without it the search would
    // pass over such files and the list would be empty in any case.
    wxDir::GetAllFiles(package.Root() + "/rsrc", &left, ".res.zip*", wxDIR_FILES | wxDIR_HIDDEN);
    EXPECT_TRUE(left.empty()) << "a temporary file was left behind";
}

TEST(PackTest, BuildKeepsEveryNameInsideThePackageAndByteForByte)
{
    TestPackage package;
    CompletePackage(package);
    const wxString res = package.Root() + "/rsrc/res/";
    // A link inside the tree is stored under its own name, with its target's bytes.
    ASSERT_EQ(symlink("a.gif", (res + "fields/c.gif").fn_str()), 0);
    package.File("fields/c.wav", ToneWav(660, 0.1));
    // A Latin-1 name is neither re-encoded nor lost: the game and the checker find it.
    package.File("fields/L\xe4rm.wav", ToneWav(770, 0.1));
    package.File("fields/L\xe4rm.gif", SolidGif(32, 32, 0, 0, 0));
    const Outcome built = Pack("build " + Folder(package));
    ASSERT_EQ(built.status, 0) << built.output;
    const std::string zip = ReadFile(package.Root() + "/rsrc/res.zip");
    // A ZIP stores its entry names uncompressed, so a plain search through the bytes is enough to
    // find them, whatever was done to the contents.
    EXPECT_NE(zip.find("fields/c.gif"), std::string::npos);
    EXPECT_NE(zip.find("fields/L\xe4rm.wav"), std::string::npos);
    // \xe4 is the letter ä in Latin-1, and \xc3\xa4 is the same letter in UTF-8. Finding the
    // second form would mean that the name had been converted on its way into the archive.
    EXPECT_EQ(zip.find("L\xc3\xa4rm"), std::string::npos);
    const Outcome checked = Pack("check " + Folder(package));
    EXPECT_EQ(checked.status, 0) << checked.output;
    // No warning about anything in fields/ means that the folder and the archive agree, for the
    // linked file and for the Latin-1 names too.
    EXPECT_EQ(checked.output.find("warning: fields/"), std::string::npos) << checked.output;
    EXPECT_NE(checked.output.find("ok: fields/L\xe4rm.wav: WAV"), std::string::npos) << checked.output;

    // A link that leads out of the package is refused, and the archive stays as it was.
    TestPackage outside;
    outside.File("secret.txt", "not for the package");
    // The target lies in another package's tree. Following the link would copy a file from
    // elsewhere on the author's disk into an archive meant to be passed on.
    ASSERT_EQ(symlink((outside.Root() + "/rsrc/res/secret.txt").fn_str(), (res + "fields/notes.txt").fn_str()), 0);
    const Outcome refused = Pack("build " + Folder(package));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.output.find("fields/notes.txt: is a link to"), std::string::npos) << refused.output;
    EXPECT_TRUE(ReadFile(package.Root() + "/rsrc/res.zip") == zip);
}

TEST(PackTest, BuildFollowsFolderLinksInsideAndRefusesLoops)
{
    TestPackage package;
    CompletePackage(package);
    const wxString res = package.Root() + "/rsrc/res/";
    // The game reads a linked folder's files under the link's path; so does the archive.
    ASSERT_TRUE(wxRenameFile(res + "png", res + "skin"));
    // The link is relative, so it is resolved from the folder it lies in: png leads to the skin
    // beside it.
    ASSERT_EQ(symlink("skin", (res + "png").fn_str()), 0);
    const Outcome built = Pack("build " + Folder(package));
    ASSERT_EQ(built.status, 0) << built.output;
    const std::string zip = ReadFile(package.Root() + "/rsrc/res.zip");
    // The pictures are stored twice, once under the link's path and once under the real folder's.
    // The game asks for png/, and a check of the folder would miss skin/ if it were left out.
    EXPECT_NE(zip.find("png/background.gif"), std::string::npos);
    EXPECT_NE(zip.find("skin/background.gif"), std::string::npos);
    // The checker has to walk links in the same way as the build does, or it would report files
    // that are in one place but not in the other.
    const Outcome checked = Pack("check " + Folder(package));
    EXPECT_EQ(checked.output.find(" but not in the "), std::string::npos) << checked.output;

    // Two ways never to finish: a folder link to "..", which is res itself and so leads back
    // through fields/all/fields/all without end, and a link to its own name, which resolves to
    // nothing. Both must be refused, with the cause in the message.
    const struct
    {
        const char* link;
        const char* target;
        const char* said;
    } loops[] = {
        {"fields/all", "..", "fields/all: is a link to a folder that holds it, so the tree would never end"},
        {"fields/self.wav", "self.wav", "fields/self.wav: is a link to self.wav, which leads round in a loop"},
    };
    for (const auto& loop : loops)
    {
        ASSERT_EQ(symlink(loop.target, (res + loop.link).fn_str()), 0);
        const Outcome refused = Pack("build " + Folder(package));
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.output.find(loop.said), std::string::npos) << refused.output;
        EXPECT_TRUE(ReadFile(package.Root() + "/rsrc/res.zip") == zip);
        // The link is taken away before the next round. Otherwise the second build could stop at
        // the first loop and never get to its own.
        wxRemoveFile(res + loop.link);
    }
}

TEST(PackTest, BuildRemovesWhatAKilledBuildLeft)
{
    TestPackage package;
    CompletePackage(package);
    const wxString rsrc = package.Root() + "/rsrc/";
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // build starts. The name is the hidden .res.zip. prefix with six characters after it.
    std::ofstream(std::string((rsrc + ".res.zip.Ab3xY9").fn_str())) << "half an archive";
    std::ofstream(std::string((rsrc + "notes.txt").fn_str())) << "the author's";
    ASSERT_EQ(Pack("build " + Folder(package)).status, 0);
    EXPECT_FALSE(wxFileExists(rsrc + ".res.zip.Ab3xY9"));
    // The clean-up may take only what carries the temporary name; another file in the same folder
    // belongs to the author and must survive.
    EXPECT_TRUE(wxFileExists(rsrc + "notes.txt"));
}

TEST(PackTest, BuildAndCheckHoldOneEntryAtATime)
{
    // 24 files of 16 MB that take no room on disk, nor in a deflated archive: held all
    // at once, some 400 MB to build and 800 MB to check.
    TestPackage package;
    CompletePackage(package);
    for (int i = 0; i < 24; ++i)
    {
        const wxString path = package.Root() + wxString::Format("/rsrc/res/fields/big%02d.txt", i);
        std::ofstream(std::string(path.fn_str())).close();
        // truncate extends the empty file to exactly the largest size allowed, as a hole that
        // reads as zeros. One byte more would be refused as too large and would not be packed or
        // read in the same way.
        ASSERT_EQ(truncate(path.fn_str(), off_t(kMaxAssetBytes)), 0);
    }
    // The build has to come first, since it writes the archive that the check then reads together
    // with the folder.
    const long built = PeakMegabytes("build", package.Root());
    const long checked = PeakMegabytes("check", package.Root());  // reads the folder and the archive
    // PeakMegabytes gives -1 for a run that failed, and that would pass the upper limit; this line
    // turns it into a failure.
    EXPECT_GT(built, 0);
    // The limit leaves room for several buffers of 16 MB and for the program itself, yet stays
    // well below the 384 MB of all the files together.
    EXPECT_LT(built, 150) << "MB for build";
    EXPECT_GT(checked, 0);
    EXPECT_LT(checked, 150) << "MB for check";
}

namespace
{
// One parts.txt and what "make" has to say about it. The absent words matter as much as the
// expected lines: they show that a line was not also reported for a second, wrong reason.
struct PartsCase
{
    const char* what;
    std::string parts;                  ///< parts.txt as written
    std::vector<std::string> expected;  ///< lines (or their beginnings) make must print
    std::vector<std::string> absent;    ///< words it must not print
};

// Tells whether some line of the output begins with the given text. The first line has no line
// break before it, hence the second comparison. Text in the middle of a line does not count, so a
// table row beginning with "a" is not found inside another row.
bool HasLine(const std::string& output, const std::string& line)
{
    return output.find("\n" + line) != std::string::npos || output.compare(0, line.size(), line) == 0;
}
}

TEST(PackTest, MakeReadsEveryLineOfPartsAsWritten)
{
    // The two texts with NUL are built with an explicit length, 8 and 4 bytes, since a plain C
    // string would end at the NUL. For lines starting with "#", the sounds present decide: "#1 hit
    // = 0.5" names the sound "#1 hit.wav", whereas "#a = 1" and "# 1 hit = 0.5" match no sound and
    // stay comments.
    const PartsCase cases[] = {
        {"a start past any number", "a = 99999999999999999999999999999999\n",
         {"left out: a.wav: is 2.0 s long: the part chosen for it starts at 1e+32 s"}, {"part chosen in parts.txt"}},
        {"a start of more digits than a double holds", "a = " + std::string(400, '9') + "\n",
         {"left out: a.wav: is 2.0 s long: the part chosen for it starts at"}, {"is not a name"}},
        {"a name given twice", "a = 0.5\nb = 1\na = 1.5\n",
         {"left out: parts.txt line 1: names a, as line 3 does too: the last line wins, this one is not used",
          "a        a.wav"},
         {"line 3:"}},
        {"a name holding NUL", std::string("x\0y = 1\n", 8),
         {"left out: parts.txt line 1: names x\\x00y, which is no sound here: not used"}, {}},
        {"a line holding NUL", std::string("x\0y\n", 4),
         {"left out: parts.txt line 1: \"x\\x00y\" is not a name, \"=\" and where its part starts"}, {}},
        {"a name starting with #", "#1 hit = 0.5\n", {"1_hit    #1 hit.wav  -        0.50-2.00 of 2.00 s"}, {"parts.txt line"}},
        {"a comment", "# a = 1\n#a = 1\n# 1 hit = 0.5\n", {"a        a.wav       -        0.00-2.00 of 2.00 s"}, {"parts.txt line"}},
        {"seconds past 59", "a = 1:99\n",
         {"left out: parts.txt line 1: \"a = 1:99\" is not a name, \"=\" and where its part starts (\"Oma singt = 7.5\" "
          "or \"= 1:07.5\"): not used"},
         {"starts at"}},
        {"a decimal comma", "a = 0,5\n", {"a        a.wav       -        0.50-2.00 of 2.00 s"}, {"parts.txt line"}},
        {"a name in its decomposed form", "U\xcc\x88" "ber = 0.5\n", {"ueber    Über.wav    -        0.50-2.00 of 2.00 s"},
         {"parts.txt line"}},
    };
    for (const PartsCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestPackage media;
        // The sounds last 2 s, which explains the "2.00" in the expected rows: a part that starts
        // at 0.5 runs from 0.50 to 2.00, and one that starts at 1e+32 lies past the end and leaves
        // the sound out.
        media.File("a.wav", Wav(440, 2, 0.3));
        media.File("b.wav", Wav(550, 2, 0.3));
        media.File("#1 hit.wav", Wav(660, 2, 0.3));
        // The literal is split because "b" and "e" are hexadecimal digits: written in one piece,
        // they would be read as part of the escape before them.
        media.File("\xc3\x9c" "ber.wav", Wav(770, 2, 0.3));
        media.File("parts.txt", c.parts);
        TestPackage out;
        // The media lie where TestPackage puts its files, under rsrc/res, so that subfolder is the
        // source. The target is a folder that does not exist yet.
        const Outcome made = Pack("make " + Folder(media) + "/rsrc/res " + Folder(out) + "/game");
        // Some of these cases leave a sound or a line out, so 1 is accepted as well as 0; what was
        // left out is tested by the lines below.
        EXPECT_LE(made.status, 1) << made.output;
        for (const std::string& line : c.expected)
            EXPECT_TRUE(HasLine(made.output, line)) << line << "\n" << made.output;
        for (const std::string& words : c.absent)
            EXPECT_EQ(made.output.find(words), std::string::npos) << words << "\n" << made.output;
    }
}

TEST(PackTest, MakePairsNamesInEitherUnicodeForm)
{
    // "Über" written as one letter (NFC, as Linux and Windows write it) and as U and its
    // mark (NFD, as macOS and some network shares do).
    const std::string composed = "\xc3\x9c" "ber", decomposed = "U\xcc\x88" "ber";
    for (const bool soundComposed : {true, false})
    {
        SCOPED_TRACE(soundComposed ? "a composed sound, a decomposed picture" : "a decomposed sound, a composed picture");
        TestPackage media;
        // The sound and the picture get opposite forms in both rounds, so their names never agree
        // byte for byte and only a comparison that evens out the forms can pair them.
        const std::string sound = (soundComposed ? composed : decomposed) + ".wav";
        const std::string picture = (soundComposed ? decomposed : composed) + ".png";
        media.File(sound, Wav(440, 1, 0.3));
        media.File(picture, PngBytes());
        TestPackage out;
        const Outcome made = Pack("make " + Folder(media) + "/rsrc/res " + Folder(out) + "/game");
        EXPECT_EQ(made.status, 0) << made.output;
        const size_t row = made.output.find("\nueber ");
        ASSERT_NE(row, std::string::npos) << made.output;
        // The row begins at the line break that was found, so the search for its end starts one
        // character later. If no further break follows, substr takes the rest of the output.
        const std::string line = made.output.substr(row, made.output.find('\n', row + 1) - row);
        // The names must be printed as they are on disk, not in the evened-out form, because that
        // is how the author finds the files. Both on one row show that they became one card.
        EXPECT_NE(line.find(" " + sound + " "), std::string::npos) << line;
        EXPECT_NE(line.find(" " + picture + " "), std::string::npos) << line;
        EXPECT_EQ(made.output.find("without a sound"), std::string::npos) << made.output;
    }
}

TEST(PackTest, InstallTakesOnlyAPackageThatChecksWithoutErrors)
{
    // A sound that does not decode: the game would play nothing for its cards.
    TestPackage broken;
    broken.File("fields/a.wav", "RIFF nothing");
    const TestPackage home;
    const std::string dataHome(home.Root().fn_str());
    // The first path is an empty temporary folder, so the attempt to install has a place of its
    // own and does not touch the user's real data.
    const PackageInstall install(dataHome, "/usr/games/tavrino", "/usr/share/tavrino");
    std::string error;
    EXPECT_FALSE(install.Install(std::string(broken.Root().fn_str()), "broken", "Broken", error));
    EXPECT_NE(error.find("the package has errors"), std::string::npos) << error;
    // A refusal must come before anything is written: neither the package's folder nor its entry
    // may be left behind.
    EXPECT_FALSE(wxDirExists(install.PackageFolder("broken")));
    EXPECT_FALSE(wxFileExists(install.EntryPath("broken")));
}

namespace
{

// The colour in the middle of a card's picture in the package made.
wxColour CardColour(const std::string& package, const std::string& element)
{
    wxImage card;
    // The element's file name is used here, not the card's title. wxImage can read the file only
    // once the GIF handler is registered, so the test calls AddImageHandlers first.
    card.LoadFile(wxString::FromUTF8(package + "/rsrc/res/fields/" + element + ".gif"), wxBITMAP_TYPE_GIF);
    // A missing or unreadable picture gives the null colour, which Near() treats as near to
    // nothing.
    if (!card.IsOk())
        return wxNullColour;
    return wxColour(card.GetRed(card.GetWidth() / 2, card.GetHeight() / 2),
                    card.GetGreen(card.GetWidth() / 2, card.GetHeight() / 2),
                    card.GetBlue(card.GetWidth() / 2, card.GetHeight() / 2));
}

// Compares channel by channel with some slack, since a GIF holds at most 256 colours and scaling
// may shift them a little. The red and the blue used below differ by 190 in two channels, so 40
// cannot confuse them.
bool Near(const wxColour& a, const wxColour& b)
{
    return a.IsOk() && std::abs(a.Red() - b.Red()) < 40 && std::abs(a.Green() - b.Green()) < 40 &&
           std::abs(a.Blue() - b.Blue()) < 40;
}
}

TEST(PackTest, WhatIsChosenForACardGoesInAndOnlyTheCardsChangedAreMadeAgain)
{
    PackageMaker::AddImageHandlers();
    TestPackage media;
    media.File("a.wav", Wav(440, 2, 0.3));
    media.File("b.wav", Wav(660, 2, 0.3));
    media.File("c.wav", Wav(880, 2, 0.3));
    // Each photo is one plain colour, so the colour of a finished card tells which photo is on it.
    // The sound c has no photo of its own.
    media.File("a.png", ColourPng(220, 30, 30));
    media.File("b.png", ColourPng(30, 30, 220));
    const std::string folder = std::string(media.Root().fn_str()) + "/rsrc/res";
    TestPackage out;
    const std::string game = std::string(out.Root().fn_str()) + "/game";
    const wxColour red(220, 30, 30), blue(30, 30, 220);
    // The inode numbers of a card's two files. A file that was taken over keeps its number, while
    // one written anew in its place gets another, even if the bytes are equal.
    struct Files
    {
        ino_t wav = 0, gif = 0;
    };
    const auto files = [&](const std::string& element) {
        struct stat wav, gif;
        Files f;
        // Both files must be there; if either is missing, both numbers stay 0, which the
        // comparison in the loop takes as "not the same".
        if (stat((game + "/rsrc/res/fields/" + element + ".wav").c_str(), &wav) == 0 &&
            stat((game + "/rsrc/res/fields/" + element + ".gif").c_str(), &gif) == 0)
            f = {wav.st_ino, gif.st_ino};
        return f;
    };
    MakeListener quiet;
    MakeOptions options;
    MakeResult made = PackageMaker(folder, game, options, quiet).Run();
    ASSERT_EQ(made.status, 0) << made.failure;
    EXPECT_EQ(made.pictures, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_TRUE(Near(CardColour(game, "a"), red));
    EXPECT_TRUE(Near(CardColour(game, "b"), blue));

    // Each step changes some cards; those it leaves are taken from the package as they are.
    struct Step
    {
        const char* what;
        // The key is the name of the sound file in the media folder, such as "a.wav", not the
        // element or the title.
        std::map<std::string, CardChoice> chosen;
        std::vector<std::string> unchanged;  ///< elements whose files stay the very same files
        std::vector<std::string> cards;      ///< the titles of the cards made, in order
        std::function<void(const MakeResult&)> check;
        std::function<void()> before = nullptr;  ///< what changes in the folder first
    };
    CardChoice letters, leftOut, photo;
    letters.picture = CardChoice::Picture::Letters;
    leftOut.leftOut = true;
    photo.picture = CardChoice::Picture::Photo;
    photo.photo = "a.png";
    // The line break is for the lettering on the card; in the card's title it becomes a space, so
    // the step below expects "Oma singt".
    photo.name = "Oma\nsingt";
    photo.start = 0.5;
    photo.length = 1.0;
    CardChoice gone;
    gone.picture = CardChoice::Picture::Photo;
    gone.photo = "gone.png";
    // c rewritten in place with another sound of its size, its written time set back: no
    // written time tells it from the one made before.
    const auto rewriteC = [&] {
        struct stat was;
        ASSERT_EQ(stat((folder + "/c.wav").c_str(), &was), 0);
        // Opening for reading and writing does not truncate the file. Both tones last 2 s and so
        // have the same length, and the new bytes cover the old ones exactly, in the same inode.
        std::ofstream(folder + "/c.wav", std::ios::binary | std::ios::in | std::ios::out) << Wav(990, 2, 0.3);
        // Access and write time are put back. The inode's change time cannot be set and moves on,
        // so that or the content itself is what is left to tell the difference.
        const timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/c.wav").c_str(), times, 0), 0);
    };
    // The steps build on each other and cannot be reordered: each starts from the package that the
    // step before it left, and "unchanged" is meant relative to that.
    const Step steps[] = {
        {"a lettered, c left out", {{"a.wav", letters}, {"c.wav", leftOut}}, {"b"}, {"a", "b"},
         [&](const MakeResult& r) {
             EXPECT_FALSE(Near(CardColour(game, "a"), red));
             EXPECT_NE(std::find(r.leftOut.begin(), r.leftOut.end(),
                                 std::make_pair(std::string("c.wav"), std::string(kLeftOutAsChosen))),
                       r.leftOut.end());
             EXPECT_NE(r.summary.find("1 left out (c.wav: left out, as chosen in the window)"), std::string::npos)
                 << r.summary;
         }},
        {"b given a's photo, a name and a part of its own; c back", {{"b.wav", photo}}, {}, {"a", "Oma singt", "c"},
         [&](const MakeResult& r) {
             EXPECT_TRUE(Near(CardColour(game, "b"), red));
             // a.png is on b's card alone; b's own photo is free, and no recording was
             // taken near it (a file's own time pairs nothing): a is lettered.
             EXPECT_FALSE(Near(CardColour(game, "a"), red));
             // Not blue either: b.png was not handed to a merely because b no longer uses it.
             EXPECT_FALSE(Near(CardColour(game, "a"), blue));
             // Index 1 is b, the second card. Its part of 1.0 s from 0.5 s replaces the one that
             // would have been chosen; the small tolerance leaves room for cuts that do not fall
             // exactly on the time asked for.
             EXPECT_NEAR(r.cards[1].seconds, 1.0, 0.02);
             EXPECT_NEAR(r.cards[1].sound.from, 0.5, 0.01);
             ASSERT_EQ(r.leftOut.size(), 1u);
             EXPECT_EQ(r.leftOut[0].first, "b.png");
         }},
        {"nothing changed", {{"b.wav", photo}}, {"a", "b", "c"}, {"a", "Oma singt", "c"}, nullptr},
        {"a's photo again for a", {}, {"c"}, {"a", "b", "c"},
         [&](const MakeResult&) {
             EXPECT_TRUE(Near(CardColour(game, "a"), red));
             EXPECT_TRUE(Near(CardColour(game, "b"), blue));
         }},
        {"a photo chosen that is gone: the card's own again", {{"a.wav", gone}}, {"a", "b", "c"}, {"a", "b", "c"},
         [&](const MakeResult& r) {
             // A chosen photo that does not exist is not an error: a keeps its own a.png, and as
             // the result equals the step before, even its files stay.
             EXPECT_TRUE(Near(CardColour(game, "a"), red));
             EXPECT_TRUE(r.leftOut.empty());
         }},
        {"c rewritten in place", {}, {"a", "b"}, {"a", "b", "c"}, nullptr, rewriteC},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.before)
            step.before();
        std::map<std::string, Files> before;
        // The numbers are noted after the step's change to the media folder and before the new
        // run, so a difference can only come from that run.
        for (const char* element : {"a", "b", "c"})
            before[element] = files(element);
        options.chosen = step.chosen;
        // The cards of the last run are handed back to the maker, which lets it take over finished
        // files instead of making them again. The assignment has to come before "made" is
        // overwritten below.
        options.previous = made.cards;
        made = PackageMaker(folder, game, options, quiet).Run();
        ASSERT_LE(made.status, 1) << made.failure;
        std::vector<std::string> titles;
        for (const MadeCard& card : made.cards)
            titles.push_back(card.title);
        EXPECT_EQ(titles, step.cards);
        for (const char* element : {"a", "b", "c"})
        {
            const bool same = std::count(step.unchanged.begin(), step.unchanged.end(), element) > 0;
            const Files now = files(element);
            // Both files must have kept their inode for a card to count as unchanged. Without the
            // test for 0, an element missing before and after, such as one left out twice, would
            // pass as the same.
            EXPECT_EQ(same, now.wav != 0 && now.wav == before[element].wav && now.gif == before[element].gif) << element;
        }
        if (step.check)
            step.check(made);
        // Made again from nothing, the package is the same: what was taken is what would be made.
        TestPackage fresh;
        const std::string again = std::string(fresh.Root().fn_str()) + "/game";
        MakeOptions anew = options;
        // The choices stay and only the earlier cards are dropped, so this run has nothing to take
        // over and makes the same package from the media alone. A stale file taken over by mistake
        // would differ from it.
        anew.previous.clear();
        ASSERT_LE(PackageMaker(folder, again, anew, quiet).Run().status, 1);
        // The files are found by card.name, which stays "b" when the title is "Oma singt".
        for (const MadeCard& card : made.cards)
            for (const char* extension : {".wav", ".gif"})
                EXPECT_EQ(ReadFile(wxString::FromUTF8(game + "/rsrc/res/fields/" + card.name + extension)),
                          ReadFile(wxString::FromUTF8(again + "/rsrc/res/fields/" + card.name + extension)))
                    << card.name << extension;
    }
}

TEST(PackTest, AGamesNameInTheMenuComesFromItsTitle)
{
    // The last two rows test the limit of 64 characters. 70 letters are simply cut to 64. 63
    // letters and " b" become 65 characters with "_" for the space; cut to 64 they would end in
    // "_", which is dropped, leaving 63. A title that yields nothing usable gets the fixed name
    // "my-game".
    const struct
    {
        std::string title, name;
    } cases[] = {
        {"Omas Lieder", "omas_lieder"},
        {"\xc3\x9c" "ber den Wolken", "ueber_den_wolken"},
        {"_versteckt", "versteckt"},
        {"!!!", "my-game"},
        {"\xe7\x8c\xab", "my-game"},  // no Latin letter or digit
        {std::string(70, 'a') + " b", std::string(64, 'a')},
        {std::string(63, 'a') + " b", std::string(63, 'a')},  // cut where it leaves no "_" at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackageMaker::PackageName(c.title), c.name) << c.title;
}
