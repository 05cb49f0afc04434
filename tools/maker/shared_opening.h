#ifndef TOOLS_MAKER_SHARED_OPENING_H
#define TOOLS_MAKER_SHARED_OPENING_H

#include "authoring/package_maker.h"

#include <memory>
#include <string>
#include <vector>

class Staging;

/// A shared game (FILE.tavrino) opened in the maker: read with the bounds install reads it
/// with, unpacked into a staging folder of the maker's own that goes with this object, and
/// its cards as the game deals them. On the window's thread.
class SharedOpening
{
public:
    /// Whether `path` names a shared game by its name, as a file dropped on the window does.
    static bool IsSharedName(const std::string& path);

    /// The game in `file`, unpacked under `parent`; nullptr, with the reason in a sentence,
    /// when it is not one, breaks a bound or cannot be unpacked (nothing is left then).
    static std::unique_ptr<SharedOpening> Open(const std::string& file, const std::string& parent, std::string& error);
    ~SharedOpening();

    /// The package folder: rsrc/res.zip and preview.png.
    const std::string& Folder() const;
    /// Its window title; empty when it has none.
    const std::string& Title() const { return m_title; }
    /// Its cards by element: name and title, and the picture shown once its pair is taken;
    /// handed over once, as the window's buttons then hold the pictures.
    std::vector<MadeCard> TakeCards() { return std::move(m_cards); }
    /// The WAV bytes of the card `index`; empty when it cannot be read.
    std::vector<unsigned char> Sound(size_t index) const;

private:
    explicit SharedOpening(std::unique_ptr<Staging> staging);

    std::unique_ptr<Staging> m_staging;
    std::string m_title;
    std::vector<MadeCard> m_cards;
    std::vector<std::string> m_names;  ///< the cards' elements, by index
};

#endif
