#pragma once

#include <cstdint>

#include "demosaic/xtrans_frame.h"

// What every strip of the X-Trans tile interpolation reads (all shared, read only) and where
// it writes.
inline constexpr int kXTransTile = 256;      // tile side in pixels
inline constexpr int kXTransTileStep = 240;  // tiles overlap by 16 pixels
inline constexpr int kXTransNeighbours = 8;
inline constexpr int kXTransGreen = 1;
// Channels of the work image that hold a red or blue site's green bounds.
inline constexpr int kXTransLowerGreenBound = 1;
inline constexpr int kXTransUpperGreenBound = 3;

struct XTransStripJob {
  // Colour (0 red, 1 green, 2 blue) of sensor site (row, col) is colour[row % 6][col % 6].
  int8_t colour[6][6];
  // Per row mod 3 and column mod 3: neighbour offsets within the work image and within a tile.
  int64_t image_offsets[3][3][kXTransNeighbours];
  int32_t tile_offsets[3][3][kXTransNeighbours];
  int64_t solitary_row = 0;  // the phase (0 .. 2) of the pattern's isolated greens
  int64_t solitary_col = 0;
  const uint16_t* quad = nullptr;   // width x height pixels of four channels
  const float* lab_cbrt = nullptr;  // 65536 entries
  XTransCamToXyz cam_to_xyz{};
  XTransStripPlan strips;
  int64_t width = 0;
  int64_t height = 0;
  int64_t top_trim = 0;
  int64_t left_trim = 0;
  int64_t out_width = 0;
  int64_t out_height = 0;
  uint16_t* out = nullptr;  // out_height rows of out_width RGB pixels

  int colour_at(int64_t row, int64_t col) const { return colour[row % 6][col % 6]; }
  // 1 on the rows of the isolated greens, 0 on the rows of the green blocks.
  int solitary_phase(int64_t row) const { return (row - solitary_row) % 3 == 0 ? 1 : 0; }
};

// Interpolates strip `index` of the plan into the output. False when its work buffer could
// not be had; its rows then stay as they were.
bool xtrans_interpolate_strip(const XTransStripJob& job, int64_t index, XTransStripStyle style);
