#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace test_support {

// An RGB test chart as stored (sRGB-encoded), samples interleaved row by row.
struct RgbImage {
  int width = 0;
  int height = 0;
  int max_value = 255;  // the full-scale sample value: 255, 65535 or a PPM's maxval
  std::vector<uint16_t> samples;
};

// Largest chart side accepted; test charts are small and a DNG strip table stays modest.
constexpr int kMaxChartSide = 1 << 15;

// Reads a binary PPM (P6, maxval 1 to 65535) or a PNG (any colour type, alpha dropped).
// Throws std::runtime_error naming the file and what is wrong with it.
RgbImage read_test_chart(const std::filesystem::path& path);

// The PPM reader on bytes in memory.
RgbImage parse_ppm(std::span<const uint8_t> bytes);

}  // namespace test_support
