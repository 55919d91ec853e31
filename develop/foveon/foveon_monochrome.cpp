#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "demosaic/rl_deconvolve_tiled.h"
#include "develop/foveon/foveon_band_kernels.h"
#include "develop/foveon/foveon_interpolation.h"
#include "develop/foveon/foveon_plane_filters.h"
#include "develop/foveon/foveon_plane_size.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr float kLayerSigmaMin = 0.23f;
constexpr float kSumSigmaMin = 0.25f;
constexpr float kOlderSaturationScale = 12285.0f;
constexpr float kBlendFactor = 0.33f;

uint16_t rounded_sample(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 65535.0f) return 65535;
  return static_cast<uint16_t>(std::lrintf(v));
}

void write_grey(const float* values, uint64_t n, uint16_t* out) {
  for (uint64_t i = 0; i < n; ++i) {
    const uint16_t g = rounded_sample(values[i]);
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = g;
  }
}

void to_float(const uint16_t* plane, SharpenPlane& p) {
  std::copy(plane, plane + p.values.size(), p.values.begin());
}

bool sd9_or_sd10(const char* model) {
  return std::strncmp(model, "SD9", 3) == 0 || std::strncmp(model, "SD10", 4) == 0;
}

float shadow_strength(uint32_t iso, float x) {
  if (iso == 50 || iso == 100) return 0.2f + 0.8f * x;
  if (iso < 400) return 0.3f + 0.7f * x;
  if (iso < 800) return 0.4f + 0.6f * x;
  if (iso < 1600) return 0.6f + 0.4f * x;
  return 0.8f + 0.2f * x;
}

int layer_shift(uint32_t iso) {
  switch (iso) {
    case 400:
      return 2;
    case 800:
      return 3;
    case 1600:
    case 3200:
      return 4;
    default:
      return 1;
  }
}

float smoothing_weight(uint32_t iso) {
  switch (iso) {
    case 200:
      return 32;
    case 400:
      return 16;
    case 800:
      return 8;
    case 1600:
    case 3200:
    case 6400:
      return 4;
    default:
      return 64;
  }
}

}  // namespace

int foveon_interpolate_mono_v2(_QVImageInfo* info, uint16_t* out, const float* m,
                               const FoveonNoiseArguments& args) {
  const std::optional<FoveonPlaneSize> size = foveon_plane_size(info);
  if (!size) return status_code(kFoveonPathFailed);
  const uint64_t n = size->samples();
  const int64_t w = int64_t(size->width), h = int64_t(size->height);
  const float e = float(args.early_strength), x = e / 20;
  const uint32_t iso = foveon_iso(info);
  try {
    SharpenPlane f0(w, h), f1(w, h), f2(w, h), f3(w, h);
    const uint16_t* sources[3] = {foveon_layer(info, *size, 0), foveon_layer(info, *size, 1),
                                  foveon_layer(info, *size, 2)};
    const bool cleaned = foveon_hot_dead_gate(args);
    if (cleaned) {
      uint16_t* planes[3] = {out, out + n, out + 2 * n};
      foveon_hot_dead_filter(info, sources, planes, size->width, size->height,
                             args.hot_threshold, args.dead_threshold);
      std::copy(planes, planes + 3, sources);
    }
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    const float sigma = foveon_luma_sigma(iso, e, true);
    const float spread[3] = {sigma, sigma / (args.soft_look ? 1.25f : 1.5f),
                             sigma / (args.soft_look ? 1.12f : 1.25f)};
    SharpenPlane* layers[3] = {&f1, &f2, &f3};
    for (int k = 0; k < 3; ++k) {
      if (spread[k] >= kLayerSigmaMin) {
        to_float(sources[k], f0);
        foveon_gaussian_blur(f0, *layers[k], spread[k]);
      } else {
        to_float(sources[k], *layers[k]);
      }
      if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    }
    const float blend = std::min(1.0f, foveon_luma_blend(iso, x));
    const bool older =
        info->sigma.is_sigma_sd1 == 0 && foveon_older_generation(info->metadata.model);
    const float threshold = (older ? 128 : 64) * info->sigma.sigma_dp_base_gain;
    const float offset = -3 * info->sigma.sigma_dp_base_gain, scale = (older ? 2.0f : 1.0f) / 3;
    const float sum_sigma = spread[1] * 0.5f;
    if (sum_sigma >= kSumSigmaMin) {
      SharpenPlane sum(w, h);
      foveon_sum_planes(sources[0], sources[1], sources[2], sum.values.data(), n, offset, scale);
      foveon_gaussian_blur(sum, f0, sum_sigma);
    } else {
      foveon_sum_planes(sources[0], sources[1], sources[2], f0.values.data(), n, offset, scale);
    }
    foveon_luma_mix(f1.values.data(), f2.values.data(), f3.values.data(), f0.values.data(),
                    f1.values.data(), n, m[3], m[4], m[5], threshold, blend);
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    const float* result = f1.values.data();
    if (!args.soft_look) {
      const ImageBuffer from{f1.values.data(), h, w, w * int64_t(sizeof(float))};
      const ImageBuffer to{f0.values.data(), h, w, w * int64_t(sizeof(float))};
      rl_deconvolve_tiled(from, to, kFoveonDeconvolutionKernel, 3, 3, kFoveonDeconvolutionIterations);
      result = f0.values.data();
    }
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    write_grey(result, n, out);
    return status_code(kFoveonPathDone);
  } catch (const std::bad_alloc&) {
    return status_code(kFoveonPathFailed);
  }
}

int foveon_interpolate_mono_v1(_QVImageInfo* info, uint16_t* out, const float* m,
                               const FoveonNoiseArguments& args) {
  const std::optional<FoveonPlaneSize> size = foveon_plane_size(info);
  if (!size) return status_code(kFoveonPathFailed);
  const uint64_t n = size->samples(), w = size->width, h = size->height;
  const float x = float(args.early_strength) / 20;
  const uint32_t iso = foveon_iso(info);
  try {
    SharpenPlane b{static_cast<int64_t>(w), static_cast<int64_t>(h)};
    SharpenPlane c{static_cast<int64_t>(w), static_cast<int64_t>(h)};
    std::vector<uint16_t> d(3 * n);
    uint16_t* dk[3] = {d.data(), d.data() + n, d.data() + 2 * n};
    const uint16_t* layer[3] = {foveon_layer(info, *size, 0), foveon_layer(info, *size, 1),
                                foveon_layer(info, *size, 2)};
    const uint16_t* p1 = dk[1];
    if (foveon_hot_dead_gate(args)) {
      foveon_hot_dead_filter(info, layer, dk, w, h, args.hot_threshold, args.dead_threshold);
      if (args.pattern_filter) {
        for (uint16_t* plane : dk) median3x3_u16_inplace(plane, w, h);
      }
      binomial3x3_u16_inplace(dk[0], w, h);
      binomial3x3_u16_inplace(dk[2], w, h);
    } else {
      for (int k : {0, 2}) {
        if (args.pattern_filter) {
          median3x3_u16_copy(layer[k], dk[k], w, h);
          binomial3x3_u16_inplace(dk[k], w, h);
        } else {
          binomial3x3_u16_copy(layer[k], dk[k], w, h);
        }
      }
      if (args.pattern_filter) {
        median3x3_u16_copy(layer[1], dk[1], w, h);
      } else {
        p1 = layer[1];
      }
    }
    const uint16_t* s = info->sigma.foveon_full_sat;
    const float saturation = m[3] * s[0] + m[4] * s[1] + m[5] * s[2];
    const bool older = sd9_or_sd10(info->metadata.model);
    const float f = std::min(1.0f, older ? saturation / kOlderSaturationScale : kBlendFactor);
    const float strength = shadow_strength(iso, x);
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    const float scale = older && iso != 50 && iso != 100 ? float(1u << layer_shift(iso)) : 1.0f;
    for (uint64_t i = 0; i < n; ++i) {
      const float a0 = float(dk[0][i]) * scale, a1 = float(p1[i]) * scale,
                  a2 = float(dk[2][i]) * scale;
      float y = m[3] * a0 + m[4] * a1 + m[5] * a2;
      if (y < saturation) {
        const float wgt = strength * (1 - y / saturation);
        y = y * (1 - wgt) + f * (a0 + a1 + a2) * wgt;
      }
      b.values[i] = !(y > 0) ? 0.0f : std::min(y, 65535.0f);
    }
    const float k3 = smoothing_weight(iso), sum = k3 + 6;
    const std::array<float, 9> kernel = {0.5f / sum, 1 / sum,  0.5f / sum, 1 / sum,   k3 / sum,
                                         1 / sum,    0.5f / sum, 1 / sum,  0.5f / sum};
    convolve_3x3(b, c, kernel);
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    write_grey(c.values.data(), n, out);
    return status_code(kFoveonPathDone);
  } catch (const std::bad_alloc&) {
    return status_code(kFoveonPathFailed);
  }
}
