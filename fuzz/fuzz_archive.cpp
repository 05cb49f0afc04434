// The package archive: any bytes as rsrc/res.zip, looked up and listed.
#include "assets/asset_store.h"
#include "assets/sound.h"
#include "fuzz/fuzz_support.h"

#include <wx/stream.h>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartToolkit();
    WriteScratch("rsrc/res.zip", data, size);
    // The store is opened only after the bytes are on disk, so it meets this input's archive.
    AssetStore store(ScratchRoot(), "", 0);
    for (const char* name : {"definitions.txt", "fields/a.wav", "wav/winner.wav", "png/background.gif"})
    {
        // A null stream is an ordinary result for arbitrary bytes, so that name is skipped; any
        // other stream is owned here and freed each turn.
        std::unique_ptr<wxInputStream> stream(store.FindStream(name));
        std::string bytes;
        if (stream)
            AssetStore::ReadAll(*stream, bytes);
    }
    wxArrayString list;
    store.ListFiles(list, "fields", "*.*");
    for (const wxString& name : list)
        store.LoadSound(name);
    store.GetDefinition("definitions", 1000);
    return 0;
}
