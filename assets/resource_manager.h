#ifndef ASSETS_RESOURCE_MANAGER_H
#define ASSETS_RESOURCE_MANAGER_H

#include "assets/asset_store.h"
#include "assets/audio_output.h"
#include "assets/sound.h"

#include <wx/arrstr.h>
#include <wx/bitmap.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

/// The program's one asset service: definitions, pictures, sounds and folder listings
/// from the package under the working directory.
class ResourceManager
{
public:
    ResourceManager();
    /// For tests and tools: a package under another directory.
    explicit ResourceManager(const wxString& directory);

    /// The definition's leading integer; 0 when the key is missing or holds no number.
    int GetNumber(int key);
    /// The definition's text with "\n" and "\t" expanded; empty when the key is missing.
    wxString GetText(int key);

    /// The picture decoded as GIF; the empty bitmap when none is found or decodes.
    wxBitmap LoadBitmap(const wxString& name);
    /// The picture "png/field_player<player>_<state>.gif".
    wxBitmap LoadPlayerBitmap(int player, const wxString& state);
    /// The element's face picture, element + ".gif".
    wxBitmap LoadElementBitmap(const wxString& element);

    /// Plays name + ".wav", read once and then kept while the cache's total allows; a
    /// sound that is missing or empty is reported in a message box on every request.
    void PlaySound(const wxString& name);

    void ListFiles(wxArrayString& list, const wxString& folder, const wxString& pattern);

    /// The store the assets come from.
    const AssetStore& GetAssetStore() const { return *m_assetStore; }

    /// The cached sound of a key (name with ".wav"), or nullptr.
    const Sound* FindCachedSound(const wxString& key) const;

private:
    struct KeyHash
    {
        size_t operator()(const wxString& key) const { return std::hash<std::wstring>()(key.ToStdWstring()); }
    };

    // A cached sound is also kept ready for the device, decoded at its first play with a
    // device, so that later clicks only hand it over.
    struct CachedSound
    {
        std::unique_ptr<Sound> sound;
        PreparedSound samples;
        bool prepared = false;
        uint64_t lastPlayed = 0;

        size_t Bytes() const { return sound->GetData().size() + samples.converted.size(); }
    };

    /// The cached sound of a key, read from the package when it is not cached; nullptr
    /// when it cannot be read.
    CachedSound* FindOrReadSound(const wxString& key);
    /// Converts a cached sound for the device at its first play with one.
    void PrepareSound(const wxString& key, CachedSound& cached);
    /// Drops the least recently played sounds but `keep` until the cache holds at most `total` bytes.
    void TrimSoundCache(const wxString& keep, size_t total);

    std::unordered_map<wxString, CachedSound, KeyHash> m_soundCache;
    size_t m_soundCacheBytes = 0;
    uint64_t m_plays = 0;
    std::unique_ptr<AssetStore> m_assetStore;
};

/// The one ResourceManager, set by the main window while it exists.
extern ResourceManager* theResourceManager;

#endif
