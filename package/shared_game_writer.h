#ifndef PACKAGE_SHARED_GAME_WRITER_H
#define PACKAGE_SHARED_GAME_WRITER_H

#include <string>

/// Writes a made game as one file to hand on, as SharedGame reads it.
class SharedGameWriter
{
public:
    /// Writes the package in `packageFolder` (its rsrc/res, or else rsrc/res.zip, and its
    /// preview.png) as `file`, which is replaced once the new one is whole. False, with the
    /// reason in `error`.
    static bool Write(const std::string& packageFolder, const std::string& file, std::string& error);
};

#endif
