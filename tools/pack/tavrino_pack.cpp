// tavrino-pack: checks an asset package the way the game reads it, builds its archive, makes
// a package from a folder of sounds and pictures, and puts a package in the desktop's menu.
#include "package/package_check.h"
#include "package/package_install.h"
#include "package/printable_line.h"
#include "authoring/package_maker.h"
#include "package/package_writer.h"
#include "package/shared_game.h"
#include "package/shared_game_writer.h"
#include "package/staging.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/strconv.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The operands and options named here are checked in main's command table and in ParseMakeOption,
// so a change to either has to be made in this text too.
const char* const kUsage =
    "Usage: tavrino-pack check [--quiet] [FOLDER]\n"
    "       tavrino-pack build [FOLDER]\n"
    "       tavrino-pack make [OPTIONS] MEDIA_FOLDER PACKAGE_FOLDER\n"
    "       tavrino-pack install FOLDER NAME\n"
    "       tavrino-pack install FILE.tavrino [NAME]\n"
    "       tavrino-pack share FOLDER FILE.tavrino\n"
    "       tavrino-pack uninstall NAME\n"
    "       tavrino-pack list\n"
    "\n"
    "FOLDER holds the package as the game reads it from its working directory:\n"
    "the folder rsrc/res and the archive rsrc/res.zip. The default is the current folder.\n"
    "\n"
    "  check   reads the package exactly as the game does and reports every asset the\n"
    "          game asks for, where it was found and whether it decodes, the board's\n"
    "          definitions and whether the board can be dealt. Lines start with \"ok:\",\n"
    "          \"warning:\" or \"error:\". Exit status: 0 without errors, 1 with errors,\n"
    "          2 when the check could not run.\n"
    "          --quiet  print the errors only\n"
    "  build   writes rsrc/res.zip from the folder rsrc/res: entries sorted by name,\n"
    "          fixed time stamps, so the same files give the same bytes. The old archive\n"
    "          is replaced only once the new one is complete.\n"
    "  make    makes a package from a folder of sounds and pictures: a sound and a\n"
    "          picture of the same name are one element; else a sound gets the photo\n"
    "          taken nearest to it, within 10 minutes (EXIF, creation_time, a phone's\n"
    "          name for it, the file's time), a video without one its middle frame, a\n"
    "          sound without one a lettered card. Sounds and videos (WAV, FLAC,\n"
    "          Ogg, Opus, MP3, M4A, AAC, AMR, 3GP, MP4, MOV, WebM, ...) are trimmed to\n"
    "          3 s (the loudest part of a longer one, or from where a line\n"
    "          \"name = seconds\" in MEDIA_FOLDER/parts.txt says), faded out and set to\n"
    "          one loudness (-18 LUFS, true peaks at most -1 dBTP). In parts.txt a name\n"
    "          on two lines takes the last line's part; a line starting with # is a\n"
    "          comment unless what stands before its = is a sound's name. Pictures\n"
    "          (PNG, JPEG, HEIC, AVIF, WebP, GIF, BMP, TIFF, SVG, ...) are fitted to the\n"
    "          card.\n"
    "          MEDIA_FOLDER is read as a phone or camera lays it out: the files in it\n"
    "          and in its folders, eight deep (DCIM/Camera, Recordings, WhatsApp/Media/\n"
    "          ...), a sound paired with a picture of its name in any of them. Hidden\n"
    "          files and folders (.thumbnails, .trashed-...) and links in its folders\n"
    "          are passed over; files that are neither sound nor picture are counted\n"
    "          in one line. It stops after 5000 sounds and pictures or 50000 files and\n"
    "          folders looked at, and says so. In a package made by hand, files in\n"
    "          png/ and wav/ under the fixed assets' names stand in for the default\n"
    "          package's. Writes PACKAGE_FOLDER/rsrc and a contact sheet,\n"
    "          PACKAGE_FOLDER/preview.png, replacing an old package only once the new one\n"
    "          is whole. Exit status: 0 when every file went in, 1 when some were left\n"
    "          out, 2 when no package was made.\n"
    "          --title TEXT      the window title (default: the package folder's name)\n"
    "          --columns N, --rows N  the board (default: every card in every game, on\n"
    "                            a 1920 x 1080 screen, with smaller cells if needed)\n"
    "          --cell WxH        the cell size in pixels (default 120x120)\n"
    "          --length SECONDS  the longest a sound may be (default 3)\n"
    "          --quiet           print only what was left out and the verdict\n"
    "  install copies a package without errors to $XDG_DATA_HOME/tavrino/NAME (default\n"
    "          ~/.local/share) and puts it in the desktop's menu under its window title;\n"
    "          a package of that name is replaced. NAME: letters, digits, _ and -.\n"
    "          A shared game (FILE.tavrino) is installed likewise, as NAME or under\n"
    "          its file's name.\n"
    "  share   writes the package as one file to hand on, FILE.tavrino: its archive\n"
    "          and its contact sheet, the same bytes for the same package.\n"
    "  uninstall  removes an installed package and its menu entry.\n"
    "  list    shows the installed packages: the game's own and yours.\n"
    "\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n";

// Indexed by a finding's level, so the order has to follow the values of that enumeration.
const char* const kLevels[] = {"ok", "warning", "error"};

int Usage(FILE* out, int status)
{
    fputs(kUsage, out);
    return status;
}

// UTF-8, but a file name's bytes that are not UTF-8 are written as they are, as ls does.
std::string Utf8(const wxString& text)
{
    // A lone byte such as 0xE9 was read into a private-use character by the converter main
    // installs, and this turns it back into the same byte. Text that converter cannot write gives
    // a null buffer and falls back to plain UTF-8.
    const wxCharBuffer bytes = text.mb_str(*wxConvFileName);
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string(text.utf8_str());
}

// The check's findings, one a line; with `quiet`, its errors only.
void PrintFindings(const std::vector<PackageCheck::Finding>& findings, bool quiet)
{
    for (const PackageCheck::Finding& finding : findings)
    {
        if (quiet && finding.level != PackageCheck::Error)
            continue;
        std::string line = std::string(kLevels[finding.level]) + ": " + PrintableLine(Utf8(finding.asset)) + ": " +
                           PrintableLine(Utf8(finding.message));
        if (!finding.where.empty())
            line += " [" + PrintableLine(Utf8(finding.where)) + "]";
        puts(line.c_str());
    }
}

// Returns 1 for errors and 0 otherwise, even with warnings; Share relies on this to refuse a
// package. With `quiet` the totals are left out as well.
int Check(const wxString& folder, bool quiet)
{
    PackageCheck check(folder);
    check.Run();
    PrintFindings(check.GetFindings(), quiet);
    const int errors = check.Count(PackageCheck::Error);
    if (!quiet)
        printf("%d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s", check.Count(PackageCheck::Warning),
               check.Count(PackageCheck::Warning) == 1 ? "" : "s");
    return errors > 0 ? 1 : 0;
}

// Collects the tree first and writes after, so a folder that cannot be read leaves the archive on
// disk as it was.
int Build(const wxString& folder)
{
    PackageWriter package;
    wxString error;
    if (!package.AddTree(folder + "/rsrc/res", error))
    {
        fprintf(stderr, "tavrino-pack: %s\n", Utf8(error).c_str());
        return 2;
    }
    if (!package.WriteArchive(folder, false, &error))
    {
        fprintf(stderr, "tavrino-pack: cannot write %s/rsrc/res.zip: %s\n", Utf8(folder).c_str(), Utf8(error).c_str());
        return 2;
    }
    printf("wrote %s/rsrc/res.zip: %zu files\n", Utf8(folder).c_str(), package.Count());
    return 0;
}
}

// Where the installed game lies, from this program's own place: bin/ beside games/ and
// share/tavrino, or the build tree, where the game and its package lie beside it.
int Install(const wxString& folder, const std::string& name)
{
    if (!PackageInstall::IsValidName(name))
    {
        fprintf(stderr, "tavrino-pack: \"%s\" is not a package name: use letters, digits, _ and -\n", name.c_str());
        return 2;
    }
    const PackageInstall install = PackageInstall::ForThisProgram();
    const std::string path(folder.fn_str());
    const std::string title = PackageTitle(path);
    std::string error;
    // Filled when the package itself is at fault, which ends with status 1; an empty list after a
    // failure means the installation went wrong, status 2.
    std::vector<PackageCheck::Finding> checkErrors;
    if (!install.Install(path, name, title, error, &checkErrors))
    {
        // Only a package that plays: its errors, and nothing written.
        if (!checkErrors.empty())
        {
            PrintFindings(checkErrors, true);
            fprintf(stderr, "tavrino-pack: %s was not installed: the package has errors\n", name.c_str());
            return 1;
        }
        fprintf(stderr, "tavrino-pack: %s\n", error.c_str());
        return 2;
    }
    printf("installed %s, \"%s\", in %s; menu entry %s\n", name.c_str(), PrintableLine(title).c_str(),
           install.PackageFolder(name).c_str(), install.EntryPath(name).c_str());
    return 0;
}

// SIGTERM or SIGINT during a make or an install: it stops between files or steps and removes
// its staging folder, then the program ends as the signal would have ended it. A second one ends it at
// once.
volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal)
{
    // Little is allowed inside a signal handler, so it only stores the signal's number. Zero means
    // none came; the number is needed later to end the program by the same signal.
    stopSignal = signal;
}

void CatchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    // SA_RESETHAND puts the default action back for the signal just caught, so the same one sent
    // again ends the program. SA_RESTART lets a system call that was interrupted carry on rather
    // than fail with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// A shared game: its directory checked before anything is written, unpacked beside the
// packages, checked as a folder is, then installed; the unpacked copy goes in every case.
int InstallShared(const std::string& file, std::string name)
{
    // Named in the menu as the maker names a game of that title.
    if (name.empty())
        name = PackageMaker::PackageName(std::filesystem::path(file).stem().string());
    if (!PackageInstall::IsValidName(name))
    {
        fprintf(stderr, "tavrino-pack: \"%s\" is not a package name: use letters, digits, _ and -\n", name.c_str());
        return 2;
    }
    std::string error;
    // Opened before the signals are caught: nothing has been unpacked yet, so a stop here has
    // nothing to clean up.
    const std::unique_ptr<SharedGame> shared = SharedGame::Open(file, error);
    if (!shared)
    {
        fprintf(stderr, "tavrino-pack: %s was not installed: %s\n", name.c_str(), PrintableLine(error).c_str());
        return 1;
    }
    CatchStopSignals();
    const std::string packages = PackageInstall::DataHome() + "/tavrino";
    bool cannotWrite = false;
    // Two kinds of failure come back as null: `cannotWrite` tells a place that cannot be written
    // to, status 2, from a file that cannot be unpacked, status 1.
    std::unique_ptr<Staging> staging = shared->UnpackUnder(packages, error, cannotWrite);
    int status = 0;
    if (!staging && cannotWrite)
    {
        fprintf(stderr, "tavrino-pack: %s\n", PrintableLine(error).c_str());
        return 2;
    }
    if (!staging)
    {
        fprintf(stderr, "tavrino-pack: %s was not installed: %s\n", name.c_str(), PrintableLine(error).c_str());
        // No return here, so that the clean-up and the signal below are still dealt with.
        status = 1;
    }
    else if (!stopSignal)
        status = Install(wxString(staging->Path().c_str(), *wxConvFileName), name);
    // This has to come before the rmdir, which succeeds only on an empty folder, and before the
    // raise, after which no destructor runs.
    staging.reset();
    rmdir(packages.c_str());  // only when it is left empty
    if (const int signal = stopSignal)
    {
        ::signal(signal, SIG_DFL);
        // With the default action restored the program dies here by the signal, and its parent
        // sees that rather than an exit status.
        raise(signal);
    }
    return status;
}

// Status 1 means the package has errors and no file was attempted, 2 that the writing failed. The
// errors are printed by the quiet check, ahead of the verdict.
int Share(const std::string& folder, const std::string& file)
{
    // Only a package that plays goes to another family.
    if (Check(wxString(folder.c_str(), *wxConvFileName), true) != 0)
    {
        fprintf(stderr, "tavrino-pack: %s was not written: the package has errors\n", file.c_str());
        return 1;
    }
    std::string error;
    if (!SharedGameWriter::Write(folder, file, error))
    {
        fprintf(stderr, "tavrino-pack: %s\n", PrintableLine(error).c_str());
        return 2;
    }
    printf("wrote %s: \"%s\", to open with Tavrino Maker or tavrino-pack install\n", file.c_str(),
           PrintableLine(PackageTitle(folder)).c_str());
    return 0;
}

int Uninstall(const std::string& name)
{
    std::string error;
    if (!PackageInstall::ForThisProgram().Uninstall(name, error))
    {
        fprintf(stderr, "tavrino-pack: %s\n", error.c_str());
        return 1;
    }
    printf("removed %s\n", name.c_str());
    return 0;
}

int List()
{
    // One package a line, four fields with tabs between them: name, own or system, title, folder.
    for (const PackageInstall::Installed& package : PackageInstall::ForThisProgram().List())
        printf("%s\t%s\t%s\t%s\n", package.name.c_str(), package.own ? "own" : "system", PrintableLine(package.title).c_str(),
               package.folder.c_str());
    return 0;
}

// Progress on the terminal, one line rewritten, or a line a file elsewhere.
class PrintedProgress : public MakeListener
{
public:
    // Progress goes to stderr, so that is the stream asked about; standard output may be a file or
    // a pipe while the line is still rewritten on the terminal.
    explicit PrintedProgress(bool quiet) : m_quiet(quiet), m_terminal(isatty(STDERR_FILENO)) {}
    ~PrintedProgress() override
    {
        // Wipes the last progress line, so that what is printed next starts on an empty one. The
        // sequence returns to the first column and erases to the end of the line.
        if (m_terminal && m_printed)
            fputs("\r\033[K", stderr);
    }

    void OnProgress(size_t done, size_t total, const std::string& file) override
    {
        if (m_quiet)
            return;
        if (m_terminal)
            fprintf(stderr, "\r\033[K[%zu/%zu] %s", done, total, PrintableLine(file).c_str());
        else
            fprintf(stderr, "[%zu/%zu] %s\n", done, total, PrintableLine(file).c_str());
        fflush(stderr);
        m_printed = true;
    }
    // How a signal reaches the maker: it is handed this object and can ask between files whether
    // to stop.
    bool Stopped() override { return stopSignal != 0; }

private:
    bool m_quiet;
    bool m_terminal;
    bool m_printed = false;
};

// Display width of UTF-8 text: its code points.
size_t Width(const std::string& text)
{
    // Bytes of the form 10xxxxxx continue a character and are not counted: an n followed by é is
    // three bytes and gives 2.
    size_t width = 0;
    for (const char c : text)
        width += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return width;
}

// Each card: its files, the part taken, length, loudness before and after, what was done.
void PrintTable(const std::vector<MadeCard>& cards, double length)
{
    std::vector<std::vector<std::string>> table = {
        {"element", "sound", "picture", "part taken", "length", "loudness", "set to", "true peak", "what was done"}};
    const auto figure = [](double value, const char* format) {
        char text[32];
        // Cut to fit the 32 bytes; an infinite or undefined value, as the loudness of silence can
        // be, shows as a dash.
        snprintf(text, sizeof text, format, value);
        return std::isfinite(value) ? std::string(text) : std::string("-");
    };
    // The picture column has three cases: a file's name, a dash for a picture that was made, and a
    // mention of the video for the rest. The second is told by the wording of `pictureNote`, so
    // that text cannot change on its own.
    for (const MadeCard& card : cards)
        table.push_back({card.name, PrintableLine(card.soundFile),
                         !card.pictureFile.empty()              ? PrintableLine(card.pictureFile)
                         : card.pictureNote == "picture made" ? "-"
                                                                : "(its video)",
                         PartTaken(card), figure(card.seconds, "%.2f s"), figure(card.sound.loudnessBefore, "%.1f LUFS"),
                         figure(card.sound.loudnessAfter, "%.1f LUFS"), figure(card.sound.truePeakAfter, "%.1f dBTP"),
                         WhatWasDone(card, length)});
    std::vector<size_t> widths(table[0].size(), 0);
    for (const auto& row : table)
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], Width(row[i]));
    for (const auto& row : table)
    {
        std::string line;
        // Each cell but the last is filled to its column's width plus two: 5 characters in a
        // column of 9 get 9 + 2 - 5 = 6 spaces. Counting code points, not bytes, keeps accented
        // names in line, and as each width is the largest of its column the unsigned difference
        // cannot go below 2.
        for (size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i] + std::string(widths[i] + 2 - Width(row[i]), ' ') : row[i];
        puts(line.c_str());
    }
}

int Make(const std::string& media, const std::string& target, const MakeOptions& options, bool quiet)
{
    MakeResult made;
    {
        // The inner block ends this object's life before anything below is printed, so its line is
        // gone from the terminal by then.
        PrintedProgress progress(quiet);
        CatchStopSignals();
        made = PackageMaker(media, target, options, progress).Run();
    }
    // A stop is answered only after Run has returned and the progress object is gone. If no
    // package came of it the reason is printed first, because the raise ends the program.
    if (const int signal = stopSignal)
    {
        if (made.status == 2)
            fprintf(stderr, "tavrino-pack: %s\n", made.failure.c_str());
        ::signal(signal, SIG_DFL);
        raise(signal);
    }
    // No package was made: the files and errors that explain it go to standard output, the verdict
    // to stderr, and no table or board is printed.
    if (made.status == 2)
    {
        for (const auto& [file, why] : made.leftOut)
            printf("left out: %s: %s\n", PrintableLine(file).c_str(), why.c_str());
        for (const std::string& error : made.errors)
            printf("error: %s\n", error.c_str());
        fprintf(stderr, "tavrino-pack: %s\n", made.failure.c_str());
        return 2;
    }
    if (!quiet)
        PrintTable(made.cards, options.length);
    // Not held back by `quiet`, unlike the table.
    for (const auto& [file, why] : made.leftOut)
        printf("left out: %s: %s\n", PrintableLine(file).c_str(), why.c_str());
    printf("made %s: %zu element%s on a board of %d x %d cards, cells of %d x %d; contact sheet %s\n",
           PrintableLine(made.target).c_str(), made.cards.size(), made.cards.size() == 1 ? "" : "s", made.columns, made.rows,
           made.cell.x, made.cell.y, PrintableLine(made.sheet).c_str());
    for (const std::string& warning : made.warnings)
        printf("warning: %s\n", warning.c_str());
    printf("check: 0 errors, %zu warning%s\n", made.warnings.size(), made.warnings.size() == 1 ? "" : "s");
    // Last, so that nobody takes a package for whole when some sounds did not go in.
    puts(made.summary.c_str());
    return made.status;
}

// Returns false for a value the option does not take. `make` may have been written to by then, so
// the caller has to give up on it, as main does.
bool ParseMakeOption(const std::string& option, const std::string& value, MakeOptions& make)
{
    char* end = nullptr;
    if (option == "--title")
    {
        make.title = value;
        return !value.empty();
    }
    if (option == "--columns" || option == "--rows")
    {
        // Text with no digits gives 0 and fails the range; "12x" fails because parsing stops at
        // the x.
        const long n = strtol(value.c_str(), &end, 10);
        (option == "--columns" ? make.columns : make.rows) = int(n);
        return end && *end == '\0' && n >= 1 && n <= 1024;
    }
    if (option == "--length")
    {
        // "nan" and "inf" are parsed as numbers but refused by the range test, nan because it
        // compares false with both limits.
        make.length = strtod(value.c_str(), &end);
        return end && *end == '\0' && make.length >= 0.1 && make.length <= 60;
    }
    int width = 0, height = 0;
    char extra = 0;
    // The %c is there to catch leftovers: "120x90" fills two fields and is taken, "120x90px" fills
    // three and is refused.
    if (sscanf(value.c_str(), "%dx%d%c", &width, &height, &extra) != 2 || width < 24 || height < 24 || width > 1024 ||
        height > 1024)
        return false;
    make.cell = wxSize(width, height);
    return true;
}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string command;
    std::vector<std::string> operands;
    bool quiet = false;
    MakeOptions make;
    std::vector<std::string> makeOptions;  // given, for the commands that take none
    // Options and operands may come in any order, so the loop only collects them; whether they
    // suit the command is decided after it.
    for (size_t i = 0; i < args.size(); ++i)
    {
        std::string arg = args[i], value;
        const bool takesValue = arg == "--title" || arg == "--columns" || arg == "--rows" || arg == "--cell" ||
                                arg == "--length";
        // Split at the first =, so --title=a=b gives the title a=b.
        const size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos)
        {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        else if (takesValue)
        {
            if (i + 1 >= args.size())
            {
                fprintf(stderr, "tavrino-pack: %s needs a value\n", arg.c_str());
                return Usage(stderr, 2);
            }
            // Taken whatever it looks like, so a title may start with a dash; the step past it
            // keeps it from being read as an argument of its own.
            value = args[++i];
        }
        // Acts at once, before any command is looked at, though a mistake in an earlier argument
        // is reported first.
        if (arg == "-h" || arg == "--help")
            return Usage(stdout, 0);
        if (arg == "--version")
        {
            printf("tavrino-pack %s\n", TAVRINO_VERSION);
            return 0;
        }
        if (arg == "-q" || arg == "--quiet")
        {
            quiet = true;
        }
        else if (arg == "--title" || arg == "--columns" || arg == "--rows" || arg == "--cell" || arg == "--length")
        {
            makeOptions.push_back(arg);
            if (!ParseMakeOption(arg, value, make))
            {
                fprintf(stderr, "tavrino-pack: %s %s: not a value it takes\n", arg.c_str(), value.c_str());
                return Usage(stderr, 2);
            }
        }
        else if (!arg.empty() && arg[0] == '-')
        {
            fprintf(stderr, "tavrino-pack: unknown option %s\n", arg.c_str());
            return Usage(stderr, 2);
        }
        else if (command.empty())
            command = arg;
        else
            operands.push_back(arg);
    }
    // Each command and how many operands it takes: at least, at most.
    const std::map<std::string, std::pair<size_t, size_t>> commands = {
        {"check", {0, 1}}, {"build", {0, 1}}, {"make", {2, 2}}, {"install", {1, 2}}, {"share", {2, 2}}, {"uninstall", {1, 1}}, {"list", {0, 0}}};
    // With no command at all the name is empty and not in the table, so only the usage text is
    // printed.
    const auto known = commands.find(command);
    if (known == commands.end())
    {
        if (!command.empty())
            fprintf(stderr, "tavrino-pack: unknown command %s\n", command.c_str());
        return Usage(stderr, 2);
    }
    // Options that do not fit the command are refused, not ignored. One operand is allowed for
    // install here because a shared game needs no name; a folder without one is turned away
    // further down.
    if (operands.size() < known->second.first || operands.size() > known->second.second ||
        (quiet && command != "check" && command != "make") || (!makeOptions.empty() && command != "make"))
        return Usage(stderr, 2);

    // Has to live until main returns: its destructor shuts wxWidgets down, and the commands below
    // use its strings, files and images.
    wxInitializer initializer;
    if (!initializer.IsOk())
    {
        fprintf(stderr, "tavrino-pack: cannot initialise wxWidgets\n");
        return 2;
    }
    wxLog::EnableLogging(false);  // the report says what went wrong, in its own words
    // File names as the game's toolkit reads them on a UTF-8 desktop: bytes that are not
    // UTF-8 are kept as they are, so that every name reads back to the same bytes.
    static wxMBConvUTF8 fileNames(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    // The global keeps only the address, hence the static converter. It is set before any path
    // becomes a wxString, so names are read and written back by the same rules.
    wxConvFileName = &fileNames;
    // These two commands need no folder and come before the tests on one.
    if (command == "uninstall")
        return Uninstall(operands[0]);
    if (command == "list")
        return List();
    const std::string folder = operands.empty() ? std::string() : operands[0];
    struct stat given;
    // For install, a path that exists and is not a folder is taken for a shared game. One that
    // does not exist goes on to the tests below: usage when no name was given, otherwise the
    // message that it is not a folder.
    if (command == "install" && stat(folder.c_str(), &given) == 0 && !S_ISDIR(given.st_mode))
        return InstallShared(folder, operands.size() > 1 ? operands[1] : std::string());
    if (command == "install" && operands.size() < 2)
        return Usage(stderr, 2);
    // Only check and build can get here without an operand; they then work on the current folder.
    const wxString path = folder.empty() ? wxString(".") : wxString(folder.c_str(), *wxConvFileName);
    // For make this is the media folder; the package folder is not tested here.
    if (!wxDirExists(path))
    {
        fprintf(stderr, "tavrino-pack: %s is not a folder\n", folder.c_str());
        return 2;
    }
    if (command == "install")
        return Install(path, operands[1]);
    if (command == "share")
        return Share(folder, operands[1]);
    if (command == "make")
    {
        // wxWidgets decodes only formats whose handlers are registered, so this comes before the
        // maker opens a picture.
        PackageMaker::AddImageHandlers();
        try
        {
            return Make(folder, operands[1], make, quiet);
        }
        catch (const std::bad_alloc&)
        {
            // Unwound, so that what it staged is gone; the old package stays.
            fprintf(stderr, "tavrino-pack: no package made: out of memory\n");
            return 2;
        }
    }
    // The other commands have returned by now, so what is not check is build.
    return command == "check" ? Check(path, quiet) : Build(path);
}
