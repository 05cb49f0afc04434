#ifndef PACKAGE_MASK_COLOUR_H
#define PACKAGE_MASK_COLOUR_H

/// The colour that stands for "transparent" in every picture drawn or made for a package:
/// it becomes the GIF's transparent colour.
inline constexpr unsigned char kMaskColour[3] = {3, 250, 7};

#endif
