#ifndef ASSETS_ASSET_LIMITS_H
#define ASSETS_ASSET_LIMITS_H

#include <cstddef>
#include <cstdint>

// Packages come from anywhere; these bounds keep a hostile one from taking the machine.

/// The most bytes read of one asset (some 95 s of CD-quality sound); a larger one
/// counts as an asset that cannot be opened.
const size_t kMaxAssetBytes = size_t(16) << 20;

/// The most entries a package's archive may hold (a game has a few hundred); its
/// directory is read only when its end record counts no more.
const uint16_t kMaxArchiveEntries = 10000;

/// The largest picture a board can show; a larger one counts as damaged.
const long kMaxPictureSide = 4096;
const long kMaxPicturePixels = 4L << 20;

/// Sample rates a device can meaningfully play, and the longest sound the game converts
/// (five minutes of CD-quality stereo are some 50 MB); beyond them a sound is damaged.
const int kMinSoundRate = 1000;
const int kMaxSoundRate = 384000;
const double kMaxSoundSeconds = 300;

/// The most the sound cache holds, read bytes and converted samples together; beyond it
/// the least recently played sounds are dropped and read again when next played. With the
/// program (some 95 MB) and the largest sound on its way in and playing (a five-minute
/// mono sound is 26 MB kept, 53 MB in SDL's queue), the game stays within 300 MB.
const size_t kSoundCacheBytes = size_t(96) << 20;

#endif
