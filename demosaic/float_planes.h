#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/image_buffer.h"

// Planes of 32-bit floats for the deconvolving methods, with packed rows.
struct OwnedFloatPlane {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<float> values;  // throws std::bad_alloc when memory runs out

  OwnedFloatPlane(int64_t w, int64_t h) : width(w), height(h), values(size_t(w) * size_t(h)) {}
  float* data() { return values.data(); }
  ImageBuffer buffer() { return {values.data(), height, width, width * 4}; }
};

// A symmetric 3 x 3 kernel given by its corner, edge and centre weights, row after row.
struct Kernel3x3 {
  float taps[9];
  static Kernel3x3 symmetric(float corner, float edge, float centre) {
    return {{corner, edge, corner, edge, centre, edge, corner, edge, corner}};
  }
};

// The 3 x 3 binomial blur (1 2 1 / 2 4 2 / 1 2 1) / 16.
inline const Kernel3x3 kBinomial = Kernel3x3::symmetric(0.0625f, 0.125f, 0.25f);

// destination = source filtered with the kernel, pixels beyond the edges repeating the edge.
// Same sizes; the planes must not overlap. In row bands on all processors.
void convolve_3x3(const OwnedFloatPlane& source, OwnedFloatPlane& destination, const Kernel3x3& kernel);

// Richardson-Lucy deconvolution of `source` by the kernel into `destination` (same size, no
// overlap); false when it failed.
bool deconvolve_plane(OwnedFloatPlane& source, OwnedFloatPlane& destination, const Kernel3x3& kernel,
                      uint32_t iterations);

// The plane = sample `channel` of packed interleaved 16-bit RGB times `scale`, pixel for pixel.
void rgb16_channel_to_plane(const uint16_t* rgb, int channel, float scale, OwnedFloatPlane& plane);

// Sample `channel` = the plane value times `scale`, rounded to the nearest integer within
// 0 .. 65535; the other samples are kept.
void plane_to_rgb16_channel(const OwnedFloatPlane& plane, float scale, int channel, uint16_t* rgb);
