#include "assets/resource_manager.h"

#include "assets/audio_output.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <malloc.h>

ResourceManager* theResourceManager = nullptr;

namespace
{
const char* const kDefinitions = "definitions";

wxWindow* MessageParent()
{
    if (wxTheApp && wxTheApp->GetTopWindow())
        return wxTheApp->GetTopWindow();
    if (!wxTopLevelWindows.empty())
        return wxTopLevelWindows.GetFirst()->GetData();
    return nullptr;
}
}

ResourceManager::ResourceManager() : ResourceManager(wxGetCwd())
{
}

ResourceManager::ResourceManager(const wxString& directory)
    : m_soundCache(1000), m_assetStore(std::make_unique<AssetStore>(directory, wxString(), 0))
{
}

int ResourceManager::GetNumber(int key)
{
    return DefinitionTable::ParseInteger(m_assetStore->GetDefinition(kDefinitions, key));
}

wxString ResourceManager::GetText(int key)
{
    wxString text = m_assetStore->GetDefinition(kDefinitions, key);
    text.Replace("\\n", "\n");
    text.Replace("\\t", "\t");
    return text;
}

wxBitmap ResourceManager::LoadBitmap(const wxString& name)
{
    return m_assetStore->LoadBitmap(name, wxBITMAP_TYPE_GIF);
}

wxBitmap ResourceManager::LoadPlayerBitmap(int player, const wxString& state)
{
    return LoadBitmap(wxString::Format("png/field_player%d_%s.gif", player, state));
}

wxBitmap ResourceManager::LoadElementBitmap(const wxString& element)
{
    return LoadBitmap(element + ".gif");
}

const Sound* ResourceManager::FindCachedSound(const wxString& key) const
{
    const auto it = m_soundCache.find(key);
    return it == m_soundCache.end() ? nullptr : it->second.sound.get();
}

ResourceManager::CachedSound* ResourceManager::FindOrReadSound(const wxString& key)
{
    auto it = m_soundCache.find(key);
    if (it == m_soundCache.end())
    {
        std::unique_ptr<Sound> loaded = m_assetStore->LoadSound(key);
        if (!loaded || !loaded->IsOk())
            return nullptr;
        it = m_soundCache.emplace(key, CachedSound{std::move(loaded), {}, false, 0}).first;
        m_soundCacheBytes += it->second.Bytes();
        TrimSoundCache(key, kSoundCacheBytes);
    }
    return &it->second;
}

void ResourceManager::PrepareSound(const wxString& key, CachedSound& cached)
{
    if (cached.prepared)
        return;
    // Room first for what converting it takes, reckoned from its headers, so that the
    // total holds while it does.
    TrimSoundCache(key, kSoundCacheBytes - std::min(kSoundCacheBytes, AudioOutput::PreparingBytes(cached.sound->GetData())));
    // Without a device nothing is converted, so that the sound plays once one is back;
    // with one, samples that do not convert stay empty and play nothing.
    AudioOutput& audio = AudioOutput::Get();
    m_soundCacheBytes -= cached.Bytes();
    cached.prepared = audio.Prepare(cached.sound->GetData(), cached.samples) || audio.IsOpen();
    m_soundCacheBytes += cached.Bytes();
    TrimSoundCache(key, kSoundCacheBytes);
}

void ResourceManager::PlaySound(const wxString& name)
{
    const wxString key = name + ".wav";
    if (CachedSound* cached = FindOrReadSound(key))
    {
        cached->lastPlayed = ++m_plays;
        PrepareSound(key, *cached);
        // The device queues its own copy, so the cache may go while the sound plays.
        AudioOutput::Get().PlaySamples(cached->samples);
        return;
    }
    wxMessageBox(wxString::Format("Sound '%s' nicht gefunden oder defekt.", key), "Fehler",
                 wxOK | wxICON_NONE, MessageParent());
}

void ResourceManager::TrimSoundCache(const wxString& keep, size_t total)
{
    bool dropped = false;
    while (m_soundCacheBytes > total)
    {
        auto oldest = m_soundCache.end();
        for (auto it = m_soundCache.begin(); it != m_soundCache.end(); ++it)
            if (it->first != keep && (oldest == m_soundCache.end() || it->second.lastPlayed < oldest->second.lastPlayed))
                oldest = it;
        if (oldest == m_soundCache.end())
            return;
        m_soundCacheBytes -= oldest->second.Bytes();
        m_soundCache.erase(oldest);
        dropped = true;
    }
    // Sounds this large are megabytes each: their pages go back to the system rather
    // than stay with the heap.
    if (dropped)
        malloc_trim(0);
}

void ResourceManager::ListFiles(wxArrayString& list, const wxString& folder, const wxString& pattern)
{
    m_assetStore->ListFiles(list, folder, pattern);
}
