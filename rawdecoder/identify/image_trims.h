#pragma once

#include <array>
#include <cstdint>

#include "rawdecoder/record/image_info.h"

// Trims as the maker tables list them: left, right, top, bottom.
using Trims = std::array<int32_t, 4>;

// The least trim the maker rules leave at an edge: the record's default one.
inline constexpr int32_t kMinimumTrim = kDefaultTrim;

inline void set_trims(_QVImageInfo* info, int32_t left, int32_t right, int32_t top,
                      int32_t bottom) {
  info->geometry.left_trim = left;
  info->geometry.right_trim = right;
  info->geometry.top_trim = top;
  info->geometry.bottom_trim = bottom;
}

inline void set_trims(_QVImageInfo* info, const Trims& trims) {
  set_trims(info, trims[0], trims[1], trims[2], trims[3]);
}
