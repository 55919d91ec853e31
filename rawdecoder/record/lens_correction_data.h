#pragma once

#include <cstdint>

// Camera lens corrections in the parameter form of the DNG WarpRectilinear / WarpFisheye and
// FixVignetteRadial opcodes. Each is one zero-filled heap block owned by the decoder record
// (dng_warp_data, dng_vignette_data); a null block means the file carries no correction of that
// kind. A producer fills a heap_object_zeroed<...>() and hands it over with replace_block(), which
// releases the record the field held before; release_block() frees one.

inline constexpr uint8_t kWarpModelRectilinear = 1;
inline constexpr uint8_t kWarpModelFisheye = 2;

struct _DNG_WarpData {
  uint8_t plane_count;  // 1 (plane 0 serves every colour) or 3 (red, green, blue)
  uint8_t warp_model;   // kWarpModelRectilinear or kWarpModelFisheye
  // Per plane kr0..kr3: the source radius is kr0 r + kr1 r^3 + kr2 r^5 + kr3 r^7, with r
  // normalised so the image corner farthest from the centre lies at 1.
  double radial_coefficients[3][4];
  double tangential_coefficients[3][2];  // per plane kt0, kt1
  double optical_center[2];              // x, y as fractions of the image width and height
};

struct _DNG_VignetteData {
  // Gain at normalised radius r: 1 + k0 r^2 + k1 r^4 + k2 r^6 + k3 r^8 + k4 r^10.
  double vignette_coefficients[5];
  double optical_center[2];
};
