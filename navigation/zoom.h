// The zoom: the reduction factor, one screen pixel showing zoom x zoom source pixels.
#pragma once

#include <cstdint>

constexpr std::uint32_t ZOOM_MIN = 1;
constexpr std::uint32_t ZOOM_MAX = 4;
constexpr std::uint32_t ZOOM_INITIAL = 4;
