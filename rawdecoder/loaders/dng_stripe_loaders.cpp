#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/memory_failure.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr uint64_t kStripeColumns = 3;
// Samples become floats as fractions of 14 bits; only the way back to 16 bits matters.
constexpr float kSampleToFloat = 1.0f / 16383.0f;
constexpr int kLanczosLobes = 3;
constexpr float kDiagonalWeight = 0.2f;

using Reader = bool (*)(_QVImageInfo* info, std::span<uint16_t> plane);

// A float plane of `width` x `height` values, row by row.
struct FloatPlane {
  uint64_t width;
  uint64_t height;
  HeapArray<float> values;

  float* row(uint64_t r) const { return values.get() + r * width; }
  // The value at (r, c) with rows and columns outside the plane taken from its edge.
  float edge_extended(int64_t r, int64_t c) const {
    r = std::clamp<int64_t>(r, 0, int64_t(height) - 1);
    c = std::clamp<int64_t>(c, 0, int64_t(width) - 1);
    return values.get()[uint64_t(r) * width + uint64_t(c)];
  }
};

FloatPlane float_plane(uint64_t width, uint64_t height) {
  return {width, height, heap_array_zeroed<float>(width * height)};
}

float lanczos(float x) {
  if (x == 0.0f) return 1.0f;
  if (std::fabs(x) >= kLanczosLobes) return 0.0f;
  const float pi_x = std::numbers::pi_v<float> * x;
  return kLanczosLobes * std::sin(pi_x) * std::sin(pi_x / kLanczosLobes) / (pi_x * pi_x);
}

// The taps of one output column of a stretch from `narrow` to `wide` columns: pixel centres
// aligned, columns past the edges taken from the edge, weights summing to 1.
struct Taps {
  int64_t first;
  float weights[2 * kLanczosLobes];
};

std::vector<Taps> stretch_taps(uint64_t narrow, uint64_t wide) {
  std::vector<Taps> taps(wide);
  const float ratio = float(narrow) / float(wide);
  for (uint64_t x = 0; x < wide; ++x) {
    const float source = (float(x) + 0.5f) * ratio - 0.5f;
    Taps& t = taps[x];
    t.first = int64_t(std::floor(source)) - (kLanczosLobes - 1);
    float sum = 0;
    for (int k = 0; k < 2 * kLanczosLobes; ++k) {
      t.weights[k] = lanczos(source - float(t.first + k));
      sum += t.weights[k];
    }
    for (float& w : t.weights) w /= sum;
  }
  return taps;
}

void stretch(const FloatPlane& narrow, const FloatPlane& wide, const std::vector<Taps>& taps) {
  for (uint64_t r = 0; r < wide.height; ++r) {
    float* out = wide.row(r);
    for (uint64_t x = 0; x < wide.width; ++x) {
      float value = 0;
      for (int k = 0; k < 2 * kLanczosLobes; ++k) {
        value += taps[x].weights[k] * narrow.edge_extended(int64_t(r), taps[x].first + k);
      }
      out[x] = value;
    }
  }
}

// The sample and its four diagonal neighbours, a fifth each.
void smooth(const FloatPlane& in, const FloatPlane& out) {
  for (int64_t r = 0; r < int64_t(in.height); ++r) {
    float* row = out.row(uint64_t(r));
    for (int64_t c = 0; c < int64_t(in.width); ++c) {
      row[c] = kDiagonalWeight *
               (in.edge_extended(r, c) + in.edge_extended(r - 1, c - 1) +
                in.edge_extended(r - 1, c + 1) + in.edge_extended(r + 1, c - 1) +
                in.edge_extended(r + 1, c + 1));
    }
  }
}

uint16_t to_sample(float value) {
  return static_cast<uint16_t>(std::clamp(std::lround(value / kSampleToFloat), 0L, 65535L));
}

// Each colour from its own columns (red 3k + 2, green 3k + 1, blue 3k), stretched to the full
// width, smoothed and stored into img_pix.
bool build_channels(_QVImageInfo* info, std::span<const uint16_t> raw, uint64_t width,
                    uint64_t height) {
  const uint64_t narrow_width = width / kStripeColumns;
  FloatPlane narrow = float_plane(narrow_width, height);
  FloatPlane wide = float_plane(width, height), smoothed = float_plane(width, height);
  if (!narrow.values || !wide.values || !smoothed.values) {
    info->error_code = status_code(kNoMemoryShownAsMissingInput);
    return false;
  }
  const std::vector<Taps> taps = stretch_taps(narrow_width, width);
  for (uint64_t c = 0; c < kRgbColours; ++c) {
    const uint64_t column = kStripeColumns - 1 - c;
    for (uint64_t r = 0; r < height; ++r) {
      for (uint64_t k = 0; k < narrow_width; ++k) {
        narrow.row(r)[k] = raw[r * width + kStripeColumns * k + column] * kSampleToFloat;
      }
    }
    stretch(narrow, wide, taps);
    smooth(wide, smoothed);
    for (uint64_t r = 0; r < height; ++r) {
      for (uint64_t x = 0; x < width; ++x) {
        info->img_pix[(r * width + x) * kRgbColours + c] = to_sample(smoothed.row(r)[x]);
      }
    }
  }
  return true;
}

void load_dng_stripes(_QVImageInfo* info, Reader read) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  // Fewer than three columns leave a colour without samples.
  if (f.raw_width < kStripeColumns || f.raw_height == 0) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  if (info->img_pix == nullptr) {
    info->error_code = status_code(kDngMissingInput);
    return;
  }
  if (!read_full_pixel_frame(info, &f)) return;
  const uint64_t samples = f.raw_width * f.raw_height;
  HeapArray<uint16_t> raw = heap_array_zeroed<uint16_t>(samples);
  if (!raw) {
    info->error_code = status_code(kNoMemoryShownAsMissingInput);
    return;
  }
  const std::span<uint16_t> plane(raw.get(), samples);
  // A damaged stream or a cancel leaves a frame that is not worth the channel passes.
  if (!read(info, plane) || info->error_code != 0) return;
  linearise_dng_samples(plane, info->dng.dng_img_data);
  build_channels(info, plane, f.raw_width, f.raw_height);
}

}  // namespace

void load_dng_stripe_raw(_QVImageInfo* info) { load_dng_stripes(info, read_dng_cfa_samples); }

void load_dng_stripe_ljpeg_raw(_QVImageInfo* info) {
  load_dng_stripes(info, decode_dng_ljpeg_samples);
}
