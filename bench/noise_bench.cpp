// Noise reduction quality on natural photographs. Each sample photograph is turned into linear
// light (16 bits) and given Poisson-Gaussian noise: a sample of level v (0 to 1) gets Gaussian
// noise of variance kShotGain x v + kReadNoise^2, the same seed every run. Each setting of the
// table develops it with the render's early noise reduction at ISO 1600; the PSNR against the
// clean photograph (linear, full scale 65535, 8 pixels from each edge left out) is printed
// before and after, with the time per megapixel on 8 processors. Last, the default setting's
// share of the batch road on a 24-megapixel raw: the raw is developed by the batch-mode
// processor (open, preparation, render) on 8 processors without noise reduction and with the
// default setting (wall time, and processor time of all threads, which a busy machine inflates
// less), and the render's two noise stages (early and late) are timed on a
// 24-megapixel image at the raw's ISO on 8 processors and on 1, as a share of the road
// without them. The verdict: the time noise reduction adds to the road may not exceed the
// stages' own time on 8 processors (no colour conversions, copies or fresh memory beyond the
// stages themselves).
// Usage: noise_bench [PHOTO_FOLDER]
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "app/engine_document.h"
#include "app/image_document.h"
#include "bench/bench_raw.h"
#include "bench/bench_services.h"
#include "bench/sample_photos.h"
#include "engine/noise_reduction_luma.h"
#include "engine/noise_reduction_opponent.h"
#include "engine/noise_reduction_stage.h"
#include "engine/processing_parameters.h"
#include "engine/processor.h"
#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/image_info.h"
#include "settings/qv_settings.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_chart.h"

namespace {

using test_support::RgbImage;

constexpr double kShotGain = 0.02;    // variance per unit of linear signal
constexpr double kReadNoise = 0.015;  // standard deviation at black
constexpr uint32_t kIso = 1600;
constexpr int kBorder = 8;
constexpr double kWhite = 65535.0;
constexpr int kBenchCpus = 8;
constexpr int kRoadRuns = 2;

// The settings panel's noise-reduction values (chrominance and luminance in tenths).
struct Setting {
  const char* name;
  int32_t chrominance, luminance, chromalogic, early;
};
constexpr Setting kSettings[] = {
    {"light", 10, 10, 1, 0},      {"default", 20, 30, 2, 10},      {"strong", 40, 40, 3, 20},
    {"chroma only", 30, 0, 2, 0}, {"luminance only", 0, 30, 0, 0}, {"early only", 0, 0, 0, 10},
};
constexpr size_t kDefaultSetting = 1;

std::vector<uint16_t> linear_light(const RgbImage& photo) {
  std::vector<double> table(static_cast<size_t>(photo.max_value) + 1);
  for (size_t v = 0; v < table.size(); ++v) {
    const double unit = static_cast<double>(v) / photo.max_value;
    table[v] = unit <= 0.04045 ? unit / 12.92 : std::pow((unit + 0.055) / 1.055, 2.4);
  }
  std::vector<uint16_t> linear(photo.samples.size());
  std::transform(photo.samples.begin(), photo.samples.end(), linear.begin(),
                 [&](uint16_t v) { return static_cast<uint16_t>(std::lround(table[v] * kWhite)); });
  return linear;
}

std::vector<uint16_t> with_noise(const std::vector<uint16_t>& clean, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> unit(0.0, 1.0);
  std::vector<uint16_t> noisy(clean.size());
  for (size_t i = 0; i < clean.size(); ++i) {
    const double v = clean[i] / kWhite;
    const double sigma = std::sqrt(kShotGain * v + kReadNoise * kReadNoise);
    noisy[i] =
        static_cast<uint16_t>(std::lround(std::clamp(v + sigma * unit(random), 0.0, 1.0) * kWhite));
  }
  return noisy;
}

double psnr(const std::vector<uint16_t>& truth, const std::vector<uint16_t>& test, int width,
            int height) {
  double error = 0;
  int64_t count = 0;
  for (int y = kBorder; y < height - kBorder; ++y)
    for (int x = kBorder; x < width - kBorder; ++x)
      for (int c = 0; c < 3; ++c, ++count) {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3 + c;
        const double d = static_cast<double>(truth[i]) - test[i];
        error += d * d;
      }
  return 10.0 * std::log10(kWhite * kWhite * static_cast<double>(count) / error);
}

ProcessingParameters params_for(const Setting& setting) {
  ProcessingParameters params;
  params.nrVersion = 30;
  params.nrARadius = static_cast<float>(setting.chrominance) * 0.1f;
  params.nrBRadius = static_cast<float>(setting.luminance) * 0.1f;
  params.nrChromalogic = setting.chromalogic;
  params.nrEarlyStage = static_cast<float>(setting.early);
  return params;
}

OpponentNoiseReduction call_for(const Setting& setting, const _QVImageInfo& info) {
  return opponent_noise_reduction(params_for(setting), info, 1.0, 0);
}

// Wall and processor time of a call in milliseconds; on a busy machine the processor time
// (all threads together) says more of the work than the wall time.
struct Timing {
  double wall_ms = 0;
  double cpu_ms = 0;
};

// The render's two noise stages with `setting` on `image` (a copy), the early one in RGB and
// the late one as if on lightness, with planes kept between calls as the processor keeps them.
Timing render_stages(const std::vector<uint16_t>& image, int64_t width, int64_t height,
                     const Setting& setting, const _QVImageInfo& info, std::vector<float>& planes) {
  const OpponentNoiseReduction early = call_for(setting, info);
  const LightnessNoiseReduction late = lightness_noise_reduction(params_for(setting), info, 1.0, 0);
  std::vector<uint16_t> copy = image;
  planes.resize(static_cast<size_t>((6 + kOpponentBregmanPlanes) * width * height));
  const ImageBuffer buffer{copy.data(), height, width, width * 6};
  const ImageBuffer set_a{planes.data(), 3 * height, width, width * 4};
  const ImageBuffer set_b{planes.data() + 3 * width * height, 3 * height, width, width * 4};
  const ImageBuffer bregman{planes.data() + 6 * width * height, kOpponentBregmanPlanes * height,
                            width, width * 4};
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  denoise_opponent_rgb16(buffer, early.level, set_a, set_b, bregman, early.early, early.luma,
                         early.chroma, early.mono);
  tv_denoise_luma_rgb16(buffer, 0, late.level, set_a, set_b, late.strength, late.guide_strength);
  return {
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
      1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC};
}

// Seconds to denoise `image` in place.
double denoise(std::vector<uint16_t>& image, int64_t width, int64_t height,
               const OpponentNoiseReduction& nr) {
  const ImageBuffer buffer{image.data(), height, width, width * 6};
  const auto start = std::chrono::steady_clock::now();
  denoise_opponent_rgb16(buffer, nr.level, {}, {}, {}, nr.early, nr.luma, nr.chroma, nr.mono);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of a few batch roads over `raw` (open, preparation, render), with
// `setting`'s noise reduction or none; nothing when a step fails.
std::optional<Timing> batch_road(const std::filesystem::path& raw,
                                 const std::shared_ptr<bench::BenchServices>& services,
                                 const Setting* setting) {
  QVSettings settings;
  if (setting != nullptr) {
    settings.setNoiseReductionType(1);
    settings.setNoiseReductionChrominance(setting->chrominance);
    settings.setNoiseReductionLuminance(setting->luminance);
    settings.setNoiseReductionChromalogic(setting->chromalogic);
    settings.setNoiseReductionEarlyStage(setting->early);
  }
  Timing best;
  for (int run = 0; run < kRoadRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    auto image = QVImageDocument::initWithContentsOfURL(raw, ImageReadOptions{});
    if (!image) return std::nullopt;
    auto processor = QVImageProcessor::initWithMode(ProcessorMode::Batch, services);
    if (!processor) return std::nullopt;
    processor->setImageDocument(std::make_shared<EngineDocument>(image));
    processor->setSettings(&settings);
    if (processor->processImagePrep(true) != 0) return std::nullopt;
    const QVBitmap& source = processor->sourceBitmap();
    std::vector<uint16_t> rendered(source.width * source.height * 3);
    if (processor->processImage(source, rgb48_bitmap(rendered.data(), source.width, source.height),
                                true, true) != 0)
      return std::nullopt;
    const Timing t = {
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
        1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC};
    if (run == 0 || t.wall_ms < best.wall_ms) best = t;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as it is measured
  std::vector<RgbImage> photos;
  try {
    photos = bench::read_sample_photos(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const dispatch::ScopedCpuCount cpus(kBenchCpus);
  _QVImageInfo info{};
  info.iso_speed[0] = kIso;
  std::printf("Poisson-Gaussian noise in linear light: variance %.4f x level + %.4f^2; ISO %u\n",
              kShotGain, kReadNoise, kIso);
  std::printf("%-15s", "setting");
  for (const char* name : bench::kSamplePhotos) std::printf(" %21s", name);
  std::printf(" %8s\n", "ms/MP");
  std::vector<std::vector<uint16_t>> cleans, noisies;
  double megapixels = 0;
  for (size_t p = 0; p < photos.size(); ++p) {
    cleans.push_back(linear_light(photos[p]));
    noisies.push_back(with_noise(cleans.back(), static_cast<uint32_t>(p + 1)));
    megapixels += double(photos[p].width) * photos[p].height / 1e6;
  }
  for (const Setting& setting : kSettings) {
    const OpponentNoiseReduction nr = call_for(setting, info);
    std::printf("%-15s", setting.name);
    double seconds = 0;
    for (size_t p = 0; p < photos.size(); ++p) {
      std::vector<uint16_t> image = noisies[p];
      seconds += denoise(image, photos[p].width, photos[p].height, nr);
      const double before = psnr(cleans[p], noisies[p], photos[p].width, photos[p].height);
      const double after = psnr(cleans[p], image, photos[p].width, photos[p].height);
      std::printf("  %6.2f -> %6.2f dB", before, after);
    }
    std::printf(" %8.1f\n", 1000 * seconds / megapixels);
  }
  const test_support::ScratchDir scratch;
  const std::filesystem::path raw = scratch / "bench.dng";
  try {
    bench::write_bench_raw(raw);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const auto services = std::make_shared<bench::BenchServices>(scratch / "Preferences.plist");
  const int64_t width = bench::kBenchRawWidth, height = bench::kBenchRawHeight;
  const double large_megapixels = static_cast<double>(width * height) / 1e6;
  const std::optional<Timing> without = batch_road(raw, services, nullptr);
  const std::optional<Timing> with = batch_road(raw, services, &kSettings[kDefaultSetting]);
  if (!without || !with) {
    std::fprintf(stderr, "the 24-megapixel raw was not developed\n");
    return 1;
  }
  // The stages are timed at the raw's own ISO, which sets their strengths as on the road.
  _QVImageInfo road_info = info;
  const auto document = QVImageDocument::initWithContentsOfURL(raw, ImageReadOptions{});
  if (!document || document->info() == nullptr) {
    std::fprintf(stderr, "the 24-megapixel raw was not read\n");
    return 1;
  }
  road_info.iso_speed[0] = document->info()->iso_speed[0];
  // The first noisy photograph tiled to the raw's size.
  const RgbImage& tile = photos.front();
  std::vector<uint16_t> large(static_cast<size_t>(width * height * 3));
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        large[static_cast<size_t>((y * width + x) * 3 + c)] = noisies.front()[static_cast<size_t>(
            ((y % tile.height) * tile.width + x % tile.width) * 3 + c)];
  std::vector<float> planes;
  const double added_wall = with->wall_ms - without->wall_ms;
  const double added_cpu = with->cpu_ms - without->cpu_ms;
  std::printf(
      "24 MP batch road (%d processors): %.0f ms (processor time %.0f ms); with the default "
      "noise reduction %.0f ms (processor time %.0f ms): +%.0f ms, +%.0f ms of processor time, "
      "with the Lab colour matching that detail stages bring\n",
      kBenchCpus, without->wall_ms, without->cpu_ms, with->wall_ms, with->cpu_ms, added_wall,
      added_cpu);
  Timing share;
  for (const int cpus : {kBenchCpus, 1}) {
    const dispatch::ScopedCpuCount count(cpus);
    Timing best;
    for (int run = 0; run < kRoadRuns; ++run) {
      const Timing t =
          render_stages(large, width, height, kSettings[kDefaultSetting], road_info, planes);
      if (run == 0 || t.wall_ms < best.wall_ms) best = t;
    }
    if (cpus == kBenchCpus) share = best;
    std::printf(
        "default noise stages on 24 MP at ISO %u, %d processor%s: %.0f ms (%.1f ms/MP; processor time "
        "%.0f ms), %.0f%% of the road without them\n",
        road_info.iso_speed[0], cpus, cpus == 1 ? "" : "s", best.wall_ms, best.wall_ms / large_megapixels, best.cpu_ms,
        100.0 * best.wall_ms / without->wall_ms);
  }
  auto verdict = [](double added, double own) {
    return added <= own ? "within its share" : "over its share";
  };
  std::printf(
      "verdict: the road gains %.0f ms against the stages' own %.0f ms (%s); %.0f ms of "
      "processor time against %.0f ms (%s)\n",
      added_wall, share.wall_ms, verdict(added_wall, share.wall_ms), added_cpu, share.cpu_ms,
      verdict(added_cpu, share.cpu_ms));
  return 0;
}
