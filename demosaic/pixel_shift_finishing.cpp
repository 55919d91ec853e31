#include "demosaic/pixel_shift_finishing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "demosaic/half_pixel_recentring.h"
#include "rawdecoder/loaders/memory_failure.h"

namespace {

constexpr int kSamples = 3;
constexpr int32_t kLargestScaledWhite = 19999;  // four times more still fits 16 bits
constexpr int kLevelScale = 4;
constexpr int64_t kBorder = 2;
constexpr float kAgreement = 64.0f;  // the difference at which both images weigh the same

uint16_t saturate(int64_t value) {
  return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
}

// sum(y, x) = the 2 x 2 block from (y, x) down and right, saturating where a sum would not fit
// 16 bits; the last row and column repeat the ones before them.
void box_sum(const uint16_t* image, uint16_t* sum, int64_t w, int64_t h) {
  const int64_t row = w * kSamples;
  for (int64_t y = 0; y + 1 < h; ++y) {
    for (int64_t x = 0; x + 1 < w; ++x) {
      const uint16_t* p = image + y * row + x * kSamples;
      for (int c = 0; c < kSamples; ++c) {
        sum[y * row + x * kSamples + c] =
            saturate(int64_t{p[c]} + p[c + kSamples] + p[c + row] + p[c + row + kSamples]);
      }
    }
    std::copy_n(sum + y * row + (w - 2) * kSamples, kSamples, sum + y * row + (w - 1) * kSamples);
  }
  std::copy_n(sum + (h - 2) * row, row, sum + (h - 1) * row);
}

// Only the levels the develop road reads change, from the loaded ones: a document loaded again
// keeps its identified levels and is not scaled twice.
void scale_levels(_QVImageInfo* info) {
  if (info->levels.maximum > kLargestScaledWhite) return;
  const auto scaled = [](int32_t level) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{level} * kLevelScale, INT32_MIN, INT32_MAX));
  };
  info->levels.final_maximum = scaled(info->levels.maximum);
  info->levels.final_black = scaled(info->levels.black);
}

// Each interior pixel I against its re-centred sum Q: with D the largest |Q - 4I| of its
// samples, 4I weighs 64 / (D + 64) and Q the rest.
void blend(_QVImageInfo* info, uint16_t* image, const uint16_t* recentred, int64_t w, int64_t h) {
  if (w <= 2 * kBorder || h <= 2 * kBorder) return;
  const int64_t row = w * kSamples;
  for (int64_t y = kBorder; y < h - kBorder; ++y) {
    if (loading_cancelled(info)) return;
    for (int64_t x = kBorder; x < w - kBorder; ++x) {
      uint16_t* pixel = image + y * row + x * kSamples;
      const uint16_t* q = recentred + y * row + x * kSamples;
      int64_t d = 0;
      for (int c = 0; c < kSamples; ++c) {
        d = std::max(d, std::abs(int64_t{q[c]} - kLevelScale * int64_t{pixel[c]}));
      }
      const float weight = kAgreement / (float(d) + kAgreement);
      for (int c = 0; c < kSamples; ++c) {
        const float four = float(kLevelScale * pixel[c]);
        pixel[c] = d == 0 ? saturate(kLevelScale * int64_t{pixel[c]})
                          : saturate(int64_t(weight * four + (1.0f - weight) * float(q[c])));
      }
    }
  }
}

}  // namespace

int32_t finish_pixel_shift(_QVImageInfo* info) {
  const PixelShiftRecentring kind = info->pixel_shift_recentring;
  if (kind == PixelShiftRecentring::kNone) return status_code(kStatusSuccess);
  const int64_t w = info->geometry.raw_width, h = info->geometry.raw_height;
  const std::optional<uint64_t> samples = sample_count({w, h, kSamples});
  if (!buffer_holds(info->img_pix, info->img_pix_size, samples) || *samples == 0) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return info->error_code;
  }
  const auto no_memory = [info, kind] {
    info->error_code =
        status_code(kind == PixelShiftRecentring::kSony ? kNoMemoryShownAsDataError
                                                        : kNoMemoryShownAsMissingInput);
    return shown_failure_number(info->error_code);
  };
  std::vector<uint16_t> sum;
  try {
    sum.assign(*samples, 0);
  } catch (const std::bad_alloc&) {
    return no_memory();
  }
  if (w > 1 && h > 1) box_sum(info->img_pix, sum.data(), w, h);
  const int recentred = kind == PixelShiftRecentring::kSony ? recenter_rgb_rl3(sum.data(), w, h)
                                                            : recenter_rgb_rl7(sum.data(), w, h);
  if (recentred != 0) return no_memory();
  scale_levels(info);
  blend(info, info->img_pix, sum.data(), w, h);
  info->pixel_shift_recentring = PixelShiftRecentring::kNone;
  return status_code(kStatusSuccess);
}
