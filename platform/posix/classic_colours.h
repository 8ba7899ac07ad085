// The classic grey look that the scroll bars and the message box share, as 0x00RRGGBB.
#pragma once

#include <cstdint>

constexpr std::uint32_t CLASSIC_FACE = 0xC0C0C0;
constexpr std::uint32_t CLASSIC_LIGHT = 0xFFFFFF;
constexpr std::uint32_t CLASSIC_SHADOW = 0x808080;
constexpr std::uint32_t CLASSIC_DARK = 0x000000;
