// Pictures: any bytes under a ".gif" name, in the tree and as an archive entry.
#include "assets/asset_store.h"
#include "fuzz/fuzz_support.h"
#include "package/package_writer.h"

#include <wx/image.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartToolkit();
    WriteScratch("rsrc/res/p.gif", data, size);
    AssetStore store(ScratchRoot(), "", 0);
    wxImage image = store.LoadImage("p.gif", wxBITMAP_TYPE_GIF);
    if (image.IsOk() && image.GetWidth() * image.GetHeight() <= 4096)
        PackageWriter::EncodeGif(image);  // what decodes must encode again
    return 0;
}
