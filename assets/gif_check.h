#ifndef ASSETS_GIF_CHECK_H
#define ASSETS_GIF_CHECK_H

#include <string>

/// Whether GIF bytes are structurally whole: every block complete, every frame inside
/// the logical screen, the screen at most 16 megapixels. The toolkit's decoder loses
/// a frame's whole pixel buffer on such faults, so they must not reach it.
bool GifLooksWhole(const std::string& bytes);

#endif
