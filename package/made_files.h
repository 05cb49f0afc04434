#ifndef PACKAGE_MADE_FILES_H
#define PACKAGE_MADE_FILES_H

#include <string>

/// What `tavrino-pack make` may replace in the folder it writes to: the package it made
/// there (rsrc/res, marked by the first line of its definitions, and rsrc/res.zip), each
/// file as rsrc/made.txt lists it by size and SHA-256, and its own contact sheet
/// (preview.png, marked inside the PNG). Everything else is someone else's and stays as
/// it is. A package made before make kept that list is checked against its archive, which
/// make wrote from the same files: a file of the tree is make's when the archive holds it
/// with the same size and CRC-32.
class MadeFiles
{
public:
    /// The first line of the definitions of every package make writes.
    static const char* const kMark;
    /// The contact sheet's name in the package folder.
    static const char* const kSheet;
    /// The list of what make wrote, under rsrc/.
    static const char* const kList;

    /// Empty when make may write into `target` (missing, or holding only what make made
    /// there); otherwise the file that is in the way and why, for the message.
    static std::string Refusal(const std::string& target);

    /// Writes `rsrc`/made.txt, the list of every file under `rsrc`; false, with errno.
    static bool WriteList(const std::string& rsrc);

    /// Whether the file at `path` is a contact sheet that make wrote (never following a link).
    static bool IsOwnSheet(const std::string& path);
    /// PNG bytes with the mark that IsOwnSheet looks for; empty when they are not a PNG.
    static std::string MarkSheet(const std::string& png);
};

#endif
