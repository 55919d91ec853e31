#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rawdecoder/record/image_info.h"

// The frame every X-Trans method runs in: the samples spread into a four-channel work image,
// the CIELab preparation that steers the interpolation, the hexagonal neighbour tables of the
// 6 x 6 pattern, the green bounds of every red and blue site, and the strips of 256 x 256
// tiles that interpolate into the record's img_pix.

// Camera families that choose the direction-finding colour matrix and the blur widths; the
// first model-name prefix that matches (case-insensitively) decides.
enum class XTransModelGroup { kXH2S, kXH2, kXT3, kXT2, kXT1, kCompact, kOther };

XTransModelGroup xtrans_model_group(const char* model, size_t model_size);

// How the strip worker differs between the method families.
enum class XTransStripStyle {
  kV2,        // plain colour-difference steps, CIELab differences with a cross term
  kV3,        // weighted green refinement, luminance term 3/2 of the lightness step
  kV3Smooth,  // as kV3 with the refinement in the last pass only and a luminance term of 1
  kMono,      // as kV3 with a luminance term of 2, and only green averaged
};

// Tile rows of the interpolation: `count` strips of `height` rows (a multiple of the tile
// step), the last reaching to the foot of the image.
struct XTransStripPlan {
  int64_t height = 0;
  int64_t count = 0;
  bool operator==(const XTransStripPlan&) const = default;
};

XTransStripPlan xtrans_strip_plan(int64_t image_height, int64_t cpus);

// The camera-to-XYZ matrix of the CIELab conversion (rows X, Y, Z) for a group's matrix, with
// the white-balance multipliers folded into its rows.
using XTransCamToXyz = std::array<std::array<float, 3>, 3>;
XTransCamToXyz xtrans_cam_to_xyz(XTransModelGroup group, float red, float green, float blue);

// Runs the frame with the given strip worker: img_pix is cleared, interpolated by the strips
// and its outer frame (which no tile reaches) filled from the nearest interpolated pixel.
// Returns kStatusSuccess, kStatusUnusableInput (a pattern the tables cannot describe, a side
// below 23 pixels, or buffers too small) or kStatusOutOfMemory (the image is then complete but rows
// of a strip that had no memory are black).
int32_t run_xtrans_frame(_QVImageInfo* info, XTransStripStyle style);

// An odd square Gaussian of width sigma, `size` x `size` weights row after row summing to 1.
std::vector<float> xtrans_gaussian_kernel(double sigma, int size);

// The side of the blur kernels of the finishing steps for a width: about 3.7 sigma, odd, at
// least 3.
int xtrans_kernel_size(double sigma);
