// Recordings: any bytes made into a card's sound, as tavrino-pack make does.
#include "fuzz/fuzz_support.h"
#include "shaping/make_sounds.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteScratch("recording", data, size);
    const MadeSound made = MakeSound(ScratchRoot().ToStdString() + "/recording", 1.0, -18, -1);
    // A card is made, or the file is named with a reason: never both, never neither.
    if (made.error.empty() == made.samples.empty())
        abort();
    for (const float v : made.samples)
        if (!std::isfinite(v) || std::fabs(v) > 1)
            abort();
    return 0;
}
