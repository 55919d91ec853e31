// Noise reduction quality on natural photographs. Each sample photograph is turned into linear
// light (16 bits) and given Poisson-Gaussian noise: a sample of level v (0 to 1) gets Gaussian
// noise of variance kShotGain x v + kReadNoise^2, the same seed every run. Each setting of the
// table develops it with the render's early noise reduction at ISO 1600; the PSNR against the
// clean photograph (linear, full scale 65535, 8 pixels from each edge left out) is printed
// before and after, with the time per megapixel on 8 processors. Last, the default setting's
// time on a 24-megapixel image (a photograph tiled to 6000 x 4000).
// Usage: noise_bench [PHOTO_FOLDER]
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <random>
#include <vector>

#include "bench/sample_photos.h"
#include "engine/noise_reduction_opponent.h"
#include "engine/noise_reduction_stage.h"
#include "engine/processing_parameters.h"
#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/image_info.h"
#include "tests/support/test_chart.h"

namespace {

using test_support::RgbImage;

constexpr double kShotGain = 0.02;    // variance per unit of linear signal
constexpr double kReadNoise = 0.015;  // standard deviation at black
constexpr uint32_t kIso = 1600;
constexpr int kBorder = 8;
constexpr double kWhite = 65535.0;
constexpr int kBenchCpus = 8;
constexpr int64_t kLargeWidth = 6000, kLargeHeight = 4000;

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

OpponentNoiseReduction call_for(const Setting& setting, const _QVImageInfo& info) {
  ProcessingParameters params;
  params.nrVersion = 30;
  params.nrARadius = static_cast<float>(setting.chrominance) * 0.1f;
  params.nrBRadius = static_cast<float>(setting.luminance) * 0.1f;
  params.nrChromalogic = setting.chromalogic;
  params.nrEarlyStage = static_cast<float>(setting.early);
  return opponent_noise_reduction(params, info, 1.0, 0);
}

// Seconds to denoise `image` in place.
double denoise(std::vector<uint16_t>& image, int64_t width, int64_t height,
               const OpponentNoiseReduction& nr) {
  const ImageBuffer buffer{image.data(), height, width, width * 6};
  const auto start = std::chrono::steady_clock::now();
  denoise_opponent_rgb16(buffer, nr.level, {}, {}, nr.early, nr.luma, nr.chroma, nr.mono);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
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
  // A 24-megapixel image: the first photograph's noisy version tiled.
  const RgbImage& tile = photos.front();
  std::vector<uint16_t> large(static_cast<size_t>(kLargeWidth * kLargeHeight * 3));
  for (int64_t y = 0; y < kLargeHeight; ++y)
    for (int64_t x = 0; x < kLargeWidth; ++x)
      for (int c = 0; c < 3; ++c)
        large[static_cast<size_t>((y * kLargeWidth + x) * 3 + c)] =
            noisies.front()[static_cast<size_t>(
                ((y % tile.height) * tile.width + x % tile.width) * 3 + c)];
  const double seconds =
      denoise(large, kLargeWidth, kLargeHeight, call_for(kSettings[kDefaultSetting], info));
  std::printf("default setting on %lld x %lld: %.0f ms\n", static_cast<long long>(kLargeWidth),
              static_cast<long long>(kLargeHeight), 1000 * seconds);
  return 0;
}
