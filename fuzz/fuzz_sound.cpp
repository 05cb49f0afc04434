// Sounds: any bytes read as a sound and decoded for playback (dummy audio device).
#include "assets/asset_store.h"
#include "assets/audio_output.h"
#include "assets/sound.h"
#include "fuzz/fuzz_support.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartToolkit();
    WriteScratch("rsrc/res/s.wav", data, size);
    AssetStore store(ScratchRoot(), "", 0);
    std::unique_ptr<Sound> sound = store.LoadSound("s.wav");
    if (!sound || sound->GetData().size() != size)
        abort();
    if (sound->IsOk())
        AudioOutput::Get().Play(sound->GetData());
    return 0;
}
