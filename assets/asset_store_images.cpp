// The picture loaders of AssetStore; they need the GUI library, the rest of the store does not.
#include "assets/asset_store.h"

#include "assets/gif_decoder.h"
#include "assets/regular_file.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
wxString PictureTooLarge()
{
    return wxString::Format("is larger than %ld x %ld pixels or %ld megapixels", kMaxPictureSide, kMaxPictureSide,
                            kMaxPicturePixels >> 20);
}

wxImage Decode(wxInputStream* stream, int type, wxString& fault)
{
    wxImage image;
    std::string bytes;
    if (!stream || !stream->IsOk())
        return image;
    if (!AssetStore::ReadAll(*stream, bytes))
    {
        fault = LargerThan(kMaxAssetBytes);
        return image;
    }
    if (bytes.empty())
        return image;
    if (type == wxBITMAP_TYPE_GIF)
    {
        bool over = false;
        image = DecodeGif(bytes, &over);
        if (over)
            fault = PictureTooLarge();
        return image;
    }
    // Archive entries cannot seek back, which the decoder needs; decode from memory.
    wxMemoryInputStream memory(bytes.data(), bytes.size());
    wxLogNull quiet;  // a damaged picture is an invalid result, not a dialog
    image.LoadFile(memory, static_cast<wxBitmapType>(type));
    if (image.IsOk() && (image.GetWidth() > kMaxPictureSide || image.GetHeight() > kMaxPictureSide ||
                         long(image.GetWidth()) * image.GetHeight() > kMaxPicturePixels))
    {
        fault = PictureTooLarge();
        return wxImage();
    }
    return image;
}
}

wxImage AssetStore::LoadImage(const wxString& name, int type, wxString* origin, wxString* fault) const
{
    wxString ignored, why;
    if (!origin)
        origin = &ignored;
    if (!fault)
        fault = &why;
    origin->clear();
    fault->clear();
    wxString prefix = m_languagePrefix;
    for (;;)
    {
        const wxString path = DirectoryCandidate(prefix, name);
        if (PathExists(path))
        {
            // An existing file hides the archive and every shorter prefix, decodable or not.
            *origin = path;
            fault->clear();
            std::unique_ptr<wxInputStream> stream(OpenFile(path, fault));
            return Decode(stream.get(), type, *fault);
        }
        wxString entryFault;
        std::unique_ptr<wxInputStream> entry(OpenArchiveEntry(prefix + name, &entryFault));
        wxImage image = Decode(entry.get(), type, entryFault);
        if (image.IsOk() || ((entry || !entryFault.empty()) && origin->empty()))
        {
            *origin = Origin(prefix, name, true);
            *fault = entryFault;
        }
        if (image.IsOk())
            return image;
        if (prefix.empty())
            return wxImage();
        ParentPrefix(prefix);
    }
}

namespace
{
// What a path holds, as far as a picture read from it can change: nothing, or a file's
// identity (through links, and of the link itself).
std::vector<int64_t> Identity(const wxString& path)
{
    struct stat own, target;
    if (lstat(path.fn_str(), &own) != 0)
        return {0};
    const bool followed = stat(path.fn_str(), &target) == 0;
    if (!followed)
        target = own;
    return {1,
            int64_t(own.st_ino),
            int64_t(own.st_ctim.tv_sec) * 1000000000 + own.st_ctim.tv_nsec,
            int64_t(target.st_dev),
            int64_t(target.st_ino),
            int64_t(target.st_mode),
            int64_t(target.st_size),
            int64_t(target.st_mtim.tv_sec) * 1000000000 + target.st_mtim.tv_nsec,
            int64_t(target.st_ctim.tv_sec) * 1000000000 + target.st_ctim.tv_nsec};
}

// Decoded pictures cost a board a good deal on every paint when large: kept up to this
// many pixels in all, then the cache starts again.
const long long kCachedPixels = 32LL << 20;
}

struct AssetStore::PictureCache
{
    struct Entry
    {
        std::vector<int64_t> identity;  ///< of every candidate path and the archive, in order
        wxBitmap bitmap;
        long long pixels;
    };
    std::map<std::pair<wxString, int>, Entry> entries;
    long long pixels = 0;
};

wxBitmap AssetStore::LoadBitmap(const wxString& name, int type) const
{
    // The picture depends on the files under every candidate path and on the archive.
    std::vector<int64_t> identity;
    wxString prefix = m_languagePrefix;
    for (;;)
    {
        const std::vector<int64_t> file = Identity(DirectoryCandidate(prefix, name));
        identity.insert(identity.end(), file.begin(), file.end());
        if (prefix.empty())
            break;
        ParentPrefix(prefix);
    }
    const std::vector<int64_t> archive = Identity(GetArchivePath());
    identity.insert(identity.end(), archive.begin(), archive.end());

    if (!m_pictures)
        m_pictures = std::make_shared<PictureCache>();
    PictureCache& cache = *m_pictures;
    const auto key = std::make_pair(name, type);
    const auto found = cache.entries.find(key);
    if (found != cache.entries.end() && found->second.identity == identity)
        return found->second.bitmap;

    const wxImage image = LoadImage(name, type);
    const wxBitmap bitmap = image.IsOk() ? wxBitmap(image) : wxBitmap();
    const long long pixels = image.IsOk() ? (long long)image.GetWidth() * image.GetHeight() : 0;
    if (found != cache.entries.end())
    {
        cache.pixels -= found->second.pixels;
        cache.entries.erase(found);
    }
    if (cache.pixels + pixels > kCachedPixels)
    {
        cache.entries.clear();
        cache.pixels = 0;
    }
    cache.entries[key] = PictureCache::Entry{identity, bitmap, pixels};
    cache.pixels += pixels;
    return bitmap;
}
