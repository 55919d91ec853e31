// Decoding speed of a 24-megapixel lossless-JPEG frame (6000 x 4000 photosites coded as two
// interleaved components, the usual raw layout) through the row decoder and the tree loader.
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/codec/byte_order.h"
#include "platform/codec/lossless_jpeg.h"
#include "rawdecoder/loaders/lossless_jpeg_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "tests/support/lossless_jpeg_encoder.h"

namespace {

// Times lossless-JPEG decoding by two routes over the same synthetic scene. The scene is encoded
// by the test encoder into a frame, and each benchmark takes its own copy of those bytes and
// allocates its output before timing starts. The per-image set-up, opening the frame or filling an
// image record, is done again in each iteration and so counts in the result.
constexpr int kWidth = 6000, kHeight = 4000, kComponents = 2;
constexpr int64_t kPhotosites = int64_t{kWidth} * kHeight;

// A smooth 14-bit scene with sensor-like noise, so codes have realistic lengths.
std::vector<int32_t> scene() {
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 12.0);
  std::vector<int32_t> v(static_cast<size_t>(kPhotosites));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The base level rises to the right and downwards from 2000 to just under 11000; at x 3000,
      // y 2000 it is 2000 + 3000 + 1500 = 6500. The noise rarely comes near the clamp's limits.
      const double base = 2000.0 + 6000.0 * x / kWidth + 3000.0 * y / kHeight;
      v[size_t(y) * kWidth + x] = std::clamp(static_cast<int32_t>(base + noise(random)), 0, 16383);
    }
  }
  return v;
}

const std::vector<uint8_t>& frame(test_support::LjpegPrediction prediction) {
  auto make = [prediction] {
    test_support::LosslessJpegOptions o;
    o.precision = 14;
    o.predictor = 1;
    o.prediction = prediction;
    // Each MCU carries one sample of both components, so 3000 of them make a row of 6000
    // photosites.
    o.mcus_per_line = kWidth / kComponents;
    o.lines = kHeight;
    o.components = {test_support::JpegComponent{1, 1, 1, 0},
                    test_support::JpegComponent{2, 1, 1, 1}};
    if (prediction == test_support::LjpegPrediction::running_columns) o.components[1].table = 1;
    return test_support::encode_lossless_jpeg(o, scene()).bytes();
  };
  static const std::vector<uint8_t> standard = make();
  if (prediction == test_support::LjpegPrediction::standard) return standard;
  static const std::vector<uint8_t> running = make();
  return running;
}

// The registrations leave out UseRealTime, so this rate is taken over processor time, not wall
// time.
void report(benchmark::State& state) {
  state.counters["megapixels_per_second"] = benchmark::Counter(
      static_cast<double>(kPhotosites) / 1e6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_LjpegDecodeRows(benchmark::State& state) {
  std::vector<uint8_t> bytes = frame(test_support::LjpegPrediction::standard);
  std::vector<uint16_t> out(static_cast<size_t>(kPhotosites));
  for (auto _ : state) {
    DecompressInfo info;
    // The output is attached only once the frame has opened, and rows are decoded only when both
    // steps succeed.
    if (ljpeg_open(&info, bytes, false) != LjpegOpenResult::kReady ||
        !ljpeg_set_output(&info, out, false)) {
      state.SkipWithError("the frame did not open");
    } else {
      ljpeg_decode_rows(&info);
      if (info.status != 0) state.SkipWithError("decoding failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}
BENCHMARK(BM_LjpegDecodeRows)->Unit(benchmark::kMillisecond);

void BM_LosslessJpegTreeLoader(benchmark::State& state) {
  std::vector<uint8_t> bytes = frame(test_support::LjpegPrediction::running_columns);
  std::vector<uint16_t> cfa(static_cast<size_t>(kPhotosites));
  for (auto _ : state) {
    _QVImageInfo info;
    clear_image_info(&info);
    info.file_bytes = bytes.data();
    info.file_bytes_size = bytes.size();
    info.order = kByteOrderIntel;
    info.geometry.raw_width = info.geometry.width = kWidth;
    info.geometry.raw_height = info.geometry.height = kHeight;
    info.cfa_pix = cfa.data();
    // In bytes, not samples: 24 million photosites take 48 million bytes.
    info.cfa_pix_size = cfa.size() * sizeof(uint16_t);
    load_lossless_jpeg_raw(&info);
    if (info.error_code != 0) state.SkipWithError("loading failed");
    // The vector owns this memory, so the pointer is taken out of the record before the record is
    // released.
    info.cfa_pix = nullptr;
    release_image_info(&info);
    benchmark::DoNotOptimize(cfa.data());
  }
  report(state);
}
BENCHMARK(BM_LosslessJpegTreeLoader)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
