/*
 * Turns a shared game file into what the window can show and play. Opening checks the file,
 * unpacks it into a staging folder and reads the title and card pictures from there; sounds are
 * loaded later, one at a time, from the same folder. The object owns that staging folder, so it
 * must outlive any use of the folder's path.
 */
#include "tools/maker/shared_opening.h"

#include "assets/asset_store.h"
#include "assets/sound.h"
#include "game/deal.h"
#include "package/package_install.h"
#include "package/shared_game.h"
#include "package/staging.h"

#include <wx/image.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace
{
wxString FileName(const std::string& path)
{
    return wxString(path.c_str(), *wxConvFileName);
}
}

bool SharedOpening::IsSharedName(const std::string& path)
{
    const std::string ext = std::filesystem::path(path).extension().string();
    // The length counts the dot: ".tavrino" is 8 characters. Case is ignored, so "Game.TAVRINO"
    // passes.
    return ext.size() == 8 && strcasecmp(ext.c_str(), ".tavrino") == 0;
}

SharedOpening::SharedOpening(std::unique_ptr<Staging> staging) : m_staging(std::move(staging)) {}

SharedOpening::~SharedOpening() = default;

const std::string& SharedOpening::Folder() const
{
    return m_staging->Path();
}

std::unique_ptr<SharedOpening> SharedOpening::Open(const std::string& file, const std::string& parent,
                                                   std::string& error)
{
    // The directory is checked before anything is written.
    const std::unique_ptr<SharedGame> shared = SharedGame::Open(file, error);
    bool cannotWrite = false;
    // A refused file leaves `shared` null, so nothing is unpacked and `error` keeps the reason
    // Open gave.
    std::unique_ptr<Staging> staging = shared ? shared->UnpackUnder(parent, error, cannotWrite) : nullptr;
    if (!staging)
        return nullptr;
    std::unique_ptr<SharedOpening> opened(new SharedOpening(std::move(staging)));
    opened->m_title = PackageTitle(opened->Folder());

    // The elements as the deal collects them, each with its picture; the asset store keeps
    // every entry within the game's own bounds.
    AssetStore store(FileName(opened->Folder()), wxString(), 0);
    wxArrayString files, elements;
    store.ListFiles(files, "fields", "*.*");
    CollectElements(files, elements);
    for (const wxString& element : elements)
    {
        // Names and cards grow together up to half a deck, so one index serves both.
        if (opened->m_names.size() >= size_t(kDeckSize / 2))
            break;
        MadeCard card;
        card.name = std::string(element.AfterLast('/').utf8_str());
        card.title = card.name;
        card.picture = PictureBytes::Of(store.LoadImage(element + ".gif", wxBITMAP_TYPE_GIF));
        opened->m_names.push_back(card.name);
        opened->m_cards.push_back(std::move(card));
    }
    return opened;
}

std::vector<unsigned char> SharedOpening::Sound(size_t index) const
{
    // Checked against the names, which stay when TakeCards moves the cards away.
    if (index >= m_names.size())
        return {};
    const AssetStore store(FileName(Folder()), wxString(), 0);
    const std::unique_ptr<::Sound> sound = store.LoadSound(wxString::FromUTF8("fields/" + m_names[index] + ".wav"));
    return sound ? sound->GetData() : std::vector<unsigned char>();
}
