// Recordings: any bytes made into a card's sound, as tavrino-pack make does, on cards of
// any length it takes (0.1 to 60 s) and from a start chosen or not.
#include "fuzz/fuzz_support.h"
#include "shaping/make_sounds.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The last two bytes also choose the length and start: a file stays a file with them.
    const double length = size > 0 ? 0.1 * std::pow(600.0, data[size - 1] / 255.0) : 1.0;
    const double startAt = size > 1 && data[size - 2] >= 128 ? (data[size - 2] - 128) * 0.1 : -1;
    WriteScratch("recording", data, size);
    const std::string path = ScratchRoot().ToStdString() + "/recording";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const MadeSound made = MakeSound(fd, path, length, -18, -1, startAt);
    close(fd);
    // A card is made, or the file is named with a reason: never both, never neither.
    if (made.error.empty() == made.samples.empty())
        abort();
    // Never longer than asked for (a part not chosen may finish a sentence), and taken
    // from within the recording.
    const double longest = startAt < 0 ? LongestPart(length) : length;
    if (made.error.empty() && (made.Seconds() > longest + 0.01 || made.from > made.to || made.to > made.sourceSeconds + 1e-9))
        abort();
    for (const float v : made.samples)
        if (!std::isfinite(v) || std::fabs(v) > 1)
            abort();
    return 0;
}
