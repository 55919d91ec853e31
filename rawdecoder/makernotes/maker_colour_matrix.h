#pragma once

#include <array>

#include "rawdecoder/record/image_info.h"

// A camera's 3 x 3 colour matrix from its maker note, row after row.
using ColourMatrix = std::array<float, 9>;

// Keeps the matrix for the input profile built once the file is open; a later tag of the same
// kind replaces it.
inline void keep_maker_colour_matrix(_QVImageInfo* info, MakerMatrixProfile profile,
                                     const ColourMatrix& m, bool adobe_rgb) {
  MakerColourMatrix& slot = info->colour.maker_colour_matrices[static_cast<size_t>(profile)];
  slot.present = true;
  slot.adobe_rgb = adobe_rgb;
  std::copy(m.begin(), m.end(), slot.m);
}
