/*
 * Matches recordings to photos greedily by time: it lists the allowed pairs within the window,
 * sorts them by distance and hands out each photo at most once, then words the distance for
 * people.
 */
#include "authoring/time_pairing.h"

#include <algorithm>
#include <tuple>

std::vector<size_t> TimePairing::Pair(const std::vector<TakenTime>& recordings, const std::vector<TakenTime>& photos,
                                      int64_t window)
{
    // Every pair within the window, nearest first.
    std::vector<std::tuple<int64_t, size_t, size_t>> near;
    for (size_t r = 0; r < recordings.size(); ++r)
        for (size_t p = 0; recordings[r].Known() && p < photos.size(); ++p)
        {
            if (!photos[p].Known() ||
                (photos[p].source == TakenTime::FileTime && recordings[r].source == TakenTime::FileTime))
                continue;
            const int64_t photo = photos[p].seconds, recording = recordings[r].seconds;
            const int64_t apart = photo > recording ? photo - recording : recording - photo;
            if (apart <= window)
                near.emplace_back(apart, r, p);
        }
    // The tuple order settles ties by recording, then photo. With recordings at 0 and 300 and one
    // photo at 200, the pair 100 apart sorts before the one 200 apart, so the second recording
    // gets the photo and the first keeps kNone.
    std::sort(near.begin(), near.end());
    std::vector<size_t> chosen(recordings.size(), kNone);
    std::vector<bool> used(photos.size(), false);
    for (const auto& [apart, r, p] : near)
        if (chosen[r] == kNone && !used[p])
        {
            chosen[r] = p;
            used[p] = true;
        }
    return chosen;
}

std::string TimePairing::Why(int64_t photo, int64_t recording)
{
    const int64_t apart = photo > recording ? photo - recording : recording - photo;
    if (apart == 0)
        return "photo taken at the same moment";
    const std::string side = photo < recording ? " before" : " after";
    if (apart < 60)
        return "photo taken " + std::to_string(apart) + " s" + side;
    // Adding 30 rounds to the nearest minute: 89 s gives 1 min, 90 s gives 2.
    return "photo taken " + std::to_string((apart + 30) / 60) + " min" + side;
}
