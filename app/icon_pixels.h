// The program's icon as pixels, for the Linux platform (Windows takes icon resource 1 instead).
// The source file is made at build time from resources/icon.txt.
#pragma once

#include <cstdint>

constexpr int ICON_SIZE = 32;
// Opaque 0xAARRGGBB words, top row first.
extern const std::uint32_t ICON_PIXELS[ICON_SIZE * ICON_SIZE];
