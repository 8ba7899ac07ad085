// One tile's grey pixels as a PNG file in memory, so that each thread encodes its own tiles and
// the file is written whole with one call.
#pragma once

#include <cstdint>
#include <vector>

// The rows (width bytes each, height of them) as an 8-bit greyscale PNG into png, replacing what
// it held: no row filter and zlib's default level, which keep flat grey tiles small and quick.
// False when libpng fails.
bool encodeGreyPng(const std::uint8_t* const* rows, std::uint32_t width, std::uint32_t height,
                   std::vector<std::uint8_t>& png);
