#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// A packed plane of lightness values (0 to 1 for an image) that the sharpening and clarity
// stages blur and combine. Every operation below cuts the rows into bands over the shared
// pool and computes each output from inputs no band writes, so the result is the same on any
// number of threads.
struct SharpenPlane {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<float> values;

  SharpenPlane(int64_t w, int64_t h) : width(w), height(h), values(static_cast<size_t>(w * h)) {}
  float& at(int64_t x, int64_t y) { return values[static_cast<size_t>(y * width + x)]; }
  float at(int64_t x, int64_t y) const { return values[static_cast<size_t>(y * width + x)]; }
};

// Runs work(first, end) over runs of whole rows that together cover the plane.
void for_each_element_run(const SharpenPlane& plane,
                          const std::function<void(size_t first, size_t end)>& work);

// destination = source convolved with taps (odd count) down the columns and then along the
// rows, the edges extended by repeating their pixels. `scratch` holds the column pass.
void convolve_separable(const SharpenPlane& source, SharpenPlane& destination,
                        SharpenPlane& scratch, std::span<const float> taps);

// destination = source convolved with a 3 x 3 kernel (row after row), edges extended.
void convolve_3x3(const SharpenPlane& source, SharpenPlane& destination,
                  std::span<const float, 9> kernel);
