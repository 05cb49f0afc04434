// The picture loaders of AssetStore; they need the GUI library, the rest of the store does not.
#include "assets/asset_store.h"

#include "assets/gif_decoder.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <memory>
#include <string>

namespace
{
wxImage Decode(wxInputStream* stream, int type)
{
    wxImage image;
    std::string bytes;
    if (!stream || !stream->IsOk() || !AssetStore::ReadAll(*stream, bytes) || bytes.empty())
        return image;
    if (type == wxBITMAP_TYPE_GIF)
        return DecodeGif(bytes);
    // Archive entries cannot seek back, which the decoder needs; decode from memory.
    wxMemoryInputStream memory(bytes.data(), bytes.size());
    wxLogNull quiet;  // a damaged picture is an invalid result, not a dialog
    image.LoadFile(memory, static_cast<wxBitmapType>(type));
    return image;
}
}

wxImage AssetStore::LoadImage(const wxString& name, int type, wxString* origin) const
{
    wxString ignored;
    if (!origin)
        origin = &ignored;
    origin->clear();
    wxString prefix = m_languagePrefix;
    for (;;)
    {
        const wxString path = DirectoryCandidate(prefix, name);
        if (PathExists(path))
        {
            // An existing file hides the archive and every shorter prefix, decodable or not.
            *origin = path;
            std::unique_ptr<wxInputStream> stream(OpenFile(path));
            return Decode(stream.get(), type);
        }
        std::unique_ptr<wxInputStream> entry(OpenArchiveEntry(prefix + name));
        wxImage image = Decode(entry.get(), type);
        if (image.IsOk() || (entry && origin->empty()))
            *origin = Origin(prefix, name, true);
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
