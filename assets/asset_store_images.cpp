// The picture loaders of AssetStore; they need the GUI library, the rest of the store does not.
#include "assets/asset_store.h"

#include "assets/gif_decoder.h"
#include "assets/regular_file.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <memory>
#include <string>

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

wxBitmap AssetStore::LoadBitmap(const wxString& name, int type) const
{
    const wxImage image = LoadImage(name, type);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}
