/*
 * Runs the convolutions behind the sharpening methods, split into bands of rows. Each band writes
 * only its own rows of the output and reads from a plane that no band writes during that pass.
 * Source and destination must therefore be different planes in convolve_3x3, and the separable
 * version passes through `scratch` between its two passes.
 */
#include "engine/sharpening_planes.h"

#include <algorithm>

#include "platform/imaging/row_bands.h"

namespace {

// Repeats the border pixels: with a size of 10, -2 becomes 0 and 11 becomes 9. The size must be at
// least 1.
int64_t clamped(int64_t index, int64_t size) { return std::clamp<int64_t>(index, 0, size - 1); }

}  // namespace

void for_each_element_run(const SharpenPlane& plane,
                          const std::function<void(size_t first, size_t end)>& work) {
  const auto width = static_cast<size_t>(plane.width);
  // Rows become element indices: rows 2 to 5 of a plane 100 wide give the run from 200 up to, not
  // including, 500.
  for_each_row_band(plane.height, [&](int64_t begin, int64_t end) {
    work(static_cast<size_t>(begin) * width, static_cast<size_t>(end) * width);
  });
}

void convolve_separable(const SharpenPlane& source, SharpenPlane& destination,
                        SharpenPlane& scratch, std::span<const float> taps) {
  const auto half = static_cast<int64_t>(taps.size() / 2);
  const int64_t width = source.width;
  const int64_t height = source.height;
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      float* out = &scratch.at(0, y);
      std::fill(out, out + width, 0.0f);
      // Adding whole weighted rows walks memory in order instead of jumping down each column.
      for (int64_t k = -half; k <= half; ++k) {
        const float weight = taps[static_cast<size_t>(k + half)];
        const float* in = &source.values[static_cast<size_t>(clamped(y + k, height) * width)];
        for (int64_t x = 0; x < width; ++x) out[x] += weight * in[x];
      }
    }
  });
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const float* in = &scratch.at(0, y);
      float* out = &destination.at(0, y);
      for (int64_t x = 0; x < width; ++x) {
        float sum = 0.0f;
        // Columns whose whole kernel lies inside the row skip the clamping: with width 10 and half
        // 2 these are 2 to 7.
        if (x >= half && x + half < width) {
          for (int64_t k = -half; k <= half; ++k)
            sum += taps[static_cast<size_t>(k + half)] * in[x + k];
        } else {
          for (int64_t k = -half; k <= half; ++k)
            sum += taps[static_cast<size_t>(k + half)] * in[clamped(x + k, width)];
        }
        out[x] = sum;
      }
    }
  });
}

void convolve_3x3(const SharpenPlane& source, SharpenPlane& destination,
                  std::span<const float, 9> kernel) {
  const int64_t width = source.width;
  const int64_t height = source.height;
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      auto row = [&](int64_t r) { return &source.values[static_cast<size_t>(r * width)]; };
      const float* rows[3] = {row(clamped(y - 1, height)), row(y), row(clamped(y + 1, height))};
      for (int64_t x = 0; x < width; ++x) {
        const int64_t columns[3] = {clamped(x - 1, width), x, clamped(x + 1, width)};
        float sum = 0.0f;
        for (size_t r = 0; r < 3; ++r)
          for (size_t c = 0; c < 3; ++c) sum += kernel[r * 3 + c] * rows[r][columns[c]];
        destination.at(x, y) = sum;
      }
    }
  });
}
