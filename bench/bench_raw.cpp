/*
 * Writes the benchmarks' synthetic raw files. The overloads chain from the default size to a chart
 * to the image version, so the DNG options set there apply to all of them.
 */
#include "bench/bench_raw.h"

#include "tests/support/mosaic.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace bench {

void write_bench_raw(const std::filesystem::path& file) {
  write_bench_raw(file, kBenchRawWidth, kBenchRawHeight);
}

void write_bench_raw(const std::filesystem::path& file, int width, int height) {
  // Soft-edged small patches give the demosaicing plenty of edges, as a detailed scene does.
  write_bench_raw(
      file, test_support::make_chart(test_support::Chart::kSoftPatches, width, height, 65535));
}

void write_bench_raw(const std::filesystem::path& file, const test_support::RgbImage& image,
                     uint16_t iso) {
  test_support::SyntheticDngOptions options;
  options.iso = iso;
  options.layout = test_support::CfaLayout::rggb;
  options.black = 512;
  options.white = 16383;
  // Green is the reference at 1, so balancing this neutral takes gains of about 2.13 for red and
  // 1.52 for blue.
  options.neutral = {0.47, 1.0, 0.66};
  options.make = "Ostravel";
  options.model = "Bench 24MP";
  test_support::write_file_bytes(file, test_support::write_synthetic_dng(image, options));
}

}  // namespace bench
