// Noise reduction quality on natural photographs. Each sample photograph is turned into linear
// light (16 bits) and given Poisson-Gaussian noise: a sample of level v (0 to 1) gets Gaussian
// noise of variance kShotGain x v + kReadNoise^2, the same seed every run. Each setting of the
// table develops it with the render's early noise reduction at ISO 1600; the PSNR against the
// clean photograph (linear, full scale 65535, 8 pixels from each edge left out) is printed
// before and after, with the time per megapixel on 8 processors.
// Last, the default setting's share of the batch road on a 24-megapixel raw of the first noisy
// photograph at ISO 1600. Two batch-mode processors develop it again and again (open,
// preparation, render), one without noise reduction and one with the default setting, each
// keeping its memory from image to image as the job queue's processor does; after each pair of
// images the default noise reduction runs alone on the developed (sRGB) image as the render runs
// it: the early stage on RGB, then in Lab the lightness stage, and back. The medians of the
// rounds are compared, in processor time of all threads (the work, which a busy machine
// inflates less) and in wall time: the time noise reduction adds to the road may not exceed
// its own time alone beyond the spread of those runs.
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
#include <utility>
#include <vector>

#include "app/document/engine_document.h"
#include "app/document/image_document.h"
#include "bench/bench_raw.h"
#include "bench/bench_services.h"
#include "bench/sample_photos.h"
#include "color/icc_builders.h"
#include "color/transform_plan.h"
#include "denoise/noise_reduction_luma.h"
#include "denoise/noise_reduction_opponent.h"
#include "develop/noise/noise_reduction_calls.h"
#include "engine/processing_parameters.h"
#include "engine/processor.h"
#include "engine/render_bands.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/icc/icc_profile.h"
#include "platform/icc/lcms_handles.h"
#include "rawdecoder/record/image_info.h"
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
constexpr int kRounds = 11;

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

uint16_t srgb_encoded(uint16_t linear) {
  const double unit = linear / kWhite;
  const double encoded =
      unit <= 0.0031308 ? 12.92 * unit : 1.055 * std::pow(unit, 1.0 / 2.4) - 0.055;
  return static_cast<uint16_t>(std::lround(encoded * kWhite));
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
  params.noiseReduction.nrVersion = 30;
  params.noiseReduction.nrARadius = static_cast<float>(setting.chrominance) * 0.1f;
  params.noiseReduction.nrBRadius = static_cast<float>(setting.luminance) * 0.1f;
  params.noiseReduction.nrChromalogic = setting.chromalogic;
  params.noiseReduction.nrEarlyStage = static_cast<float>(setting.early);
  return params;
}

OpponentNoiseReduction call_for(const Setting& setting, const _QVImageInfo& info) {
  return opponent_noise_reduction(params_for(setting).noiseReduction, info, 1.0, 1.0, 0);
}

// Wall and processor time of a call in milliseconds; on a busy machine the processor time
// (all threads together) says more of the work than the wall time.
struct Timing {
  double wall_ms = 0;
  double cpu_ms = 0;
};

// The colour matching between an sRGB image and 16-bit Lab, both ways, realised as the render's
// transforms are (our own Lab evaluator for such a chain); null when one cannot be built.
struct LabRoundTrip {
  LcmsContextHandle context{cmsCreateContext(nullptr, nullptr)};
  ColorTransformHandle to_lab, from_lab;

  static std::unique_ptr<LabRoundTrip> make() {
    auto trip = std::make_unique<LabRoundTrip>();
    IccProfileHandle lab;
    if (!trip->context || create_lab_v4_profile(&lab) != 0) return nullptr;
    const IccProfileHandle srgb = icc_profile_create_srgb();
    auto plan = [&](const IccProfileHandle& from, TransformDirection from_way,
                    const IccProfileHandle& to, TransformDirection to_way, uint32_t in,
                    uint32_t out) {
      TransformPlan p;
      p.inputFormat = in;
      p.outputFormat = out;
      p.steps.push_back(
          {icc_profile_retain(from.get()), false, from_way, INTENT_RELATIVE_COLORIMETRIC, false});
      p.steps.push_back(
          {icc_profile_retain(to.get()), false, to_way, INTENT_RELATIVE_COLORIMETRIC, false});
      return p;
    };
    if (realiseTransformPlan(plan(srgb, TransformDirection::DeviceToPCS, lab,
                                    TransformDirection::PCSToDevice, TYPE_RGB_16, TYPE_Lab_16),
                               trip->context.get(), &trip->to_lab) != kColorTransformOK ||
        realiseTransformPlan(plan(lab, TransformDirection::DeviceToPCS, srgb,
                                    TransformDirection::PCSToDevice, TYPE_Lab_16, TYPE_RGB_16),
                               trip->context.get(), &trip->from_lab) != kColorTransformOK)
      return nullptr;
    return trip;
  }
};

// Converts a packed interleaved image in place, in the render's cache-sized bands.
void convert_in_place(std::vector<uint16_t>& image, int64_t width, int64_t height,
                      const ColorTransform& transform) {
  const std::vector<BandStage> stage{[&](const uint16_t* in, uint16_t* out, uint64_t pixels) {
    transform.convert(in, pixels * 6, out, pixels * 6, static_cast<uint32_t>(pixels), 1);
  }};
  runBandPass(static_cast<uint64_t>(width), static_cast<uint64_t>(height), image.data(),
                image.data(), stage, [] { return true; });
}

// The default noise reduction on an sRGB `image` (a copy) as the render runs it: the early
// stage on RGB, then, in Lab, the lightness stage, and back to RGB; the planes are kept
// between calls as the processor keeps them.
Timing render_stages(const std::vector<uint16_t>& image, int64_t width, int64_t height,
                     const Setting& setting, const _QVImageInfo& info, const LabRoundTrip& lab,
                     std::vector<float>& planes) {
  const OpponentNoiseReduction early = call_for(setting, info);
  const LightnessNoiseReduction late =
      lightness_noise_reduction(params_for(setting).noiseReduction, info, 1.0, 1.0, 0);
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
  convert_in_place(copy, width, height, *lab.to_lab);
  tv_denoise_luma_rgb16(buffer, 0, late.level, set_a, set_b, late.strength, late.guide_strength);
  convert_in_place(copy, width, height, *lab.from_lab);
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

// A batch road: as the job queue does, one processor develops every image of the batch and
// keeps its scratch memory from one image to the next.
class BatchRoad {
 public:
  BatchRoad(std::filesystem::path raw, const std::shared_ptr<bench::BenchServices>& services,
            const Setting* setting)
      : raw_(std::move(raw)),
        processor_(QVImageProcessor::initWithMode(ProcessorMode::Batch, services)) {
    if (setting == nullptr) return;
    settings_.setNoiseReductionType(1);
    settings_.setNoiseReductionChrominance(setting->chrominance);
    settings_.setNoiseReductionLuminance(setting->luminance);
    settings_.setNoiseReductionChromalogic(setting->chromalogic);
    settings_.setNoiseReductionEarlyStage(setting->early);
  }

  // The time of one more image (open, preparation, render); nothing when a step fails.
  std::optional<Timing> develop() {
    if (!processor_) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    auto image = QVImageDocument::initWithContentsOfURL(raw_, ImageReadOptions{});
    if (!image) return std::nullopt;
    processor_->setImageDocument(std::make_shared<EngineDocument>(image));
    processor_->setSettings(&settings_);
    if (processor_->processImagePrep(true) != 0) return std::nullopt;
    const QVBitmap& source = processor_->sourceBitmap();
    rendered_.assign(source.width * source.height * 3, 0);
    if (processor_->processImage(
            source, rgb48Bitmap(rendered_.data(), source.width, source.height), true, true) != 0)
      return std::nullopt;
    return Timing{
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
        1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC};
  }

  // The last image developed: interleaved 16-bit RGB, packed rows.
  const std::vector<uint16_t>& rendered() const { return rendered_; }
  int64_t width() const { return static_cast<int64_t>(processor_->sourceBitmap().width); }
  int64_t height() const { return static_cast<int64_t>(processor_->sourceBitmap().height); }

 private:
  std::filesystem::path raw_;
  QVSettings settings_;
  std::shared_ptr<QVImageProcessor> processor_;
  std::vector<uint16_t> rendered_;
};

// Timings of repeated runs, summed up by their median, which one disturbed run cannot move, and
// their spread: the median distance of a run from the median, the resolution of the figure.
struct Series {
  std::vector<Timing> runs;
  Timing median() const { return summary(false); }
  Timing spread() const { return summary(true); }

 private:
  static double middle(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
  }
  Timing summary(bool spread) const {
    std::vector<double> wall, cpu;
    for (const Timing& t : runs) {
      wall.push_back(t.wall_ms);
      cpu.push_back(t.cpu_ms);
    }
    const Timing centre{middle(wall), middle(cpu)};
    if (!spread) return centre;
    for (double& v : wall) v = std::abs(v - centre.wall_ms);
    for (double& v : cpu) v = std::abs(v - centre.cpu_ms);
    return {middle(wall), middle(cpu)};
  }
};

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
  info.metadata.iso_speed[0] = kIso;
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
  // The 24-megapixel raw at the table's ISO: the first noisy photograph tiled to the raw's size
  // and mosaicked (the raw's maker makes sRGB-encoded samples linear again).
  const RgbImage& tile = photos.front();
  const int64_t width = bench::kBenchRawWidth, height = bench::kBenchRawHeight;
  std::vector<uint16_t> noisy_encoded(noisies.front().size());
  std::transform(noisies.front().begin(), noisies.front().end(), noisy_encoded.begin(),
                 [](uint16_t v) { return srgb_encoded(v); });
  RgbImage large{static_cast<int>(width), static_cast<int>(height), 65535, {}};
  large.samples.resize(static_cast<size_t>(width * height * 3));
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        large.samples[static_cast<size_t>((y * width + x) * 3 + c)] =
            noisy_encoded[static_cast<size_t>(
                ((y % tile.height) * tile.width + x % tile.width) * 3 + c)];
  const test_support::ScratchDir scratch;
  const std::filesystem::path raw = scratch / "noisy.dng";
  try {
    bench::write_bench_raw(raw, large, kIso);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const auto services = std::make_shared<bench::BenchServices>(scratch / "Preferences.plist");
  BatchRoad plain(raw, services, nullptr);
  BatchRoad denoised(raw, services, &kSettings[kDefaultSetting]);
  const std::unique_ptr<LabRoundTrip> lab = LabRoundTrip::make();
  // The first image of each road faults its memory in, as only a batch's first image does.
  if (!lab || !plain.develop() || !denoised.develop()) {
    std::fprintf(stderr, "the 24-megapixel raw was not developed\n");
    return 1;
  }
  // The stages run on the road's developed image at the raw's ISO (the table's), which sets
  // their strengths as on the road.
  const double megapixels_rendered = static_cast<double>(plain.width() * plain.height()) / 1e6;
  std::vector<float> planes;
  // Rounds of the three, so that a slow spell of the machine falls on all of them.
  Series without, with, stages;
  for (int round = 0; round < kRounds; ++round) {
    const std::optional<Timing> a = plain.develop();
    const std::optional<Timing> b = denoised.develop();
    if (!a || !b) {
      std::fprintf(stderr, "the 24-megapixel raw was not developed\n");
      return 1;
    }
    without.runs.push_back(*a);
    with.runs.push_back(*b);
    stages.runs.push_back(render_stages(plain.rendered(), plain.width(), plain.height(),
                                        kSettings[kDefaultSetting], info, *lab, planes));
  }
  const Timing road = without.median(), road_nr = with.median(), share = stages.median();
  const Timing resolution = stages.spread();
  const double added_wall = road_nr.wall_ms - road.wall_ms;
  const double added_cpu = road_nr.cpu_ms - road.cpu_ms;
  std::printf(
      "24 MP batch road, ISO %u (%d processors, medians of %d images): %.0f ms (processor time "
      "%.0f ms); with the default noise reduction %.0f ms (processor time %.0f ms): +%.0f ms, "
      "+%.0f ms of processor time, with the Lab colour matching that detail stages bring\n",
      info.metadata.iso_speed[0], kBenchCpus, kRounds, road.wall_ms, road.cpu_ms, road_nr.wall_ms,
      road_nr.cpu_ms, added_wall, added_cpu);
  std::printf(
      "default noise reduction alone on the road's developed 24 MP (the stages and their Lab "
      "round trip): %.0f ms +- %.0f (%.1f ms/MP; "
      "processor time %.0f ms +- %.0f), %.0f%% of the road without them\n",
      share.wall_ms, resolution.wall_ms, share.wall_ms / megapixels_rendered, share.cpu_ms,
      resolution.cpu_ms, 100.0 * share.wall_ms / road.wall_ms);
  {
    const dispatch::ScopedCpuCount one(1);
    const Timing t = render_stages(plain.rendered(), plain.width(), plain.height(),
                                   kSettings[kDefaultSetting], info, *lab, planes);
    std::printf(
        "the same with bands for 1 processor: %.0f ms (%.1f ms/MP; processor time %.0f ms)\n",
        t.wall_ms, t.wall_ms / megapixels_rendered, t.cpu_ms);
  }
  // Two measurements of the same work differ by their noise, so a gain within the stages' own
  // spread is no measurable excess.
  auto verdict = [](double added, double own, double noise) {
    return added <= own + noise ? "within its share" : "over its share";
  };
  std::printf(
      "verdict: the road gains %.0f ms of processor time against noise reduction's own %.0f +- "
      "%.0f ms "
      "(%s); %.0f ms of wall time against %.0f +- %.0f ms (%s)\n",
      added_cpu, share.cpu_ms, resolution.cpu_ms,
      verdict(added_cpu, share.cpu_ms, resolution.cpu_ms), added_wall, share.wall_ms,
      resolution.wall_ms, verdict(added_wall, share.wall_ms, resolution.wall_ms));
  return 0;
}
