// Reading a 24-megapixel CFA DNG of 256 x 256 lossless-JPEG tiles (each coded as two
// interleaved components, as DNG writers do) through the raw bridge: tiles are decoded in the
// host's bands. Argument: the processor count (0 for all).
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/dng_bridge/dng_raw_bridge.h"
#include "tests/platform/dng/dng_test_files.h"
#include "tests/support/lossless_jpeg_encoder.h"

namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000, kTile = 256;

// A smooth 14-bit scene with sensor-like noise, so codes have realistic lengths.
dng_test::Image scene() {
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 12.0);
  dng_test::Image image{kHeight, kWidth, 1, std::vector<uint32_t>(size_t{kWidth} * kHeight)};
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double base = 2000.0 + 6000.0 * x / kWidth + 3000.0 * y / kHeight;
      image.samples[size_t{y} * kWidth + x] =
          static_cast<uint32_t>(std::clamp(static_cast<int>(base + noise(random)), 0, 16383));
    }
  }
  return image;
}

const std::vector<uint8_t>& dng_file() {
  static const std::vector<uint8_t> file = [] {
    dng_test::RawIfd raw;
    raw.width = kWidth;
    raw.height = kHeight;
    raw.bits = 14;
    raw.compression = 7;
    raw.tile_width = kTile;
    raw.tile_length = kTile;
    for (const dng_test::Image& tile : dng_test::cut_tiles(scene(), kTile, kTile, 0)) {
      test_support::LosslessJpegOptions o;
      o.precision = 14;
      o.mcus_per_line = kTile / 2;
      o.lines = kTile;
      o.components = {test_support::JpegComponent{1, 1, 1, 0},
                      test_support::JpegComponent{2, 1, 1, 0}};
      const std::vector<uint16_t> samples(tile.samples.begin(), tile.samples.end());
      raw.pieces.push_back(test_support::encode_lossless_jpeg(o, samples));
    }
    return dng_test::make_dng(raw);
  }();
  return file;
}

void BM_DngLosslessJpegRead(benchmark::State& state) {
  std::vector<uint8_t> bytes = dng_file();
  const int64_t cpus = state.range(0) > 0 ? state.range(0) : dispatch::active_cpu_count();
  dispatch::ScopedCpuCount count(cpus);
  std::vector<uint16_t> out(size_t{kWidth} * kHeight);
  for (auto _ : state) {
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    uint32_t white = 0;
    if (dng_read_cfa_image(file, out.data(), kWidth, kHeight, kWidth * 2, &white) != 0) {
      state.SkipWithError("the DNG did not decode");
    }
    std::fclose(file);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["processors"] = static_cast<double>(cpus);
  state.counters["megapixels_per_second"] =
      benchmark::Counter(double{kWidth} * kHeight / 1e6 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DngLosslessJpegRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
