// The lens corrections' warp and vignette passes over a 24-megapixel 16-bit RGB image, on one
// processor and on eight.
#include <benchmark/benchmark.h>

#include <vector>

#include "lens/lens_results.h"
#include "lens/lens_warp.h"
#include "lens/vignette_correction.h"
#include "platform/dispatch/cpu_count.h"

namespace {

// Times three lens-correction passes with Google Benchmark on one synthetic image. The benchmarks
// share a single source and destination pair, built on first use and kept for the process, and
// each pass reads the source and writes the destination. Every benchmark fixes its processor count
// from its argument, loops over the correction, and ends by reporting a megapixel rate.
constexpr int64_t kWidth = 6000;
constexpr int64_t kHeight = 4000;
constexpr size_t kSamples = size_t(kWidth) * kHeight * 3;

struct Buffers {
  std::vector<uint16_t> source;
  std::vector<uint16_t> destination = std::vector<uint16_t>(kSamples);
  Buffers() : source(kSamples) {
    // Fills the source with a repeatable scatter of values by keeping bits 16 to 31 of a product:
    // sample 0 is 0, sample 1 is 40503, sample 2 is 15470.
    for (size_t i = 0; i < kSamples; ++i) source[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
  }
  // The stride is in bytes: three 2-byte samples per pixel, so 36000 per row with no padding.
  ImageBuffer in() { return {source.data(), kHeight, kWidth, kWidth * 6}; }
  ImageBuffer out() { return {destination.data(), kHeight, kWidth, kWidth * 6}; }
};

// Called before each timing loop, so allocating and filling the buffers is not measured.
Buffers& buffers() {
  static Buffers b;
  return b;
}

void report(benchmark::State& state) {
  // kIsRate divides the total by elapsed time, which is wall time here because the registrations
  // ask for UseRealTime. Ten iterations in two seconds give 120.
  state.counters["megapixels_per_second"] = benchmark::Counter(
      double(state.iterations()) * double(kWidth * kHeight) / 1e6, benchmark::Counter::kIsRate);
}

// A lens profile's barrel correction: one shared warp for the three planes.
void BM_ProfileWarp(benchmark::State& state) {
  dispatch::ScopedCpuCount cpus(state.range(0));
  Buffers& b = buffers();
  for (auto _ : state) {
    _LCP_DistortParams p{};
    p.planes = 1;
    p.model = kLensModelPerspective;
    p.sensorFormatFactor = 1;
    p.radial[0][0] = 1;
    p.radial[0][1] = -0.03;
    p.center[0] = p.center[1] = 0.5;
    p.focalLengthXY[0] = p.focalLengthXY[1] = 0.5;
    if (apply_lens_profile_warp(b.in(), b.out(), &p, LensWarpMode::LensProfile, nullptr) != kLensCorrected)
      state.SkipWithError("warp failed");
    benchmark::DoNotOptimize(b.destination.data());
  }
  report(state);
}

// Lateral chromatic aberration: red and blue each resampled, green copied.
void BM_TcaWarp(benchmark::State& state) {
  dispatch::ScopedCpuCount cpus(state.range(0));
  Buffers& b = buffers();
  for (auto _ : state) {
    if (apply_tca_warp(b.in(), b.out(), nullptr, 1.0003, 0.9997) != kLensCorrected)
      state.SkipWithError("warp failed");
    benchmark::DoNotOptimize(b.destination.data());
  }
  report(state);
}

void BM_ProfileVignette(benchmark::State& state) {
  dispatch::ScopedCpuCount cpus(state.range(0));
  Buffers& b = buffers();
  const _LCP_VignetteParams p{{-0.3, 0.05, 0, 0, 0}, {0.5, 0.5}};
  for (auto _ : state) {
    if (apply_lens_profile_vignette(b.in(), b.out(), &p, 256, nullptr) != kLensCorrected)
      state.SkipWithError("vignette failed");
    benchmark::DoNotOptimize(b.destination.data());
  }
  report(state);
}

// Argument: processors.
BENCHMARK(BM_ProfileWarp)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TcaWarp)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfileVignette)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
