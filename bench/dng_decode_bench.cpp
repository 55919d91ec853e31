// Reading CFA DNGs through the raw bridge: a 24-megapixel one of 256 x 256 lossless-JPEG tiles
// (each coded as two interleaved components, as DNG writers do) and the Blackmagic sample (four
// 1032 x 2176 tiles of 12-bit sequential-DCT JPEG). Tiles are shared out among the host's
// threads. Argument: the processor count (0 for all).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Reads `bytes` (a CFA DNG of width x height) state.range(0) processors at a time.
void read_cfa_dng(benchmark::State& state, std::vector<uint8_t> bytes, uint32_t width,
                  uint32_t height) {
  const int64_t cpus = state.range(0) > 0 ? state.range(0) : dispatch::active_cpu_count();
  dispatch::ScopedCpuCount count(cpus);
  std::vector<uint16_t> out(size_t{width} * height);
  for (auto _ : state) {
    uint32_t white = 0;
    if (dng_read_cfa_image(bytes, out.data(), static_cast<int32_t>(width),
                           static_cast<int32_t>(height), int64_t{width} * 2, &white) != 0) {
      state.SkipWithError("the DNG did not decode");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["processors"] = static_cast<double>(cpus);
  state.counters["megapixels_per_second"] =
      benchmark::Counter(double{width} * height / 1e6 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_DngLosslessJpegRead(benchmark::State& state) {
  read_cfa_dng(state, dng_file(), kWidth, kHeight);
}
BENCHMARK(BM_DngLosslessJpegRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DngBlackmagicRead(benchmark::State& state) {
  const std::filesystem::path sample =
      std::filesystem::path(OR_SAMPLES_DIR) / "camera" / "blackmagic_pocket4k_ljpeg.dng";
  std::ifstream in(sample, std::ios::binary);
  if (!in) {
    state.SkipWithError("the Blackmagic sample is missing");
    return;
  }
  read_cfa_dng(state, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), 4128, 2176);
}
BENCHMARK(BM_DngBlackmagicRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
