#include "authoring/package_maker.h"

#include "game/board_limits.h"
#include "game/deal.h"
#include "authoring/board_choice.h"
#include "default_content/default_pictures.h"
#include "default_content/default_sounds.h"
#include "authoring/contact_sheet.h"
#include "media/decoded_picture.h"
#include "shaping/make_pictures.h"
#include "package/made_files.h"
#include "shaping/make_sounds.h"
#include "media/media_folder.h"
#include "package/printable_line.h"
#include "package/package_check.h"
#include "package/package_install.h"
#include "package/package_writer.h"
#include "package/sound_measure.h"
#include "package/staging.h"
#include "media/video_frame.h"
#include "authoring/taken_time.h"
#include "authoring/time_pairing.h"

#include <wx/mstream.h>
#include <wx/wfstream.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

const char* const kLeftOutAsChosen = "left out, as chosen in the window";

namespace
{
// What phones, cameras, messaging apps and sound editors write: recordings, and videos,
// whose sound is a card's and whose frame its picture where no picture comes with it.
const std::set<std::string> kSoundExtensions = {
    "wav", "wave", "flac", "ogg", "oga", "opus", "mp3", "mp2", "aif", "aiff", "aifc", "au", "snd", "caf", "w64",
    "voc", "m4a", "m4b", "aac", "amr", "awb", "3gp", "3g2", "mp4", "m4v", "mov", "qt", "mkv", "mka", "webm", "weba",
    "wma", "wmv", "asf", "avi", "ac3", "wv", "ape", "mpg", "mpeg", "ts", "mts", "m2ts", "flv"};
const std::set<std::string> kPictureExtensions = {"png", "jpg", "jpeg", "jpe", "gif", "bmp", "tif", "tiff",
                                                  "svg", "svgz", "webp", "tga", "ico", "pnm", "ppm", "pgm",
                                                  "heic", "heif", "hif", "avif"};
const char* const kPartsFile = "parts.txt";
// How far make reads a folder: a phone's whole storage holds tens of thousands of files,
// of which a game takes a few; beyond these it stops and says so.
const int kMaxDepth = 8;
const size_t kMaxMediaFiles = 5000;
const size_t kMaxLookedAt = 50000;
const char* const kFixedPictures[] = {
    "background",          "field_unpressed",       "field_pressed",      "field_player1_active",
    "field_player1_inactive", "field_player1_won",  "field_player1_lost", "field_player1_flag",
    "field_player2_active", "field_player2_inactive", "field_player2_won", "field_player2_lost",
    "field_player2_flag"};

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Latin letters with marks, as they are written without them.
const std::map<char32_t, const char*> kPlainLetters = {
    {U'À', "A"},  {U'Á', "A"},  {U'Â', "A"},  {U'Ã', "A"},  {U'Ä', "Ae"}, {U'Å', "A"},
    {U'Æ', "Ae"}, {U'Ç', "C"},  {U'È', "E"},  {U'É', "E"},  {U'Ê', "E"},  {U'Ë', "E"},
    {U'Ì', "I"},  {U'Í', "I"},  {U'Î', "I"},  {U'Ï', "I"},  {U'Ð', "D"},  {U'Ñ', "N"},
    {U'Ò', "O"},  {U'Ó', "O"},  {U'Ô', "O"},  {U'Õ', "O"},  {U'Ö', "Oe"}, {U'Ø', "O"},
    {U'Ù', "U"},  {U'Ú', "U"},  {U'Û', "U"},  {U'Ü', "Ue"}, {U'Ý', "Y"},  {U'Þ', "Th"},
    {U'ß', "ss"}, {U'à', "a"},  {U'á', "a"},  {U'â', "a"},  {U'ã', "a"},  {U'ä', "ae"},
    {U'å', "a"},  {U'æ', "ae"}, {U'ç', "c"},  {U'è', "e"},  {U'é', "e"},  {U'ê', "e"},
    {U'ë', "e"},  {U'ì', "i"},  {U'í', "i"},  {U'î', "i"},  {U'ï', "i"},  {U'ð', "d"},
    {U'ñ', "n"},  {U'ò', "o"},  {U'ó', "o"},  {U'ô', "o"},  {U'õ', "o"},  {U'ö', "oe"},
    {U'ø', "o"},  {U'ù', "u"},  {U'ú', "u"},  {U'û', "u"},  {U'ü', "ue"}, {U'ý', "y"},
    {U'þ', "th"}, {U'ÿ', "y"},  {U'ı', "i"},  {U'Ĳ', "IJ"}, {U'ĳ', "ij"}, {U'ĸ', "k"},
    {U'Ł', "L"},  {U'ł', "l"},  {U'ŉ', "n"},  {U'Ŋ', "N"},  {U'ŋ', "n"},  {U'Œ', "Oe"},
    {U'œ', "oe"}, {U'Ŧ', "T"},  {U'ŧ', "t"},  {U'ſ', "s"},  {U'ẞ', "Ss"}};

// The Latin Extended-A letters (U+0100 to U+017F) come in pairs of one letter with a mark.
const char kExtendedA[] = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi--JjKk-LlLlLlLl--NnNnNn---OoOoOo--RrRrRrSsSsSsSsTtTt--UuUuUuUuUuUuWwYyYZzZzZz-";

// Decodes UTF-8; a byte that is not part of a character reads as U+FFFD.
std::u32string CodePoints(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        char32_t c = length == 1 ? byte : length == 2 ? byte & 0x1f : length == 3 ? byte & 0x0f : byte & 0x07;
        bool valid = length > 0 && i + size_t(length) <= text.size();
        for (int k = 1; valid && k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + size_t(k)]);
            valid = (next & 0xc0) == 0x80;
            c = (c << 6) | (next & 0x3f);
        }
        out += valid ? c : U'\ufffd';
        i += valid ? size_t(length) : 1;
    }
    return out;
}

std::string Transliterated(const std::string& text)
{
    std::string out;
    for (const char32_t c : CodePoints(text))
    {
        const auto plain = kPlainLetters.find(c);
        if (c < 0x80)
            out += char(c);
        else if (plain != kPlainLetters.end())
            out += plain->second;
        else if (c >= 0x100 && c < 0x180 && kExtendedA[c - 0x100] != '-')
            out += kExtendedA[c - 0x100];
        else
            out += ' ';
    }
    return out;
}

const size_t kMaxPartsBytes = 64 << 10;
// A card's name as chosen in a window, in characters: more is never read on a card.
const size_t kMaxCardName = 60;

// "7.5", "7,5", "1:07.5" or "1:02:07" as seconds; -1 when it is none of these.
double Seconds(const std::string& text)
{
    double total = 0;
    size_t at = 0;
    for (int field = 0; field < 3; ++field)
    {
        const size_t colon = text.find(':', at);
        std::string part = text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        std::replace(part.begin(), part.end(), ',', '.');  // "7,5" as German writes it
        if (part.empty() || part.find_first_not_of("0123456789.") != std::string::npos ||
            std::count(part.begin(), part.end(), '.') > 1 || (colon != std::string::npos && part.find('.') != std::string::npos))
            return -1;
        const double value = strtod(part.c_str(), nullptr);
        if (field > 0 && value >= 60)
            return -1;  // "1:99" is no time
        total = total * 60 + value;
        // Too many digits read as infinity: a start past the end, refused as one.
        if (colon == std::string::npos)
            return total;
        at = colon + 1;
    }
    return -1;
}

// The name in its composed form (NFC), as most systems write it: "Ü" as one letter, not
// "U" and a mark, as macOS and some network shares write it. As it was when it is no UTF-8.
std::string Composed(const std::string& name)
{
    // GLib stops at a NUL: such a name (from parts.txt) names no file anyway.
    if (name.find('\0') != std::string::npos)
        return name;
    gchar* composed = g_utf8_normalize(name.data(), gssize(name.size()), G_NORMALIZE_NFC);
    if (!composed)
        return name;
    const std::string out = composed;
    g_free(composed);
    return out;
}

std::string Extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : Lower(name.substr(dot + 1));
}

// "PTT-20241224-WA0003.opus" of "WhatsApp/Media/WhatsApp Voice Notes/202451/PTT-20241224-WA0003.opus".
std::string BaseName(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Files named in one line, however many a phone holds: the first 20 and a count.
std::string Names(const std::vector<std::string>& files)
{
    std::string names;
    for (size_t i = 0; i < std::min<size_t>(files.size(), 20); ++i)
        names += (i ? ", " : "") + PrintableLine(files[i]);
    if (files.size() > 20)
        names += " and " + std::to_string(files.size() - 20) + " more";
    return names;
}

std::string Stem(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// `value` as `format` prints it, or "-" for a figure that is not there (not finite).
std::string FigureOrDash(double value, const char* format)
{
    if (!std::isfinite(value))
        return "-";
    char text[32];
    snprintf(text, sizeof text, format, value);
    return text;
}

std::string Bytes(const wxMemoryOutputStream& out)
{
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

// Writes a new file whole; false, with errno, when it could not.
bool WriteFile(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // A write cut short is tried again for the rest, which then says why it failed.
    bool written = true;
    for (size_t done = 0; written && done < bytes.size();)
    {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0)
            done += size_t(put);
        else
            written = put < 0 && errno == EINTR;
    }
    const int why = errno;
    if (close(fd) != 0 || !written)
    {
        if (!written)
            errno = why;
        return false;
    }
    return true;
}

// What tells a file from the same file changed: where it is, its size, when it was written
// and when it last changed, which no one can set back as a written time can be.
std::string Stamp(const struct stat& info)
{
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

// The toolkit's one GIF handler keeps its state in itself: one picture at a time.
std::mutex& GifLock()
{
    static std::mutex lock;
    return lock;
}

// A card as the contact sheet shows it, scaled by nearest pixels so that the mask colour stays exact.
wxImage Thumbnail(const wxImage& picture, int side)
{
    const int largest = std::max(picture.GetWidth(), picture.GetHeight());
    return largest > side ? picture.Scale(std::max(1, picture.GetWidth() * side / largest),
                                          std::max(1, picture.GetHeight() * side / largest))
                          : picture;
}

// A file of the last package taken into the new one as it is: the same file where the
// folder allows, else a copy. False when it is not a regular file or cannot be had.
bool TakeFile(const std::string& from, const std::string& to)
{
    struct stat info;
    if (lstat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (link(from.c_str(), to.c_str()) == 0)
        return true;
    const int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string bytes;
    char block[65536];
    ssize_t got = 0;
    while ((got = read(fd, block, sizeof block)) > 0)
        bytes.append(block, size_t(got));
    close(fd);
    return got == 0 && WriteFile(to, bytes);
}

// A descriptor closed when it goes.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

wxColour ColourOf(const std::string& name)
{
    // A colour of its own for each name: its hue from the name, light enough to read on.
    uint32_t hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    wxImage::HSVValue hsv(double(hash % 360) / 360.0, 0.45, 0.95);
    const wxImage::RGBValue rgb = wxImage::HSVtoRGB(hsv);
    return wxColour(rgb.red, rgb.green, rgb.blue);
}
}

struct PackageMaker::Source
{
    std::string file;    ///< as named in MEDIA_DIR ("cow.ogg", "png/background.png")
    std::string path;
    std::string inside;  ///< what it is beneath MEDIA_DIR, a link inside it followed: to open
    bool fixed = false;  ///< in png/ or wav/, standing in for a fixed asset
    std::string stamp;   ///< the file as it was when scanned (Stamp)
};

struct PackageMaker::Element
{
    std::string name;
    std::string title;     ///< as the family named it ("Klavier Üben")
    double startAt = -1;   ///< where parts.txt says its part starts, in seconds; -1: chosen
    double length = 0;     ///< its part's length as chosen in a window; 0: the make's
    CardChoice::Picture chosenPicture = CardChoice::Picture::Found;
    bool reused = false;   ///< its files taken from the last package as they were
    std::string key;       ///< what it is made from (MadeCard::key)
    Source sound;
    Source picture;  ///< file empty: none came with the sound
    MadeSound made;        ///< its samples let go once written, but the winner's
    double seconds = 0;    ///< how long the made sound is
    std::string pictureError;
    wxImage thumbnail;     ///< the card as the contact sheet shows it
    std::string pictureNote;
};

PackageMaker::PackageMaker(const std::string& media, const std::string& target, const MakeOptions& options,
                           MakeListener& listener)
    : m_media(media), m_target(target), m_options(options), m_listener(listener)
{
}

std::string PackageMaker::ElementName(const std::string& fileName)
{
    std::string name;
    for (const char c : Transliterated(Stem(fileName)))
    {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80)
            name += char(std::tolower(byte));
        else if (c == '-')
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    // The game reads "dog_b" as the variant b of "dog": such a name keeps its ending
    // with a dash, so that the game reads it back as itself.
    if (!name.empty() && ElementFromFile(wxString::FromUTF8(name + ".wav")) != wxString::FromUTF8(name))
        name[name.rfind('_')] = '-';
    return name;
}

void PackageMaker::LeaveOut(const std::string& file, const std::string& reason)
{
    m_leftOut.emplace_back(file, reason);
}

PictureBytes PictureBytes::Of(const wxImage& image)
{
    PictureBytes bytes;
    if (!image.IsOk())
        return bytes;
    bytes.width = image.GetWidth();
    bytes.height = image.GetHeight();
    const size_t pixels = size_t(bytes.width) * size_t(bytes.height);
    bytes.rgb.assign(image.GetData(), image.GetData() + 3 * pixels);
    if (image.HasAlpha())
        bytes.alpha.assign(image.GetAlpha(), image.GetAlpha() + pixels);
    bytes.masked = image.HasMask();
    if (bytes.masked)
        bytes.mask[0] = image.GetMaskRed(), bytes.mask[1] = image.GetMaskGreen(), bytes.mask[2] = image.GetMaskBlue();
    return bytes;
}

wxImage PictureBytes::Image() const
{
    if (width <= 0 || height <= 0 || rgb.size() != 3 * size_t(width) * size_t(height))
        return wxImage();
    wxImage image(width, height, false);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    if (alpha.size() == size_t(width) * size_t(height))
    {
        image.SetAlpha();
        std::copy(alpha.begin(), alpha.end(), image.GetAlpha());
    }
    if (masked)
        image.SetMaskColour(mask[0], mask[1], mask[2]);
    return image;
}

MadeCard PackageMaker::Card(const Element& element) const
{
    MadeCard card;
    card.name = element.name;
    card.title = element.title;
    card.soundFile = element.sound.file;
    card.soundStamp = element.sound.stamp;
    card.soundPath = element.sound.path;
    card.pictureFile = element.picture.file;
    card.pictureNote = element.pictureNote;
    card.sound = element.made;
    std::vector<float>().swap(card.sound.samples);
    card.seconds = element.seconds;
    card.picture = PictureBytes::Of(element.thumbnail);
    card.key = element.key;
    return card;
}

bool PackageMaker::Scan(std::vector<Source>& sources)
{
    std::error_code failure;
    const fs::path media = fs::canonical(m_media, failure);
    // Held from here on: whatever is renamed or linked under MEDIA_DIR's name later, only
    // what is beneath this folder is read.
    if (failure || !m_folder.Open(media.string()))
        return false;
    const std::string inside = media.string() + "/";
    // Every folder as a phone lays them out (DCIM/Camera, WhatsApp/Media/...), the top's
    // files first; png/ and wav/ at the top hold files that stand in for the fixed ones.
    struct Folder
    {
        std::string named, beneath;  ///< as named, and what it is beneath MEDIA_DIR
        int depth;
        bool fixed;
    };
    std::vector<Folder> queue = {{"", "", 0, false}};
    // The package folder may lie in it (tavrino-pack make Phone Phone/game): never read.
    struct stat target;
    const bool targetThere = stat(m_target.c_str(), &target) == 0;
    size_t looked = 0, mediaFiles = 0, tooDeep = 0;
    std::string stop;
    for (size_t q = 0; q < queue.size() && stop.empty(); ++q)
    {
        const Folder here = queue[q];
        // Beneath the top a phone's own files lie (.thumbnails, .trashed-*, links its
        // apps made): passed over without a word. At the top each was put by hand.
        const bool phone = here.depth > 0 && !here.fixed;
        std::vector<std::pair<std::string, struct stat>> entries;
        // Each folder opened part by part beneath MEDIA_DIR, none of them a link.
        if (DIR* dir = fdopendir(m_folder.OpenFolder(here.beneath)))
        {
            while (const dirent* entry = readdir(dir))
            {
                const std::string name = entry->d_name;
                struct stat info;
                if (name == "." || name == "..")
                    continue;
                if (++looked > kMaxLookedAt)
                {
                    stop = "it holds more than " + std::to_string(kMaxLookedAt) +
                           " files and folders, as many as make looks at: choose a folder with fewer in it";
                    break;
                }
                if (phone && name[0] == '.')
                    continue;
                if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                    info.st_mode = 0;
                entries.emplace_back(name, info);
            }
            closedir(dir);
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto [name, info] : entries)
        {
            const std::string file = here.named.empty() ? name : here.named + "/" + name;
            const fs::path path = media / file;
            if (name[0] == '.')
            {
                // Hidden: never read, but a sound or picture is named, so it is not missed.
                const std::string extension = Extension(name.substr(1));
                if (kSoundExtensions.count(extension) || kPictureExtensions.count(extension))
                    LeaveOut(file, "is hidden (its name starts with a dot): not read");
                continue;
            }
            if (info.st_mode == 0)
            {
                LeaveOut(file, "cannot be read: it went while the folder was read");
                continue;
            }
            std::string real = path.string(), under = here.beneath.empty() ? name : here.beneath + "/" + name;
            if (S_ISLNK(info.st_mode))
            {
                if (phone)
                    continue;
                const fs::path resolved = fs::canonical(media / under, failure);
                if (failure || resolved.string().compare(0, inside.size(), inside) != 0)
                {
                    LeaveOut(file, failure.value() == ELOOP    ? "is a link round in a loop: not read"
                                   : failure                   ? "is a link to nothing: not read"
                                                               : "is a link out of the folder: not read");
                    continue;
                }
                real = resolved.string();
                under = real.substr(inside.size());
                stat(real.c_str(), &info);
                // A link to a folder in it: that folder is read as itself.
                if (S_ISDIR(info.st_mode) && !(here.depth == 0 && (name == "png" || name == "wav")))
                    continue;
            }
            if (S_ISDIR(info.st_mode))
            {
                if (here.depth == 0 && (name == "png" || name == "wav"))
                    queue.push_back({name, under, 1, true});
                else if (here.fixed)
                    LeaveOut(file + "/", "is a folder: not read");
                else if (here.depth + 1 > kMaxDepth)
                    ++tooDeep;
                else if (!(here.depth == 0 && name == "rsrc" && fs::equivalent(media, m_target, failure)) &&
                         !(targetThere && info.st_dev == target.st_dev && info.st_ino == target.st_ino))
                    queue.push_back({file, under, here.depth + 1, false});
                continue;
            }
            if (!S_ISREG(info.st_mode))
            {
                LeaveOut(file, "is not a regular file (a FIFO, device or socket is never read)");
                continue;
            }
            if (here.depth == 0 && name == MadeFiles::kSheet && fs::equivalent(media, m_target, failure) &&
                MadeFiles::IsOwnSheet(path.string()))
                continue;
            const std::string extension = Extension(name);
            if ((kSoundExtensions.count(extension) || kPictureExtensions.count(extension)) && ++mediaFiles > kMaxMediaFiles)
            {
                stop = "it holds more than " + std::to_string(kMaxMediaFiles) +
                       " sounds and pictures, as many as make reads: choose a folder with fewer in it";
                break;
            }
            sources.push_back({file, real, under, here.fixed, Stamp(info)});
        }
    }
    if (tooDeep > 0)
        LeaveOut(std::to_string(tooDeep) + (tooDeep == 1 ? " folder" : " folders"),
                 "more than " + std::to_string(kMaxDepth) + " folders deep: not read");
    if (!stop.empty())
        LeaveOut("the rest of the folder", "not read: " + stop);
    return true;
}

void PackageMaker::Pair(const std::vector<Source>& sources, std::map<std::string, Element>& elements,
                        std::map<std::string, Source>& fixed)
{
    std::vector<Source> pictures;
    std::vector<std::string> others;             // neither sound nor picture
    std::map<std::string, std::string> refused;  // files left out here, by folder and stem
    std::map<std::string, std::string> byStem;   // element names, by their sounds' stems
    std::map<std::string, std::string> byPlace;  // the same, by folder and stem
    // Names without a Latin letter or digit (猫.wav) are numbered, in the order of their sounds.
    std::map<std::string, std::string> numbered;
    const auto stemOf = [](const std::string& file) { return Lower(Stem(BaseName(file))); };
    const auto placeOf = [](const std::string& file) {
        return Lower(file.substr(0, file.rfind('/') + 1) + Stem(BaseName(file)));
    };
    for (const Source& source : sources)
    {
        const std::string file = Composed(source.file);
        if (Lower(source.file) == kPartsFile)
        {
            m_partsPath = source.inside;
            continue;
        }
        const std::string extension = Extension(BaseName(source.file));
        const bool sound = kSoundExtensions.count(extension) > 0, picture = kPictureExtensions.count(extension) > 0;
        if (!sound && !picture)
        {
            others.push_back(source.file);
            refused[placeOf(file)] = source.file;
            continue;
        }
        if (source.fixed)
        {
            const size_t slash = source.file.find('/');
            const std::string folder = source.file.substr(0, slash), stem = Stem(source.file.substr(slash + 1));
            const std::string asset = folder + "/" + Lower(stem);
            const bool known = folder == "wav" ? sound && Lower(stem) == "winner"
                                               : picture && std::find_if(std::begin(kFixedPictures), std::end(kFixedPictures),
                                                                         [&](const char* n) { return Lower(stem) == n; }) !=
                                                                std::end(kFixedPictures);
            if (!known)
                LeaveOut(source.file, folder == "wav" ? "is not wav/winner, the only fixed sound"
                                                      : "is not the picture of a fixed asset (background, field_unpressed, ...)");
            else if (!fixed.emplace(asset, source).second)
                LeaveOut(source.file, "stands for " + asset + " as well as " + fixed[asset].file + ", which is used");
            continue;
        }
        if (picture)
        {
            pictures.push_back(source);
            continue;
        }
        const auto same = byPlace.find(placeOf(file));
        if (same != byPlace.end())
        {
            LeaveOut(source.file, "names the element " + same->second + " as well as " + elements[same->second].sound.file +
                                      ", which is used");
            continue;
        }
        // Names the family told apart ("Müller", "Mueller"), and one name in two folders,
        // stay apart.
        const std::string base = BaseName(file);
        std::string name = NameOf(base, numbered);
        for (int n = 2; elements.count(name); ++n)
            name = NameOf(base, numbered) + "-" + std::to_string(n);
        byPlace[placeOf(file)] = name;
        byStem.emplace(stemOf(file), name);
        Element& element = elements[name];
        element.name = name;
        element.title = Stem(base);
        element.sound = source;
    }
    // What the family chose in a window: a recording left out, a card's own picture. A
    // photo chosen for one card is on no other; one of a card given another picture is free.
    std::map<std::string, const Source*> chosenPhotos;
    for (auto it = elements.begin(); it != elements.end();)
    {
        const auto chosen = m_options.chosen.find(it->second.sound.file);
        if (chosen != m_options.chosen.end() && chosen->second.leftOut)
        {
            LeaveOut(it->second.sound.file, kLeftOutAsChosen);
            it = elements.erase(it);
            continue;
        }
        if (chosen != m_options.chosen.end())
        {
            it->second.chosenPicture = chosen->second.picture;
            // A photo gone from the folder since it was chosen: the card's picture is found again.
            const bool there = std::any_of(pictures.begin(), pictures.end(),
                                           [&](const Source& p) { return p.file == chosen->second.photo; });
            if (chosen->second.picture == CardChoice::Picture::Photo && !there)
                it->second.chosenPicture = CardChoice::Picture::Found;
            else if (chosen->second.picture == CardChoice::Picture::Photo)
                chosenPhotos.emplace(chosen->second.photo, nullptr);
        }
        ++it;
    }
    std::vector<Source> loose;  // pictures of no sound's name
    for (const Source& source : pictures)
    {
        m_result.pictures.push_back(source.file);
        const auto photo = chosenPhotos.find(source.file);
        if (photo != chosenPhotos.end())
        {
            photo->second = &source;
            continue;
        }
        const std::string file = Composed(source.file);
        // A sound of its name in its own folder first, else in any.
        const auto here = byPlace.find(placeOf(file));
        const auto same = here != byPlace.end() ? here : byStem.find(stemOf(file));
        const std::string name = same != byStem.end() ? same->second : NameOf(BaseName(file), numbered);
        const auto found = elements.find(name);
        const auto partner = refused.find(placeOf(file));
        if (found == elements.end() && partner != refused.end())
            LeaveOut(source.file, "is the picture of " + partner->second + ", which was left out");
        else if (found == elements.end() || found->second.chosenPicture != CardChoice::Picture::Found)
            loose.push_back(source);
        else if (!found->second.picture.file.empty() && here == byPlace.end())
            loose.push_back(source);  // of the name of a sound elsewhere that has its own
        else if (!found->second.picture.file.empty())
            LeaveOut(source.file, "names the element " + name + " as well as " + found->second.picture.file + ", which is used");
        else
            found->second.picture = source;
    }
    for (auto& [name, element] : elements)
        if (element.chosenPicture == CardChoice::Picture::Photo)
        {
            const auto photo = chosenPhotos.find(m_options.chosen[element.sound.file].photo);
            if (photo != chosenPhotos.end() && photo->second)
            {
                element.picture = *photo->second;
                element.pictureNote = "picture chosen";
            }
            else
                element.chosenPicture = CardChoice::Picture::Found;
        }
    // What is neither sound nor picture (a phone's PDFs, documents), in one line.
    if (others.size() == 1)
    {
        const std::string extension = Extension(BaseName(others[0]));
        LeaveOut(others[0], extension.empty() ? "has no extension to tell a sound from a picture"
                                              : "is not a sound or picture this tool can read (by its extension, ." +
                                                    extension + ")");
    }
    else if (!others.empty())
        LeaveOut(std::to_string(others.size()) + " files",
                 "not sounds or pictures this tool can read (by their extensions): " + Names(others));
    PairByTime(elements, loose);
}

void PackageMaker::PairByTime(std::map<std::string, Element>& elements, const std::vector<Source>& photos)
{
    if (photos.empty())
        return;
    std::vector<Element*> recordings;
    std::vector<TakenTime> recorded, taken;
    for (auto& [name, element] : elements)
        if (element.picture.file.empty() && element.chosenPicture == CardChoice::Picture::Found)
        {
            recordings.push_back(&element);
            const Descriptor sound{m_folder.OpenFile(element.sound.inside)};
            recorded.push_back(TakenTime::OfRecording(sound.fd, element.sound.file));
        }
    for (const Source& photo : photos)
    {
        const Descriptor file{recordings.empty() ? -1 : m_folder.OpenFile(photo.inside)};
        taken.push_back(recordings.empty() ? TakenTime() : TakenTime::OfPicture(file.fd, photo.file));
    }
    const std::vector<size_t> chosen = TimePairing::Pair(recorded, taken);
    std::vector<bool> used(photos.size(), false);
    for (size_t r = 0; r < recordings.size(); ++r)
        if (chosen[r] != TimePairing::kNone)
        {
            recordings[r]->picture = photos[chosen[r]];
            recordings[r]->pictureNote = TimePairing::Why(taken[chosen[r]].seconds, recorded[r].seconds);
            used[chosen[r]] = true;
        }
    // The photos on no card, in one line, however many a phone holds.
    std::vector<std::string> unused;
    for (size_t p = 0; p < photos.size(); ++p)
        if (!used[p])
            unused.push_back(photos[p].file);
    const std::string why = "without a sound of the same name or taken within " +
                            std::to_string(TimePairing::kWindowSeconds / 60) + " minutes of one";
    if (unused.size() == 1)
        LeaveOut(unused[0], "is a picture " + why);
    else if (!unused.empty())
        LeaveOut(std::to_string(unused.size()) + " pictures", why + ": " + Names(unused));
}

wxString PackageMaker::Lettering(const Element& element)
{
    // The family's own words where the card's font has their letters (Latin, Greek,
    // Cyrillic), else the element's name.
    for (const char32_t c : CodePoints(element.title))
        if (c < 0x20 || c >= 0x500)
            return wxString::FromUTF8(element.name);
    return wxString::FromUTF8(element.title);
}

void PackageMaker::ReadParts(std::map<std::string, Element>& elements)
{
    if (m_partsPath.empty())
        return;
    std::string text;
    const int fd = m_folder.OpenFile(m_partsPath);
    char block[4096];
    ssize_t got = 0;
    while (fd >= 0 && text.size() <= kMaxPartsBytes && (got = read(fd, block, sizeof block)) > 0)
        text.append(block, size_t(got));
    if (fd >= 0)
        close(fd);
    if (fd < 0 || got < 0 || text.size() > kMaxPartsBytes)
    {
        LeaveOut(kPartsFile, fd < 0 || got < 0 ? std::string("cannot be read: ") + strerror(errno)
                                              : "is larger than 64 KB: not read");
        return;
    }
    std::map<std::string, Element*> byName, byTitle;
    for (auto& [name, element] : elements)
    {
        byTitle[element.title] = &element;
        byName[element.title] = &element;
        byName[name] = &element;
    }
    std::map<const Element*, size_t> given;  // the line that gives each element its part
    size_t number = 0;
    for (size_t at = 0; at <= text.size();)
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Composed(text.substr(at, end - at));
        at = end + 1;
        ++number;
        const auto trim = [](std::string t) {
            const size_t first = t.find_first_not_of(" \t\r\xef\xbb\xbf");
            const size_t last = t.find_last_not_of(" \t\r");
            return first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
        };
        line = trim(line);
        if (line.empty())
            continue;
        const std::string where = std::string(kPartsFile) + " line " + std::to_string(number);
        const size_t equals = line.rfind('=');
        const std::string name = equals == std::string::npos ? line : trim(line.substr(0, equals));
        // "#" starts a comment, but for a sound's own name: "#1 hit = 5" for "#1 hit.wav".
        if (line[0] == '#' && !byTitle.count(name))
            continue;
        const double seconds = equals == std::string::npos ? -1 : Seconds(trim(line.substr(equals + 1)));
        if (seconds < 0)
        {
            LeaveOut(where, "\"" + PrintableLine(line) +
                                "\" is not a name, \"=\" and where its part starts (\"Oma singt = 7.5\" or \"= 1:07.5\"): not used");
            continue;
        }
        auto found = byName.find(name);
        if (found == byName.end())
            found = byName.find(ElementName(name + ".x"));
        if (found == byName.end())
        {
            LeaveOut(where, "names " + PrintableLine(name) + ", which is no sound here: not used");
            continue;
        }
        const auto earlier = given.find(found->second);
        if (earlier != given.end())
            LeaveOut(std::string(kPartsFile) + " line " + std::to_string(earlier->second),
                     "names " + PrintableLine(found->second->title) + ", as line " + std::to_string(number) +
                         " does too: the last line wins, this one is not used");
        given[found->second] = number;
        found->second->startAt = seconds;
    }
}

std::string PackageMaker::NameOf(const std::string& file, std::map<std::string, std::string>& numbered)
{
    const std::string name = ElementName(file);
    if (!name.empty())
        return name;
    const auto found = numbered.find(Stem(file));
    if (found != numbered.end())
        return found->second;
    return numbered[Stem(file)] = "sound-" + std::to_string(numbered.size() + 1);
}

int PackageMaker::SheetThumbnail(int cards, const wxSize& card)
{
    // The contact sheet stays within some 12 megapixels, however many and large the
    // cards: they are shown smaller on the sheet of a large package.
    int side = std::max(card.x, card.y);
    while (side > 16 && ContactSheetPixels(cards, side) > kMaxSheetPixels)
        side = side * 7 / 8;
    return side;
}

bool PackageMaker::FitBoard(size_t pairs, int& columns, int& rows, bool cellsMade)
{
    columns = m_options.columns, rows = m_options.rows;
    if (columns <= 0 || rows <= 0)
    {
        int chosenColumns = 0, chosenRows = 0;
        if (columns > 0)
            chosenColumns = columns, chosenRows = std::max(1, int(2 * pairs) / columns);
        else if (rows > 0)
            chosenRows = rows, chosenColumns = std::max(1, int(2 * pairs) / rows);
        else
        {
            const wxSize smallest = cellsMade ? m_options.cell
                                              : wxSize(std::min(m_options.cell.x, int(BoardChoice::kSmallestCell)),
                                                       std::min(m_options.cell.y, int(BoardChoice::kSmallestCell)));
            const BoardChoice board = BoardChoice::Choose(int(pairs), m_options.cell, smallest);
            chosenColumns = board.columns, chosenRows = board.rows;
            m_options.cell = board.cell;
        }
        columns = chosenColumns, rows = chosenRows;
    }
    // As the game lays the board out: a board it would cut or shrink is refused.
    int limitedColumns = columns, limitedRows = rows, width = m_options.cell.x, height = m_options.cell.y;
    wxString why = LimitCards(limitedColumns, limitedRows);
    if (why.empty())
        why = LimitCells(limitedColumns, limitedRows, width, height);
    if (why.empty())
        return true;
    char text[160];
    snprintf(text, sizeof text, "no package made: a board of %d x %d cards of %d x %d pixels for %zu pairs is more than "
             "the game shows (", columns, rows, m_options.cell.x, m_options.cell.y, pairs);
    m_result.failure = text + PrintableLine(why.ToStdString()) + "). Choose other --columns, --rows or a smaller --cell.";
    return false;
}

void PackageMaker::FixedPicture(const Source& source, const wxSize& size, bool fill, wxImage& picture)
{
    const Descriptor file{m_folder.OpenFile(source.inside)};
    DecodedPicture decoded = DecodePicture(file.fd, source.file, size);
    if (!decoded.error.empty())
    {
        LeaveOut(source.file, decoded.error + "; the default one is used");
        return;
    }
    // Filling its place, or in its own shape within the place of the one it stands for.
    const double scale = std::min(double(size.x) / decoded.image.GetWidth(), double(size.y) / decoded.image.GetHeight());
    const wxSize shape = fill ? size
                              : wxSize(std::max(1, int(std::lround(decoded.image.GetWidth() * scale))),
                                       std::max(1, int(std::lround(decoded.image.GetHeight() * scale))));
    picture = ReducedColours(FilledPicture(decoded.image, shape, m_ground));
}

void PackageMaker::MakeElement(Element& element, const wxSize& card, const std::string& fields, int thumbnail,
                               std::atomic<int>& writeError) const
{
    const Descriptor sound{m_folder.OpenFile(element.sound.inside)};
    element.made = MakeSound(sound.fd, element.sound.file, element.length > 0 ? element.length : m_options.length,
                             kPackageLoudness, kPackageTruePeak, element.startAt);
    element.seconds = element.made.Seconds();
    if (!element.made.error.empty() || fields.empty())
        return;  // the winner is written with the rest
    wxImage picture;
    if (!element.picture.file.empty())
    {
        const Descriptor file{m_folder.OpenFile(element.picture.inside)};
        DecodedPicture decoded = DecodePicture(file.fd, element.picture.file, card);
        element.pictureError = decoded.error;
        if (decoded.error.empty())
            picture = ReducedColours(CardPicture(decoded.image, card, m_ground));
    }
    else if (element.chosenPicture != CardChoice::Picture::Letters)
    {
        // A video, or a recording with its cover, brings its own picture.
        DecodedPicture decoded = VideoFrame(sound.fd, element.sound.file, card);
        if (decoded.error.empty())
        {
            picture = ReducedColours(CardPicture(decoded.image, card, m_ground));
            element.pictureNote = "picture from its video";
        }
        else if (decoded.error != kNoPicture)
            element.pictureError = decoded.error;
    }
    const std::string base = fields + "/" + element.name;
    if (!WriteFile(base + ".wav", PackageWriter::EncodeWav(element.made.samples, kMadeSoundRate)))
        writeError = errno;
    std::vector<float>().swap(element.made.samples);
    // A lettered card is drawn afterwards, on the main thread, where text may be drawn.
    if (picture.IsOk())
        WriteCard(element, picture, fields, thumbnail, writeError);
}

void PackageMaker::WriteCard(Element& element, const wxImage& picture, const std::string& fields, int thumbnail,
                             std::atomic<int>& writeError)
{
    std::string gif;
    {
        const std::lock_guard<std::mutex> lock(GifLock());
        gif = PackageWriter::EncodeGif(picture);
    }
    if (!WriteFile(fields + "/" + element.name + ".gif", gif))
        writeError = errno;
    element.thumbnail = Thumbnail(picture, thumbnail);
}

std::string PackageMaker::KeyOf(const Element& element, const wxSize& card) const
{
    // Everything its files are made from, one item a line.
    char figures[96];
    snprintf(figures, sizeof figures, "%.6f\n%.6f\n%d\n%dx%d\n%02x%02x%02x", element.startAt,
             element.length > 0 ? element.length : m_options.length, int(element.chosenPicture), card.x, card.y,
             m_ground.Red(), m_ground.Green(), m_ground.Blue());
    return element.name + "\n" + element.title + "\n" + element.sound.file + "\n" + element.sound.stamp + "\n" +
           element.picture.file + "\n" + element.picture.stamp + "\n" + figures;
}


// What one make holds from one stage to the next.
struct PackageMaker::Making
{
    fs::path target;  ///< the package folder, absolute
    fs::path parent;  ///< the folder it goes in
    std::map<std::string, Element> elements;
    std::map<std::string, Source> fixed;  ///< "png/background", "wav/winner"
    size_t cards = 0;  ///< the elements a board can hold
    int columns = 0, rows = 0;
    wxSize card;       ///< a card's picture, the cell less its margin
    std::unique_ptr<Staging> staging;
    fs::path temporary;  ///< the staging folder
    std::string fields;  ///< its rsrc/res/fields
    int thumbnail = 0;
    wxImage background;
    Element winner;
    std::atomic<int> writeError{0};
    std::vector<Element*> made;  ///< the elements that go in, in order
    std::string title;
    std::map<std::string, wxImage> fixedPictures;
    std::vector<std::string> warnings;
};

MakeResult PackageMaker::Run()
{
    Making making;
    const bool made = CheckTarget(making) && ScanAndPair(making) && ChooseBoard(making) && StartStaging(making) &&
                      TakeUnchangedCards(making) && MakeCards(making) && KeepCards(making) && Write(making) && Check(making) && Swap(making);
    if (made)
        Report(making);
    m_result.status = !made ? 2 : m_leftOut.empty() ? 0 : 1;
    m_result.leftOut = m_leftOut;
    return std::move(m_result);
}

bool PackageMaker::Fail(const std::string& why)
{
    m_result.failure = why;
    return false;
}

bool PackageMaker::Stopped()
{
    return m_listener.Stopped() && !Fail("no package made: stopped before it was whole");
}

bool PackageMaker::CheckTarget(Making& m)
{
    std::error_code failure;
    m.target = fs::absolute(m_target, failure).lexically_normal();
    if (m.target.filename().empty())
        m.target = m.target.parent_path();
    m.parent = m.target.parent_path();
    if (!fs::is_directory(m.parent, failure))
    {
        return Fail(PrintableLine(m.parent.string()) + ": the folder it goes in does not exist");
    }
    if (fs::exists(fs::symlink_status(m.target, failure)) && !fs::is_directory(fs::symlink_status(m.target, failure)))
    {
        return Fail(PrintableLine(m.target.string()) + " is not a folder");
    }
    m_target = m.target.string();
    const size_t titleLength = CodePoints(m_options.title).size();
    if (titleLength > kMaxTitleCharacters)
        return Fail("no package made: the title is " + std::to_string(titleLength) + " characters long; at most " +
                    std::to_string(kMaxTitleCharacters) + " fit the game's title bar");
    // Only what make made there is replaced; anything else stops it before any work.
    const std::string refusal = MadeFiles::Refusal(m_target);
    if (!refusal.empty())
    {
        return Fail("no package made: " + PrintableLine(refusal) + ". Move it away, or make the package in another folder.");
    }
    return true;
}

bool PackageMaker::ScanAndPair(Making& m)
{
    std::vector<Source> sources;
    if (!Scan(sources))
    {
        return Fail(PrintableLine(m_media) + " cannot be read");
    }

    // Pairing: a sound and a picture of one name make an element.
    Pair(sources, m.elements, m.fixed);
    ReadParts(m.elements);
    for (auto& [name, element] : m.elements)
    {
        const auto found = m_options.chosen.find(element.sound.file);
        if (found == m_options.chosen.end())
            continue;
        const CardChoice& chosen = found->second;
        if (chosen.start >= 0)
            element.startAt = chosen.start;
        if (chosen.length > 0)
            element.length = std::clamp(chosen.length, kShortestPart, kLongestPart);
        // A name on one line, as long as a card's letters can hold.
        std::u32string given;
        for (const char32_t c : CodePoints(chosen.name))
            if (given.size() < kMaxCardName)
                given += c < 0x20 || c == 0x7f ? U' ' : c;
        if (!given.empty())
        {
            gchar* text = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(given.data()), glong(given.size()), nullptr,
                                         nullptr, nullptr);
            if (text)
                element.title = text;
            g_free(text);
        }
    }
    return true;
}

bool PackageMaker::ChooseBoard(Making& m)
{
    // The board, before any media is decoded: one the game cannot show is refused now.
    m.cards = std::min(m.elements.size(), size_t(kDeckSize / 2));
    if (m.cards > 0 && !FitBoard(m.cards, m.columns, m.rows))
        return false;
    m.card = wxSize(m_options.cell.x - kCellMargin, m_options.cell.y - kCellMargin);
    return true;
}

bool PackageMaker::StartStaging(Making& m)
{
    // Written beside the target, checked, then moved into place. Each element's files go
    // there as soon as they are made, so that only their figures stay in memory.
    std::string name = m.target.filename().string();
    if (name.size() > 200)
        name.resize(200);  // room for the rest of the staging folder's name
    m.staging = Staging::Make(m.parent.string(), "." + name + ".make-");
    if (!m.staging)
    {
        return Fail("no package made: cannot write beside " + PrintableLine(m.target.string()) + ": " + strerror(errno));
    }
    m.temporary = m.staging->Path();
    m.fields = (m.temporary / "rsrc" / "res" / "fields").string();
    std::error_code failure;
    fs::create_directories(m.fields, failure);
    if (failure)
    {
        return Fail("no package made: cannot write under " + PrintableLine(m.parent.string()) + ": " + failure.message());
    }
    m.thumbnail = SheetThumbnail(int(m.cards), m.card);

    // The board's ground first: what is drawn over it is blended onto its colour.
    m.background = BoardBackground();
    if (m.fixed.count("png/background"))
        FixedPicture(m.fixed["png/background"], wxSize(256, 256), false, m.background);
    m_ground = MeanColour(m.background);
    return true;
}

bool PackageMaker::TakeUnchangedCards(Making& m)
{
    std::map<std::string, const MadeCard*> previous;
    for (const MadeCard& card : m_options.previous)
        if (!card.key.empty())
            previous.emplace(card.key, &card);
    const std::string made = (m.target / "rsrc" / "res" / "fields").string();
    for (auto& [name, element] : m.elements)
    {
        element.key = KeyOf(element, m.card);
        const auto found = previous.find(element.key);
        // A card whose picture could not be used is made again, to say why once more.
        if (found == previous.end() || found->second->pictureFile != element.picture.file ||
            found->second->name.find('/') != std::string::npos || found->second->name.empty() ||
            found->second->name[0] == '.')
            continue;
        const MadeCard& card = *found->second;
        const std::string from = made + "/" + card.name, to = m.fields + "/" + element.name;
        wxImage picture;
        if (TakeFile(from + ".wav", to + ".wav") && TakeFile(from + ".gif", to + ".gif"))
        {
            wxFileInputStream in(wxString((to + ".gif").c_str(), *wxConvFileName));
            const std::lock_guard<std::mutex> lock(GifLock());
            if (in.IsOk())
                picture.LoadFile(in, wxBITMAP_TYPE_GIF);
        }
        if (!picture.IsOk())
        {
            unlink((to + ".wav").c_str());
            unlink((to + ".gif").c_str());
            continue;
        }
        element.made = card.sound;
        element.seconds = card.seconds;
        element.pictureNote = card.pictureNote;
        element.thumbnail = Thumbnail(picture, m.thumbnail);
        element.reused = true;
    }
    return true;
}

bool PackageMaker::MakeCards(Making& m)
{
    // The sounds and pictures, on every core: each file on its own.
    std::vector<Element*> work;
    for (auto& [name, element] : m.elements)
        work.push_back(&element);
    Element& winner = m.winner;
    const auto winnerSource = m.fixed.find("wav/winner");
    if (winnerSource != m.fixed.end())
    {
        winner.name = "wav/winner";
        winner.sound = winnerSource->second;
        work.push_back(&winner);
    }
    std::atomic<size_t> next{0}, done{0};
    std::mutex progress;
    const auto worker = [&] {
        for (size_t i; !m_listener.Stopped() && (i = next++) < work.size();)
        {
            Element& element = *work[i];
            if (!element.reused)
                MakeElement(element, m.card, element.name == winner.name ? std::string() : m.fields, m.thumbnail,
                            m.writeError);
            const std::lock_guard<std::mutex> lock(progress);
            m_listener.OnProgress(++done, work.size(), element.picture.file.empty() ? element.sound.file
                                                                                     : element.sound.file + ", " + element.picture.file);
            if (element.made.error.empty() && element.thumbnail.IsOk())
                m_listener.OnCard(Card(element));
        }
    };
    std::vector<std::thread> threads;
    const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned t = 1; t < cores; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& thread : threads)
        thread.join();
    if (Stopped())
        return false;
    if (m.writeError != 0)
    {
        return Fail("no package made: cannot write under " + PrintableLine(m.parent.string()) + ": " + strerror(m.writeError));
    }
    return true;
}

bool PackageMaker::KeepCards(Making& m)
{
    for (auto& [name, element] : m.elements)
    {
        if (!element.made.error.empty())
        {
            LeaveOut(element.sound.file, element.made.error +
                                             (element.picture.file.empty() ? "" : "; its picture " + element.picture.file + " with it"));
            continue;
        }
        if (!element.pictureError.empty())
        {
            LeaveOut(element.picture.file.empty() ? element.sound.file + " (its picture)" : element.picture.file,
                     element.pictureError + "; the card is lettered instead");
            element.picture.file.clear();
            element.pictureNote.clear();
        }
        if (element.picture.file.empty() && element.pictureNote.empty())
        {
            m_listener.Draw([&] {
                WriteCard(element, ReducedColours(LetteredCard(Lettering(element), ColourOf(element.name), m.card)),
                          m.fields, m.thumbnail, m.writeError);
            });
            if (Stopped())
                return false;
            element.pictureNote = "picture made";
            m_listener.OnCard(Card(element));
        }
        m.made.push_back(&element);
    }
    if (m.writeError != 0)
    {
        return Fail("no package made: cannot write under " + PrintableLine(m.parent.string()) + ": " + strerror(m.writeError));
    }
    if (m.made.size() > size_t(kDeckSize / 2))
    {
        for (size_t i = kDeckSize / 2; i < m.made.size(); ++i)
        {
            LeaveOut(m.made[i]->sound.file, "one element more than a board of " + std::to_string(kDeckSize) + " cards holds");
            for (const char* extension : {".wav", ".gif"})
                unlink((m.fields + "/" + m.made[i]->name + extension).c_str());
        }
        m.made.resize(kDeckSize / 2);
    }
    if (!m.winner.sound.file.empty() && !m.winner.made.error.empty())
        LeaveOut(m.winner.sound.file, m.winner.made.error + "; the default fanfare plays instead");
    if (m.made.empty())
    {
        const bool chosen = std::any_of(m_leftOut.begin(), m_leftOut.end(),
                                        [](const auto& out) { return out.second == kLeftOutAsChosen; });
        return Fail(chosen ? "no package made: every recording that could be a card is left out; bring one back"
                           : "no package made: " + PrintableLine(m_media) + " holds no sound that could be made into a card");
    }
    if (m.made.size() < m.cards)
        FitBoard(m.made.size(), m.columns, m.rows, true);
    return true;
}

bool PackageMaker::DrawFixedPictures(Making& m)
{
    const double flagScale = std::min(m.card.x, m.card.y) / 64.0;
    // As the default package's for the cell, narrowed where the window would not hold both.
    const double playerScale =
        std::clamp((m.columns * m_options.cell.x + 17 - 100 - 4) / 240.0, 0.25, PlayerScale(m_options.cell.x));
    m.fixedPictures = {
        {"png/background", m.background},
        {"png/field_unpressed", CardBackPicture(m.card)},
        {"png/field_pressed", TurnedCardPicture(m.card)}};
    // The players' panels and flags carry their numbers: text, drawn where the face allows.
    m_listener.Draw([&] {
        for (int player = 1; player <= 2; ++player)
        {
            for (const char* state : {"active", "inactive", "won", "lost"})
                m.fixedPictures[wxString::Format("png/field_player%d_%s", player, state).ToStdString()] =
                    PlayerPicture(player, state, playerScale);
            m.fixedPictures[wxString::Format("png/field_player%d_flag", player).ToStdString()] =
                FlagPicture(player, flagScale);
        }
    });
    if (Stopped())
        return false;
    for (const auto& [asset, source] : m.fixed)
    {
        if (asset == "wav/winner")
            continue;
        wxImage& picture = m.fixedPictures[asset];
        if (asset == "png/background")
            picture = m.background;
        else
            FixedPicture(source, picture.GetSize(), asset == "png/field_unpressed" || asset == "png/field_pressed",
                         picture);
    }
    return true;
}

bool PackageMaker::Write(Making& m)
{
    m.title = m_options.title.empty() ? m.target.filename().string() : m_options.title;
    for (char& c : m.title)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    PackageWriter package;
    package.Add("definitions.txt", std::string(MadeFiles::kMark) + "\n1000=" + std::to_string(m.columns) + "\n1001=" +
                                       std::to_string(m.rows) + "\n1002=" + std::to_string(m_options.cell.x) + "\n1003=" +
                                       std::to_string(m_options.cell.y) + "\n1005=" + m.title + "\n");
    if (!DrawFixedPictures(m))
        return false;
    for (const auto& [asset, picture] : m.fixedPictures)
        package.Add(asset + ".gif", PackageWriter::EncodeGif(picture));
    Element& winner = m.winner;
    if (winner.sound.file.empty() || !winner.made.error.empty())
    {
        winner = Element();
        winner.made.samples = DefaultFanfare();
        SetLoudness(winner.made, kPackageLoudness, kPackageTruePeak);
    }
    package.Add("wav/winner.wav", PackageWriter::EncodeWav(winner.made.samples, kMadeSoundRate));
    std::vector<SheetCard> sheet;
    for (const Element* element : m.made)
    {
        for (const char* extension : {".gif", ".wav"})
        {
            const std::string file = "fields/" + element->name + extension;
            package.AddFile(file, wxString((m.fields + "/" + element->name + extension).c_str(), *wxConvFileName));
        }
        sheet.push_back({element->thumbnail, Lettering(*element),
                         wxString::Format("%.2f s, %.1f LUFS", element->seconds, element->made.loudnessAfter)});
    }

    wxString error;
    const wxString root = wxString(m.temporary.c_str(), *wxConvFileName);
    if (!package.WriteTree(root) || !package.WriteArchive(root, false, &error))
        return Fail("no package made: cannot write under " + PrintableLine(m.parent.string()) + ": " +
                    (error.empty() ? std::string(strerror(errno)) : error.ToStdString()));
    // What it wrote, so that a make over it again replaces only that.
    if (!MadeFiles::WriteList((m.temporary / "rsrc").string()))
        return Fail("no package made: cannot write under " + PrintableLine(m.parent.string()) + ": " + strerror(errno));
    return WriteSheet(m, sheet);
}

bool PackageMaker::WriteSheet(Making& m, const std::vector<SheetCard>& sheet)
{
    wxImage preview;
    m_listener.Draw([&] { preview = ContactSheet(wxString::FromUTF8(m.title), m.fixedPictures["png/background"], sheet); });
    if (Stopped())
        return false;
    wxMemoryOutputStream png;
    const std::string marked = preview.SaveFile(png, wxBITMAP_TYPE_PNG) ? MadeFiles::MarkSheet(Bytes(png)) : std::string();
    if (marked.empty() || !WriteFile((m.temporary / MadeFiles::kSheet).string(), marked))
        return Fail("no package made: cannot write the contact sheet under " + PrintableLine(m.parent.string()) + ": " +
                    strerror(errno));
    return true;
}

bool PackageMaker::Check(Making& m)
{
    PackageCheck check(wxString(m.temporary.c_str(), *wxConvFileName));
    check.Run();
    if (check.Count(PackageCheck::Error) > 0)
    {
        for (const PackageCheck::Finding& finding : check.GetFindings())
            if (finding.level == PackageCheck::Error)
                m_result.errors.push_back(std::string(finding.asset.utf8_str()) + ": " + finding.message.utf8_str().data());
        return Fail("no package made: the package made has errors");
    }
    for (const PackageCheck::Finding& finding : check.GetFindings())
        if (finding.level == PackageCheck::Warning)
            m.warnings.push_back(std::string(finding.asset.utf8_str()) + ": " + finding.message.utf8_str().data());
    return true;
}

bool PackageMaker::Swap(Making& m)
{
    if (Stopped())
        return false;
    const auto fail = [&](const std::string& why) { return Fail("no package made: " + why); };
    // Looked at again: what was made there may have been replaced since the start.
    const std::string late = MadeFiles::Refusal(m_target);
    if (!late.empty())
        return fail(PrintableLine(late) + ". Move it away, or make the package in another folder.");
    if (renameat2(AT_FDCWD, m.temporary.c_str(), AT_FDCWD, m.target.c_str(), RENAME_NOREPLACE) != 0)
    {
        // The old package and the new one change places at once; the old one then goes
        // with the staging folder.
        if (errno != EEXIST && errno != ENOTEMPTY)
            return fail(std::string("cannot move it into place: ") + strerror(errno));
        if (rename((m.temporary / MadeFiles::kSheet).c_str(), (m.target / MadeFiles::kSheet).c_str()) != 0)
            return fail(std::string("cannot move the contact sheet into place: ") + strerror(errno));
        const fs::path rsrc = m.target / "rsrc", made = m.temporary / "rsrc";
        std::error_code failure;
        const bool old = fs::exists(fs::symlink_status(rsrc, failure));
        if (old ? renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, rsrc.c_str(), RENAME_EXCHANGE) != 0
                : rename(made.c_str(), rsrc.c_str()) != 0)
            return fail(std::string("cannot move it into place: ") + strerror(errno));
    }
    else
        m.staging->Release();
    m.staging.reset();
    return true;
}

void PackageMaker::Report(Making& m)
{
    for (const Element* element : m.made)
        m_result.cards.push_back(Card(*element));
    m_result.columns = m.columns;
    m_result.rows = m.rows;
    m_result.cell = m_options.cell;
    m_result.target = m_target;
    m_result.sheet = (m.target / MadeFiles::kSheet).string();
    m_result.warnings = std::move(m.warnings);
    // Last, so that nobody takes a package for whole when some sounds did not go in.
    const size_t cards = m.made.size();
    std::vector<std::string> missing;
    for (const auto& [file, why] : m_leftOut)
        if (file.compare(0, 4, "wav/") != 0 && kSoundExtensions.count(Extension(BaseName(file))))
            missing.push_back(PrintableLine(file) + ": " + why.substr(0, why.find(';')));
    std::string summary = std::to_string(cards + missing.size()) + " sound" +
                          (cards + missing.size() == 1 ? "" : "s") + ": " + std::to_string(cards) + " card" +
                          (cards == 1 ? "" : "s");
    if (!missing.empty())
    {
        summary += ", " + std::to_string(missing.size()) + " left out (";
        for (size_t i = 0; i < std::min<size_t>(3, missing.size()); ++i)
            summary += (i ? "; " : "") + missing[i];
        summary += missing.size() > 3 ? "; and " + std::to_string(missing.size() - 3) + " more)" : ")";
    }
    if (size_t(m.columns) * m.rows < 2 * cards)
        summary += "; " + std::to_string(m.columns * m.rows) + " cards a game: " + std::to_string(m.columns * m.rows / 2) +
                   " of your " + std::to_string(cards) + " sounds each time";
    m_result.summary = summary;
}

std::string PartTaken(const MadeCard& card)
{
    return FigureOrDash(card.sound.from, "%.2f") + "-" + FigureOrDash(card.sound.to, "%.2f") + " of " +
           FigureOrDash(card.sound.sourceSeconds, "%.2f s");
}

std::string WhatWasDone(const MadeCard& card, double length)
{
    const MadeSound& sound = card.sound;
    std::vector<std::string> notes;
    if (sound.chosenByHand)
        notes.push_back("part chosen in parts.txt");
    else if (sound.chosenLoudest)
        notes.push_back("its loudest part");
    else if (sound.from >= 0.005)
        notes.push_back("trimmed " + FigureOrDash(sound.from, "%.2f") + " s before");
    if (!sound.cut && sound.sourceSeconds - sound.to >= 0.005)
        notes.push_back("trimmed " + FigureOrDash(sound.sourceSeconds - sound.to, "%.2f") + " s after");
    if (sound.cut)
        notes.push_back("cut to " + FigureOrDash(length, "%g") + " s with a fade");
    if (sound.limited)
        notes.push_back("peaks limited");
    if (sound.damagedSamples > 0)
        notes.push_back(std::to_string(sound.damagedSamples) + " damaged samples silenced");
    if (!card.pictureNote.empty())
        notes.push_back(card.pictureNote);
    std::string joined;
    for (const std::string& note : notes)
        joined += (joined.empty() ? "" : "; ") + note;
    return joined.empty() ? "-" : joined;
}

std::string PackageMaker::PackageName(const std::string& title)
{
    std::string name = ElementName(title + ".x");
    while (!name.empty() && !isalnum(static_cast<unsigned char>(name[0])))
        name.erase(0, 1);
    // A long title keeps its beginning: two long titles are then still two names.
    if (name.size() > 64)
        name.resize(64);
    while (!name.empty() && (name.back() == '_' || name.back() == '-'))
        name.pop_back();
    return PackageInstall::IsValidName(name) ? name : "my-game";
}

void PackageMaker::AddImageHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF))
        wxImage::AddHandler(new wxGIFHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
}
