#include "platform/dng/dng_gain_table_map.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_map_grid.h"
#include "platform/dng/dng_stream.h"

std::unique_ptr<dng_gain_table_map> dng_gain_table_map::GetStream(dng_stream& stream) {
  auto map = std::make_unique<dng_gain_table_map>();
  map->fPointsV = stream.Get_uint32();
  map->fPointsH = stream.Get_uint32();
  map->fSpacingV = stream.Get_real64();
  map->fSpacingH = stream.Get_real64();
  map->fOriginV = stream.Get_real64();
  map->fOriginH = stream.Get_real64();
  map->fPointsN = stream.Get_uint32();
  for (float& weight : map->fInputWeights) weight = stream.Get_real32();
  if (map->fPointsV == 0 || map->fPointsH == 0 || map->fPointsN == 0 ||
      !std::isfinite(map->fOriginV) || !std::isfinite(map->fOriginH) ||
      !usable_spacing(map->fPointsV, map->fSpacingV) ||
      !usable_spacing(map->fPointsH, map->fSpacingH))
    ThrowBadFormat("ProfileGainTableMap grid");
  for (float weight : map->fInputWeights)
    if (!std::isfinite(weight)) ThrowBadFormat("ProfileGainTableMap weights");
  const uint64_t gains = uint64_t{map->fPointsV} * map->fPointsH * map->fPointsN;
  if (gains > kMaxGains || stream.Position() > stream.Length() ||
      gains > (stream.Length() - stream.Position()) / 4)
    ThrowBadFormat("ProfileGainTableMap cut short");
  map->fGains.resize(gains);
  for (float& gain : map->fGains) {
    gain = stream.Get_real32();
    if (!std::isfinite(gain)) ThrowBadFormat("ProfileGainTableMap gains");
  }
  return map;
}

float dng_gain_table_map::Gain(double rowIndex, double colIndex, float mix) const {
  const auto r0 = static_cast<uint32_t>(rowIndex);
  const auto c0 = static_cast<uint32_t>(colIndex);
  const uint32_t r1 = std::min(r0 + 1, fPointsV - 1);
  const uint32_t c1 = std::min(c0 + 1, fPointsH - 1);
  const double fr = rowIndex - r0;
  const double fc = colIndex - c0;
  const double n = static_cast<double>(mix) * (fPointsN - 1);
  const auto n0 = std::min(static_cast<uint32_t>(n), fPointsN - 1);
  const uint32_t n1 = std::min(n0 + 1, fPointsN - 1);
  const double fn = n - n0;
  auto at = [&](uint32_t r, uint32_t c) {
    const uint64_t base = (uint64_t{r} * fPointsH + c) * fPointsN;
    return fGains[base + n0] * (1.0 - fn) + fGains[base + n1] * fn;
  };
  const double top = at(r0, c0) + (at(r0, c1) - at(r0, c0)) * fc;
  const double bottom = at(r1, c0) + (at(r1, c1) - at(r1, c0)) * fc;
  return static_cast<float>(top + (bottom - top) * fr);
}

void dng_gain_table_map::Apply(float* r, float* g, float* b, uint32_t count, int32_t row,
                               int32_t col, const dng_rect& imageBounds, float weight) const {
  const double height = imageBounds.H();
  const double width = imageBounds.W();
  if (height <= 0 || width <= 0) return;
  const double rowIndex =
      grid_index((row - imageBounds.t + 0.5) / height, fOriginV, fSpacingV, fPointsV);
  const auto& w = fInputWeights;
  for (uint32_t i = 0; i < count; ++i) {
    const double colIndex = grid_index((int64_t{col} + i - imageBounds.l + 0.5) / width, fOriginH,
                                       fSpacingH, fPointsH);
    const float low = std::min({r[i], g[i], b[i]});
    const float high = std::max({r[i], g[i], b[i]});
    float mix = (w[0] * r[i] + w[1] * g[i] + w[2] * b[i] + w[3] * low + w[4] * high) * weight;
    mix = std::isfinite(mix) ? std::clamp(mix, 0.0f, 1.0f) : 0.0f;
    const float gain = Gain(rowIndex, colIndex, mix);
    r[i] *= gain;
    g[i] *= gain;
    b[i] *= gain;
  }
}
