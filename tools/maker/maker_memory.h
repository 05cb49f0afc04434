#ifndef TOOLS_MAKER_MAKER_MEMORY_H
#define TOOLS_MAKER_MAKER_MEMORY_H

#include "authoring/package_maker.h"

#include <map>
#include <string>

/// What the family chose in the window for one media folder, kept in the maker's own
/// folder under the media folder's identity (its real path, device and inode), never in
/// the media folder itself. Written whole on every change; read as untrusted text.
class MakerMemory
{
public:
    /// The memory of `media`, from its file; empty when there is none or it cannot be read.
    static MakerMemory For(const std::string& media);

    /// Writes it in place of the one kept, whole or not at all; false when it could not.
    bool Save() const;
    /// The file it is kept in; empty when the media folder cannot be found.
    const std::string& File() const { return m_file; }

    std::string title;  ///< empty: not chosen
    int board = 0;      ///< the board choice's index; 0 as it fits
    int cell = -1;      ///< the card size choice's index; -1 not chosen
    /// What was chosen for a recording's card (its part, picture, name, whether it is left
    /// out), by its file's name in the media folder.
    std::map<std::string, CardChoice> chosen;
    /// What the maker put in the menu for this folder: its name and its folder's identity as
    /// installed, so that a later window replaces or takes out only that. Empty: nothing.
    std::string added, addedTitle;
    unsigned long long addedDevice = 0, addedInode = 0;

private:
    void Read();

    std::string m_file;
};

#endif
