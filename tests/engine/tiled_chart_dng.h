#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/synthetic_dng.h"

namespace engine_test {

// A CFA DNG of a chart of tiles in colours of their own (`base` shifts every colour), with
// black 256, white 4095 and a camera neutral that is not grey.
inline std::vector<uint8_t> tiled_chart_dng(int width, int height, int tileWidth, int tileHeight,
                                            int base) {
  test_support::RgbImage chart;
  chart.width = width;
  chart.height = height;
  chart.samples.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int tile = (y / tileHeight) * (width / tileWidth) + x / tileWidth;
        chart.samples[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint16_t>((base + tile * 37 + c * 71) % 220 + 20);
      }
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  options.neutral = {0.5, 1.0, 0.7};
  return test_support::write_synthetic_dng(chart, options);
}

}  // namespace engine_test
