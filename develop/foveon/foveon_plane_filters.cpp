#include "develop/foveon/foveon_plane_filters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "rawdecoder/record/image_info.h"

namespace {

constexpr float kMarginFraction[] = {0.005f, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.1f};
constexpr int32_t kNoMargin = 65535;

int32_t margin(int32_t level, float base) {
  if (level < 0 || level >= int32_t(std::size(kMarginFraction))) return kNoMargin;
  return static_cast<int32_t>(kMarginFraction[level] * base);
}

template <typename T>
T median3(T a, T b, T c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The filtered values of rows 0 to height - 2 and columns 0 to width - 2, from unfiltered
// inputs, written by `put`.
template <typename T, typename Put>
void median_rows(const T* v, uint64_t w, uint64_t h, Put put) {
  std::vector<T> medians(w * h);
  for (uint64_t r = 0; r < h; ++r) {
    const T* row = v + r * w;
    for (uint64_t c = 0; c + 1 < w; ++c) {
      medians[r * w + c] = median3(c == 0 ? T(0) : row[c - 1], row[c], row[c + 1]);
    }
  }
  for (uint64_t r = 0; r + 1 < h; ++r) {
    for (uint64_t c = 0; c + 1 < w; ++c) {
      put(r, c, median3(r == 0 ? T(0) : medians[(r - 1) * w + c], medians[r * w + c],
                        medians[(r + 1) * w + c]));
    }
  }
}

template <typename Put>
void binomial_rows(const uint16_t* v, uint64_t w, uint64_t h, Put put) {
  std::vector<uint32_t> sums(w * h);
  for (uint64_t r = 0; r < h; ++r) {
    const uint16_t* row = v + r * w;
    for (uint64_t c = 0; c + 1 < w; ++c) {
      sums[r * w + c] = (c == 0 ? 0u : row[c - 1]) + 2u * row[c] + row[c + 1];
    }
  }
  for (uint64_t r = 0; r + 1 < h; ++r) {
    for (uint64_t c = 0; c + 1 < w; ++c) {
      const uint32_t above = r == 0 ? 0 : sums[(r - 1) * w + c];
      put(r, c, uint16_t((above + 2 * sums[r * w + c] + sums[(r + 1) * w + c] + 8) / 16));
    }
  }
}

template <typename T>
void median_inplace(T* plane, uint64_t w, uint64_t h) {
  if (w < 2 || h < 2) return;
  median_rows(plane, w, h, [&](uint64_t r, uint64_t c, T v) { plane[r * w + c] = v; });
}

}  // namespace

bool foveon_older_generation(const char* model) {
  return std::strncmp(model, "SD14", 4) == 0 || std::strncmp(model, "SD10", 4) == 0 ||
         std::strncmp(model, "SD9", 3) == 0;
}

void foveon_hot_dead_filter(const _QVImageInfo* info, const uint16_t* const src[3],
                            uint16_t* const dst[3], uint64_t w, uint64_t h, int32_t hot_level,
                            int32_t dead_level) {
  float base = *std::min_element(std::begin(info->sigma.foveon_full_sat),
                                 std::end(info->sigma.foveon_full_sat));
  if (foveon_older_generation(info->metadata.model)) base /= 2;
  const int32_t hot = margin(hot_level, base), dead = -margin(dead_level, base);
  for (int k = 0; k < 3; ++k) std::memcpy(dst[k], src[k], w * h * sizeof(uint16_t));
  if (w < 3 || h < 3) return;
  for (int k = 0; k < 3; ++k) {
    const uint16_t* s = src[k];
    for (uint64_t r = 1; r + 1 < h; ++r) {
      for (uint64_t c = 1; c + 1 < w; ++c) {
        std::array<int32_t, 8> n = {s[(r - 1) * w + c - 1], s[(r - 1) * w + c], s[(r - 1) * w + c + 1],
                                    s[r * w + c - 1],       s[r * w + c + 1],   s[(r + 1) * w + c - 1],
                                    s[(r + 1) * w + c],     s[(r + 1) * w + c + 1]};
        std::sort(n.begin(), n.end());
        const int32_t median = (n[3] + n[4]) / 2;
        const int32_t spread = (n[5] + n[6]) - (n[1] + n[2]);
        const int32_t d = int32_t{s[r * w + c]} - median;
        if (d > 2 * spread + hot || d < dead - 2 * spread) dst[k][r * w + c] = uint16_t(median);
      }
    }
  }
}

void median3x3_u16_inplace(uint16_t* plane, uint64_t w, uint64_t h) { median_inplace(plane, w, h); }

void median3x3_f32_inplace(float* plane, uint64_t w, uint64_t h) { median_inplace(plane, w, h); }

void median3x3_u16_copy(const uint16_t* plane, uint16_t* dst, uint64_t w, uint64_t h) {
  std::memcpy(dst, plane, w * h * sizeof(uint16_t));
  if (w < 2 || h < 2) return;
  median_rows(plane, w, h, [&](uint64_t r, uint64_t c, uint16_t v) { dst[r * w + c] = v; });
}

void binomial3x3_u16_inplace(uint16_t* plane, uint64_t w, uint64_t h) {
  if (w < 2 || h < 2) return;
  binomial_rows(plane, w, h, [&](uint64_t r, uint64_t c, uint16_t v) { plane[r * w + c] = v; });
}

void binomial3x3_u16_copy(const uint16_t* plane, uint16_t* dst, uint64_t w, uint64_t h) {
  std::memcpy(dst, plane, w * h * sizeof(uint16_t));
  if (w < 2 || h < 2) return;
  binomial_rows(plane, w, h, [&](uint64_t r, uint64_t c, uint16_t v) { dst[r * w + c] = v; });
}
