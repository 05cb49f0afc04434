#ifndef ASSETS_ASSET_LIMITS_H
#define ASSETS_ASSET_LIMITS_H

#include <cstddef>

// Packages come from anywhere; these bounds keep a hostile one from taking the machine.

/// The most bytes read of one asset (some 95 s of CD-quality sound); a larger one
/// counts as an asset that cannot be opened.
const size_t kMaxAssetBytes = size_t(16) << 20;

/// The largest picture a board can show; a larger one counts as damaged.
const long kMaxPictureSide = 4096;
const long kMaxPicturePixels = 4L << 20;

#endif
