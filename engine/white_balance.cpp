#include "engine/white_balance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/imaging/row_bands.h"

namespace {

bool usable(const ImageBuffer& image) {
  return image.data != nullptr && image.width > 0 && image.height > 0 &&
         image.width <= std::numeric_limits<int64_t>::max() / 6 &&
         image.row_bytes >= image.width * 6;
}

// Scales from three positive channel means.
WhiteBalanceScales scalesFromMeans(double red, double green, double blue) {
  const double m = std::max({red, green, blue});
  const auto to_green = static_cast<float>(m / green);
  return {static_cast<float>(m / red) / to_green, 1.0f, static_cast<float>(m / blue) / to_green};
}

double luminance(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

}  // namespace

WhiteBalanceScales grayWorldScales(const ImageBuffer& image, int64_t black, uint16_t lower,
                                     uint16_t upper) {
  std::array<int64_t, 3> sums{};
  int64_t count = 0;
  if (usable(image)) {
    // Whole numbers: the bands' sums add up to the same total in any order.
    std::mutex total;
    for_each_row_band(image.height, [&](int64_t begin, int64_t end) {
      std::array<int64_t, 3> band_sums{};
      int64_t band_count = 0;
      for (int64_t y = begin; y < end; ++y) {
        const uint16_t* p = image_row<const uint16_t>(image, y);
        for (int64_t x = 0; x < image.width; ++x, p += 3) {
          if (p[0] > lower && p[1] > lower && p[2] > lower && p[0] < upper && p[1] < upper &&
              p[2] < upper) {
            for (size_t c = 0; c < 3; ++c) band_sums[c] += p[c] - black;
            ++band_count;
          }
        }
      }
      const std::lock_guard lock(total);
      for (size_t c = 0; c < 3; ++c) sums[c] += band_sums[c];
      count += band_count;
    });
  }
  std::array<double, 3> means{};
  for (size_t c = 0; c < 3; ++c) {
    means[c] = sums[c] != 0 ? static_cast<double>(sums[c]) / static_cast<double>(count) : 1.0;
  }
  // A black level above the lower bound could leave a sum below zero.
  if (means[0] <= 0.0 || means[1] <= 0.0 || means[2] <= 0.0) return {};
  return scalesFromMeans(means[0], means[1], means[2]);
}

std::optional<WhiteBalanceScales> whitePatchScales(const ImageBuffer& image, int64_t black,
                                                     double max_value) {
  if (!usable(image) || !(max_value > 0.0)) return std::nullopt;
  const auto b0 = static_cast<double>(black);
  std::array<int64_t, 256> histogram{};
  double brightest = 0.0;
  const auto for_each_counted = [&](const auto& visit) {
    for (int64_t y = 0; y < image.height; ++y) {
      const uint16_t* p = image_row<const uint16_t>(image, y);
      for (int64_t x = 0; x < image.width; ++x, p += 3) {
        const double r = p[0] - b0, g = p[1] - b0, b = p[2] - b0;
        if (r < max_value && g < max_value && b < max_value) visit(r, g, b, luminance(r, g, b));
      }
    }
  };
  for_each_counted([&](double, double, double, double lum) {
    brightest = std::max(brightest, lum);
    // Pixels darker than the black level belong to the darkest bin, not (wrapped) the top.
    const double bin = std::clamp(std::trunc(lum * 255.0 / max_value), 0.0, 255.0);
    ++histogram[static_cast<size_t>(bin)];
  });

  const auto pixels = static_cast<float>(image.width) * static_cast<float>(image.height);
  const auto wanted = static_cast<int64_t>(pixels * 0.015f);
  int threshold_bin = -1;
  int64_t running = 0;
  for (int bin = 255; bin >= 0; --bin) {
    running += histogram[static_cast<size_t>(bin)];
    if (running >= wanted) {
      threshold_bin = bin;
      break;
    }
  }
  const double threshold = max_value * threshold_bin / 255.0;
  std::array<double, 3> sums{};
  int64_t count = 0;
  for_each_counted([&](double r, double g, double b, double lum) {
    if (lum >= threshold && lum <= brightest) {
      sums[0] += r;
      sums[1] += g;
      sums[2] += b;
      ++count;
    }
  });
  if (count == 0) return std::nullopt;
  const auto n = static_cast<double>(count);
  if (!(sums[0] > 0.0 && sums[1] > 0.0 && sums[2] > 0.0)) return std::nullopt;
  return scalesFromMeans(sums[0] / n, sums[1] / n, sums[2] / n);
}

std::optional<WhiteBalanceScales> recordWhitePatchScales(const _QVImageInfo& info) {
  std::array<int64_t, 4> sums{}, counts{};
  for (uint32_t row = 0; row < 8; ++row) {
    for (uint32_t col = 0; col < 8; ++col) {
      const int64_t value = info.colour.white[row][col];
      if (value <= info.levels.black) continue;
      const uint32_t shift = 2 * (((2 * row) & 14) + (col & 1));
      const size_t colour = (info.filters >> shift) & 3;
      sums[colour] += value - info.levels.black;
      ++counts[colour];
    }
  }
  std::array<int64_t, 3> means{};
  for (size_t c = 0; c < 3; ++c) means[c] = counts[c] != 0 ? sums[c] / counts[c] : 0;
  if (std::min({means[0], means[1], means[2]}) == 0) return std::nullopt;
  return scalesFromMeans(static_cast<double>(means[0]), static_cast<double>(means[1]),
                           static_cast<double>(means[2]));
}
