#ifndef AUTHORING_TIME_PAIRING_H
#define AUTHORING_TIME_PAIRING_H

#include "authoring/taken_time.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Recordings given the photos taken nearest to them: a phone names a photo and the
/// recording made with it alike only for a Live Photo, but takes them minutes apart.
class TimePairing
{
public:
    /// Ten minutes: a voice note and the photo of the same moment (a present opened,
    /// a song sung) are minutes apart, while the next moment of a family's day is
    /// usually further off.
    static constexpr int64_t kWindowSeconds = 10 * 60;
    static constexpr size_t kNone = size_t(-1);

    /// For each recording, the photo it gets, or kNone: the nearest in time within
    /// `window` seconds, each photo on one card. The nearest pairs of all are taken first,
    /// so that a recording never takes a photo that is nearer to another than to it; of
    /// pairs equally near, the earlier recording, then the earlier photo, in the order given.
    /// A recording or photo of no known time is never paired, nor two whose times are
    /// both their files' own: files copied off a phone all get the minute of the copy.
    static std::vector<size_t> Pair(const std::vector<TakenTime>& recordings, const std::vector<TakenTime>& photos,
                                    int64_t window = kWindowSeconds);

    /// Why a photo taken at `photo` was chosen for a recording made at `recording`:
    /// "photo taken 1 min before", "photo taken 20 s after".
    static std::string Why(int64_t photo, int64_t recording);
};

#endif
