// The 24-megapixel raw the render and batch benchmarks develop, made with the test-file kit.
#pragma once

#include <filesystem>

namespace bench {

inline constexpr int kBenchRawWidth = 6000;
inline constexpr int kBenchRawHeight = 4000;

// Writes a CFA DNG of a colour-patch chart: RGGB, black 512, white 16383 and a daylight-like
// as-shot neutral. Throws std::runtime_error (or the kit's std::invalid_argument) on failure.
void write_bench_raw(const std::filesystem::path& file);
// The same chart at another size (the window bench's 20-megapixel raw).
void write_bench_raw(const std::filesystem::path& file, int width, int height);

}  // namespace bench
