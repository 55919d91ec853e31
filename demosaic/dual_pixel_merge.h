#pragma once

#include <cstdint>
#include <vector>

#include "rawdecoder/record/image_info.h"

// The two frames of a dual-pixel raw file and their levels. The second frame, read from one
// half of each photodiode, holds about half the light, so it is still unclipped where the
// main frame has clipped.
struct DualPixelFrames {
  const uint16_t* main;
  const uint16_t* second;
  int32_t width;   // samples a row of both frames
  int32_t height;  // rows of both frames
  int32_t white;   // the main frame's clip level
  int32_t black;
  uint32_t filters;  // one of the 2x2 Bayer pattern codes
};

// One CFA plane at half the main frame's scale, `width` x `height`, in which clipped 2x2
// blocks are rebuilt from the second frame up to the clip level's white class (4095, 8191, 16383,
// 32767 or 65535, never exceeded), then softened where a rebuilt site meets an untouched
// one two sites away. Sites the blocks do not reach take half the main sample above black.
// Throws std::bad_alloc when the plane cannot be allocated.
std::vector<uint16_t> merge_dual_pixel_frames(const DualPixelFrames& frames);

// The white class a clip level belongs to.
int32_t dual_pixel_white_class(int32_t white);
