// The processor's conversions between interleaved 16-bit RGB and float planes on a
// 24-megapixel image, on one processor and on all of them.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/imaging/strip_buffers.h"
#include "platform/dispatch/cpu_count.h"

namespace {

constexpr int64_t kWidth = 6000;
constexpr int64_t kHeight = 4000;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

// The vectors are filled when built, so their memory is already written before a timed loop
// touches it: 144 MB for the RGB image and 96 MB for each plane.
struct Buffers {
  std::vector<uint16_t> rgb = std::vector<uint16_t>(kPixels * 3, 12345);
  std::vector<float> red = std::vector<float>(kPixels, 0.25f);
  std::vector<float> green = std::vector<float>(kPixels, 0.5f);
  std::vector<float> blue = std::vector<float>(kPixels, 0.75f);

  ImageBuffer image() { return {rgb.data(), kHeight, kWidth, kWidth * 6}; }
  // Row strides are in bytes: a float plane's row takes 6000 x 4 = 24000, an RGB row 6000 x 6 =
  // 36000.
  ImageBuffer plane(std::vector<float>& values) {
    return {values.data(), kHeight, kWidth, kWidth * 4};
  }
};

// Built on the first call and shared by both benchmarks, so the green plane written by one is read
// by the other. Callers fetch it before their loop to keep the allocation untimed.
Buffers& buffers() {
  static Buffers b;
  return b;
}

int64_t processors(const benchmark::State& state) {
  return state.range(0) == 0 ? dispatch::active_cpu_count() : state.range(0);
}

// The rate divides by wall time because the benchmarks use real time: 10 iterations in 0.5 s give
// 240 / 0.5 = 480.
void report(benchmark::State& state) {
  state.counters["megapixels_per_second"] = benchmark::Counter(
      double(state.iterations()) * double(kPixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_ChannelToPlane(benchmark::State& state) {
  dispatch::ScopedCpuCount cpus(processors(state));
  Buffers& b = buffers();
  for (auto _ : state) {
    rgb16_channel_to_planar_f(b.image(), b.plane(b.green), 1, true);
    benchmark::DoNotOptimize(b.green.data());
  }
  report(state);
}

void BM_ThreePlanesToImage(benchmark::State& state) {
  dispatch::ScopedCpuCount cpus(processors(state));
  Buffers& b = buffers();
  for (auto _ : state) {
    planar_f3_to_rgb16_scaled(kWidth, kHeight, kWidth * 4, kWidth * 6, b.red.data(), b.green.data(),
                              b.blue.data(), b.rgb.data(), 65535.0f);
    benchmark::DoNotOptimize(b.rgb.data());
  }
  report(state);
}

// Argument: processors (0 = all).
BENCHMARK(BM_ChannelToPlane)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreePlanesToImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
