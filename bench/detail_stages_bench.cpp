// The render's sharpening, black-and-white mixer, vibrance, highlight/shadow and clarity stages on
// a 24-megapixel image, on one processor and on eight.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "develop/detail/clarity.h"
#include "develop/detail/sharpen_lightness.h"
#include "develop/monochrome/monochrome_mixer.h"
#include "develop/tone/highlight_shadow.h"
#include "develop/vibrance.h"
#include "engine/processing_codes.h"
#include "engine/render_bands.h"
#include "platform/dispatch/cpu_count.h"

namespace {

// Each benchmark wraps one stage in a lambda and hands it to run_stage, which sets the processor
// count, builds the image and times repeated calls on one buffer. The arguments given at
// registration come back through state.range: the processor count, preceded for sharpening by the
// method. Pixels are three interleaved 16-bit samples.
constexpr int64_t kWidth = 6000;
constexpr int64_t kHeight = 4000;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

// A fresh textured image for each run, so no stage sees the output of the one before.
std::vector<uint16_t> textured() {
  std::vector<uint16_t> image(kPixels * 3);
  // The product is taken in 64 bits and reduced to 0..39999, so samples stay within 8000..47999
  // and fit 16 bits. Sample 0 is 8000 and sample 1 is 25779.
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint16_t>(8000 + (i * 2654435761u >> 7) % 40000);
  return image;
}

void run_stage(benchmark::State& state, const std::function<void(const ImageBuffer&)>& stage,
               int64_t processors) {
  // Must stay in scope across the timed loop, as the count holds only for this object's lifetime.
  dispatch::ScopedCpuCount cpus(processors);
  std::vector<uint16_t> image = textured();
  // The height comes before the width, and the last value is the row stride in bytes: 3 samples of
  // 2 bytes for each pixel.
  const ImageBuffer buffer{image.data(), kHeight, kWidth, kWidth * 6};
  for (auto _ : state) {
    stage(buffer);
    benchmark::DoNotOptimize(image.data());
  }
}

// Fills in the settings of all the methods whatever the type, so the runs differ only in
// sharpenType.
SharpeningStage sharpening(int32_t type) {
  SharpeningStage p;
  p.sharpenType = type;
  p.hybridBlurS = 3;
  p.hybridSharpenS = 9;
  p.usmRadiusS = 0.6f;
  p.usmAmount = 2.0f;
  p.dogRadius1S = 0.5f;
  p.dogRadius2S = 2.0f;
  p.dogAmount = 1.0f;
  p.highPassRadiusS = 2.0f;
  p.highPassAmount = 1.0f;
  return p;
}

// Arguments: sharpening method, processors.
void BM_Sharpen(benchmark::State& state) {
  const SharpeningStage p = sharpening(static_cast<int32_t>(state.range(0)));
  run_stage(
      state, [&](const ImageBuffer& b) { sharpen_lightness(b, p); }, state.range(1));
}
void BM_LightnessMixer(benchmark::State& state) {
  run_stage(
      state,
      [](const ImageBuffer& b) {
        bw_lightness_mixer(b, {0.299f, 0.587f, 0.114f, 0.0f}, 1.0f);
      },
      state.range(0));
}
void BM_GammaMixer(benchmark::State& state) {
  run_stage(
      state,
      [](const ImageBuffer& b) {
        bw_gamma_mixer(b, {0.3f, 0.4f, 0.3f, 0.0f}, 1.0f);
      },
      state.range(0));
}
void BM_Vibrance(benchmark::State& state) {
  // Built once, outside the timed loop, and captured by reference below; it outlives run_stage.
  const std::vector<BandStage> stages = {
      [](const uint16_t* in, uint16_t* out, uint64_t n) { apply_vibrance(in, out, n, 0.3f); }};
  run_stage(
      state,
      [&](const ImageBuffer& b) {
        auto* pixels = static_cast<uint16_t*>(b.data);
        // Source and destination are the same pixels, so the pass works in place.
        runBandPass(kWidth, kHeight, pixels, pixels, stages, [] { return true; });
      },
      state.range(0));
}
void BM_HighlightShadow(benchmark::State& state) {
  run_stage(
      state,
      [](const ImageBuffer& b) { apply_highlight_shadow(b, highlight_shadow_amounts(50, 50)); },
      state.range(0));
}
void BM_Clarity(benchmark::State& state) {
  run_stage(
      state, [](const ImageBuffer& b) { apply_clarity_stage(b, 0, 0.5f, 1.0f); }, state.range(0));
}

// Argument: processors.
#define DETAIL_STAGE(name) \
  BENCHMARK(name)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
// Four methods by two processor counts give eight runs. Wall-clock time is reported because the
// main thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_Sharpen)
    ->ArgsProduct({{kSharpenHybrid, kSharpenUnsharpMask, kSharpenDifferenceOfGaussians,
                    kSharpenHighPass},
                   {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
DETAIL_STAGE(BM_LightnessMixer);
DETAIL_STAGE(BM_GammaMixer);
DETAIL_STAGE(BM_Vibrance);
DETAIL_STAGE(BM_HighlightShadow);
DETAIL_STAGE(BM_Clarity);

}  // namespace

BENCHMARK_MAIN();
