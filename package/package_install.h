#ifndef PACKAGE_PACKAGE_INSTALL_H
#define PACKAGE_PACKAGE_INSTALL_H

#include "package/package_check.h"

#include <string>
#include <vector>

/// A family's own packages in the desktop's menu: each copied to
/// `dataHome`/tavrino/NAME with a desktop entry of its own in `dataHome`/applications that
/// starts the game in that folder (the game reads its package from its working directory).
class PackageInstall
{
public:
    struct Installed
    {
        std::string name;
        std::string title;
        std::string folder;
        bool own = false;  ///< installed by the user, not with the game
    };

    /// The game beside this program, installed or in its build tree, the default package's
    /// folder, and the user's $XDG_DATA_HOME (or ~/.local/share).
    static PackageInstall ForThisProgram();
    /// $XDG_DATA_HOME, or ~/.local/share.
    static std::string DataHome();

    /// `dataHome`: $XDG_DATA_HOME, or ~/.local/share. `game`: the program the entries start.
    /// `systemFolder`: the default package's folder installed with the game.
    PackageInstall(const std::string& dataHome, const std::string& game, const std::string& systemFolder);

    /// Names are letters, digits, "_" and "-", starting with a letter or digit: a folder
    /// name and part of a desktop entry's id, never a path.
    static bool IsValidName(const std::string& name);

    /// Copies the package's rsrc/res and rsrc/res.zip and writes its entry; a package of that
    /// name is replaced at once or not at all. Only a package that checks without errors
    /// goes in: otherwise nothing is written and `checkErrors`, when given, gets the errors.
    /// False, with the reason, on failure.
    bool Install(const std::string& packageFolder, const std::string& name, const std::string& title,
                 std::string& error, std::vector<PackageCheck::Finding>* checkErrors = nullptr) const;
    /// Removes the package and its entry; false when neither was there.
    bool Uninstall(const std::string& name, std::string& error) const;
    /// The default package and the user's own, with their window titles.
    std::vector<Installed> List() const;

    std::string PackageFolder(const std::string& name) const;
    const std::string& Game() const { return m_game; }
    std::string EntryPath(const std::string& name) const;

private:
    std::string m_dataHome;
    std::string m_game;
    std::string m_systemFolder;
};

/// The window title the game would give the package in `folder`; empty when it has none.
std::string PackageTitle(const std::string& folder);

#endif
