// HiFi demosaicing of a 24-megapixel Bayer mosaic, on one thread and on all processors, and
// the "v3 Detail+" method, which saved settings ask for, on all processors beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "demosaic/hifi_demosaic.h"
#include "demosaic/v3_v4_demosaic.h"
#include "platform/dispatch/cpu_count.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kTrim = 2;
constexpr uint16_t kWhite = 16383;
constexpr uint32_t kRggb = 0x94949494;

// A 14-bit RGGB mosaic of soft colour waves with fine detail, so both the smooth and the edge
// paths of the method are taken.
const std::vector<uint16_t>& plane() {
  static const std::vector<uint16_t> samples = [] {
    std::vector<uint16_t> s(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int colour = (y & 1) + (x & 1);  // 0 red, 1 green, 2 blue
        const double light = 0.5 + 0.3 * std::sin(x * 0.05 + y * 0.031) +
                             0.15 * std::sin(x * 0.9) * std::sin(y * 0.7);
        const double tint = 1.0 + 0.2 * (colour - 1) * std::cos(x * 0.002 - y * 0.003);
        s[size_t(y) * kWidth + x] =
            static_cast<uint16_t>(std::clamp(light * tint, 0.0, 1.0) * kWhite);
      }
    }
    return s;
  }();
  return samples;
}

void report(benchmark::State& state) {
  state.counters["megapixels_per_second"] = benchmark::Counter(
      double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

std::vector<uint16_t> output() {
  return std::vector<uint16_t>(size_t(kWidth - 2 * kTrim) * (kHeight - 2 * kTrim) * 3);
}

// The driver's four passes in order on one job over the whole image.
void BM_HifiOneThread(benchmark::State& state) {
  std::vector<uint16_t> out = output();
  demosaic_band_job area = make_band_job(kWidth, kHeight, kTrim, kTrim, kTrim, kTrim, kRggb);
  area.cfa = plane().data();
  area.out = out.data();
  area.white = kWhite;
  for (auto _ : state) {
    hifi_pass_green(&area);
    hifi_pass_green_refine(&area);
    hifi_pass_chroma_at_rb(&area);
    hifi_pass_chroma_at_green(&area);
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}
BENCHMARK(BM_HifiOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

using Driver = int (*)(const uint16_t*, int, int, int, uint16_t*, int, int, int, int, uint32_t,
                       uint16_t, int);

void run_all_threads(benchmark::State& state, Driver driver) {
  std::vector<uint16_t> out = output();
  const int threads = static_cast<int>(dispatch::active_cpu_count());
  for (auto _ : state) {
    const int result = driver(plane().data(), kWidth, kHeight, kWidth * 2, out.data(), kTrim,
                              kTrim, kTrim, kTrim, kRggb, kWhite, threads);
    if (result != 0) state.SkipWithError("the driver failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["threads"] = threads;
  report(state);
}

void BM_HifiAllThreads(benchmark::State& state) { run_all_threads(state, demosaic_hifi); }
BENCHMARK(BM_HifiAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_V3DetailPlusAllThreads(benchmark::State& state) {
  run_all_threads(state, demosaic_v3_detail_plus);
}
BENCHMARK(BM_V3DetailPlusAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
