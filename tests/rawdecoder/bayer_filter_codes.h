#pragma once

#include <cstdint>

// The filters codes identification gives the four 2 x 2 Bayer layouts, written out here rather
// than taken from the decoder the tests check.
inline constexpr uint32_t kF94 = 0x94949494;
inline constexpr uint32_t kF49 = 0x49494949;
inline constexpr uint32_t kF16 = 0x16161616;
inline constexpr uint32_t kF61 = 0x61616161;
