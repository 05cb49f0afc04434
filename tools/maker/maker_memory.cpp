#include "tools/maker/maker_memory.h"

#include "authoring/package_maker.h"
#include "package/package_install.h"

#include <nettle/sha2.h>

#include <wx/string.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A memory is a few hundred bytes a card; anything much larger is not ours.
const off_t kLargestMemory = 1 << 20;
// Beside the kept packages, under a name no title makes (those start with a letter or digit).
const char kFolder[] = "/tavrino-maker/.chosen";

std::string Hex(const std::string& bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    char text[2 * SHA256_DIGEST_SIZE + 1];
    for (size_t i = 0; i < sizeof digest; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

// A name or title fits on one line of the file.
bool PrintableLine(const std::string& text)
{
    return text.find_first_of("\n\r") == std::string::npos;
}

// Control characters and those that turn text around are nothing a family typed as a title.
bool Shown(const wxString& text)
{
    for (const wxUniChar c : text)
    {
        const wxUint32 u = c.GetValue();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || (u >= 0x200e && u <= 0x200f) || (u >= 0x202a && u <= 0x202e) ||
            (u >= 0x2066 && u <= 0x2069) || u == 0x061c)
            return false;
    }
    return true;
}
}

MakerMemory MakerMemory::For(const std::string& media)
{
    MakerMemory memory;
    char* real = realpath(media.c_str(), nullptr);
    struct stat folder;
    if (real && stat(real, &folder) == 0 && S_ISDIR(folder.st_mode))
    {
        // The same folder however it is reached; another folder at the same path is another.
        std::ostringstream identity;
        identity << real << '\n' << folder.st_dev << '\n' << folder.st_ino;
        memory.m_file = PackageInstall::DataHome() + kFolder + "/" + Hex(identity.str()) + ".txt";
        memory.Read();
    }
    free(real);
    return memory;
}

void MakerMemory::Read()
{
    const int fd = open(m_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat file;
    std::string text;
    if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size <= kLargestMemory)
    {
        text.resize(size_t(file.st_size));
        ssize_t got = 0;
        size_t at = 0;
        while (at < text.size() && (got = read(fd, &text[at], text.size() - at)) > 0)
            at += size_t(got);
        text.resize(at);
    }
    close(fd);
    // Each line "key value"; a line it does not know, or a value out of bounds, is passed over.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "title")
        {
            const wxString title = wxString::FromUTF8(value);
            if (!title.empty() && title.length() <= kMaxTitleCharacters && Shown(title))
                this->title = value;
        }
        else if (key == "board" || key == "cell")
        {
            char* end = nullptr;
            errno = 0;
            const long number = strtol(value.c_str(), &end, 10);
            if (errno == 0 && end != value.c_str() && *end == '\0' && number >= 0 && number < 100)
                (key == "board" ? board : cell) = int(number);
        }
        else if (key == "added")
        {
            // "added NAME DEVICE INODE"; its title on a line of its own.
            std::istringstream fields(value);
            std::string name;
            unsigned long long device = 0, inode = 0;
            if (fields >> name >> device >> inode && PackageInstall::IsValidName(name))
            {
                added = name;
                addedDevice = device;
                addedInode = inode;
            }
        }
        else if (key == "addedtitle")
            addedTitle = value;
        else if (key == "part" || key == "length")
        {
            // "part SECONDS NAME": the name last, as it may hold spaces.
            const size_t gap = value.find(' ');
            if (gap == std::string::npos || gap + 1 == value.size())
                continue;
            char* end = nullptr;
            const std::string number = value.substr(0, gap);
            const double seconds = strtod(number.c_str(), &end);
            if (end == number.c_str() || *end != '\0' || !std::isfinite(seconds))
                continue;
            if (key == "part" && seconds >= 0 && seconds < 1e6)
                chosen[value.substr(gap + 1)].start = seconds;
            else if (key == "length" && seconds >= kShortestPart && seconds <= kLongestPart)
                chosen[value.substr(gap + 1)].length = seconds;
        }
        else if (value.empty())
            continue;
        else if (key == "leftout")
            chosen[value].leftOut = true;
        else if (key == "video" || key == "letters")
            chosen[value].picture = key == "video" ? CardChoice::Picture::Video : CardChoice::Picture::Letters;
        else if (key == "photo" || key == "name")
        {
            // "photo NAME<TAB>PICTURE", "name NAME<TAB>CARD NAME"
            const size_t tab = value.find('\t');
            if (tab == std::string::npos || tab == 0 || tab + 1 == value.size())
                continue;
            CardChoice& card = chosen[value.substr(0, tab)];
            if (key == "photo")
            {
                card.picture = CardChoice::Picture::Photo;
                card.photo = value.substr(tab + 1);
            }
            else if (Shown(wxString::FromUTF8(value.substr(tab + 1))))
                card.name = value.substr(tab + 1);
        }
    }
}

bool MakerMemory::Save() const
{
    if (m_file.empty())
        return false;
    const std::string folder = m_file.substr(0, m_file.rfind('/'));
    std::error_code failure;
    std::filesystem::create_directories(folder.substr(0, folder.rfind('/')), failure);
    mkdir(folder.c_str(), 0700);
    std::ostringstream text;
    if (!title.empty() && PrintableLine(title))
        text << "title " << title << '\n';
    text << "board " << board << '\n';
    if (cell >= 0)
        text << "cell " << cell << '\n';
    if (!added.empty() && PrintableLine(addedTitle))
        text << "added " << added << ' ' << addedDevice << ' ' << addedInode << "\naddedtitle " << addedTitle << '\n';
    char number[32];
    // A name with a tab or a line break in it is not kept: no phone writes one.
    const auto plain = [](const std::string& name) { return PrintableLine(name) && name.find('\t') == std::string::npos; };
    for (const auto& [file, card] : chosen)
    {
        if (!plain(file) || file.empty())
            continue;
        if (card.start >= 0)
        {
            snprintf(number, sizeof number, "%.3f", card.start);
            text << "part " << number << ' ' << file << '\n';
        }
        if (card.length > 0)
        {
            snprintf(number, sizeof number, "%.3f", card.length);
            text << "length " << number << ' ' << file << '\n';
        }
        if (card.leftOut)
            text << "leftout " << file << '\n';
        if (card.picture == CardChoice::Picture::Video || card.picture == CardChoice::Picture::Letters)
            text << (card.picture == CardChoice::Picture::Video ? "video " : "letters ") << file << '\n';
        if (card.picture == CardChoice::Picture::Photo && plain(card.photo) && !card.photo.empty())
            text << "photo " << file << '\t' << card.photo << '\n';
        if (!card.name.empty() && plain(card.name))
            text << "name " << file << '\t' << card.name << '\n';
    }
    // Written beside it and renamed over it: the kept one stays whole until the new one is.
    std::string temporary = m_file + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::string bytes = text.str();
    size_t at = 0;
    ssize_t put = 0;
    while (at < bytes.size() && (put = write(fd, bytes.data() + at, bytes.size() - at)) > 0)
        at += size_t(put);
    const bool written = at == bytes.size() && fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(temporary.c_str(), m_file.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
