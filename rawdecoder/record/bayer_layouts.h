#pragma once

#include <cstdint>

// Filters codes of the four 2 x 2 Bayer layouts: every byte repeats the layout's colours.
inline constexpr uint32_t kF94 = 0x94949494;
inline constexpr uint32_t kF49 = 0x49494949;
inline constexpr uint32_t kF16 = 0x16161616;
inline constexpr uint32_t kF61 = 0x61616161;

inline constexpr bool is_2x2_bayer(uint32_t filters) {
  return filters == kF94 || filters == kF49 || filters == kF16 || filters == kF61;
}
