// The 24-megapixel raw the render and batch benchmarks develop, made with the test-file kit.
#pragma once

#include <cstdint>
#include <filesystem>

#include "tests/support/test_chart.h"

namespace bench {

inline constexpr int kBenchRawWidth = 6000;
inline constexpr int kBenchRawHeight = 4000;

// Writes a CFA DNG of a colour-patch chart: RGGB, black 512, white 16383 and a daylight-like
// as-shot neutral. Throws std::runtime_error (or the kit's std::invalid_argument) on failure.
void write_bench_raw(const std::filesystem::path& file);
// The same chart at another size (the window bench's 20-megapixel raw).
void write_bench_raw(const std::filesystem::path& file, int width, int height);
// `image` (sRGB-encoded, full scale 65535) mosaicked in the same way, with `iso` (0: none).
void write_bench_raw(const std::filesystem::path& file, const test_support::RgbImage& image,
                     uint16_t iso = 0);

}  // namespace bench
