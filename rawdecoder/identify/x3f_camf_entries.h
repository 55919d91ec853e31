#pragma once

#include <cstdint>
#include <span>

struct _QVImageInfo;

// Gains the camera-metadata block gives per colour (red, green, blue); 1 when absent. Their
// product is the base gain of each plane.
struct X3fGainFactors {
  float f_number[3] = {1.0f, 1.0f, 1.0f};
  float temperature[3] = {1.0f, 1.0f, 1.0f};
  float sensor_adjustment[3] = {1.0f, 1.0f, 1.0f};
};

// Walks the decoded camera-metadata block once: lens-shading grids chosen by the aperture and
// focal length already read, colour matrices and white-balance presets, levels, image areas
// (made into trims and dark-shield rectangles), bad pixels and the gain factors. Every entry's
// data must lie inside the entry and the block, else the entry is skipped.
X3fGainFactors read_camf_entries(std::span<const uint8_t> block, _QVImageInfo* info);
