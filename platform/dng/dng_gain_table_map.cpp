/*
 * Reads a grid of gain tables and brightens or darkens runs of pixels with them. GetStream builds
 * a map only from finite weights and gains within the size limit, and Apply relies on that when it
 * indexes fGains without further checks. Each pixel gets one gain, shared by its three channels,
 * so their ratios are kept.
 */
#include "platform/dng/dng_gain_table_map.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_stream.h"

std::unique_ptr<dng_gain_table_map> dng_gain_table_map::GetStream(dng_stream& stream) {
  auto map = std::make_unique<dng_gain_table_map>();
  map->fGrid.Read(stream, "ProfileGainTableMap grid");
  map->fPointsN = stream.Get_uint32();
  for (float& weight : map->fInputWeights) weight = stream.Get_real32();
  if (map->fPointsN == 0) ThrowBadFormat("ProfileGainTableMap table");
  for (float weight : map->fInputWeights)
    if (!std::isfinite(weight)) ThrowBadFormat("ProfileGainTableMap weights");
  // Each factor is below 2^32, so the grid's point count cannot overflow, but the table size
  // times it can: the grid is checked on its own first.
  const uint64_t points = uint64_t{map->fGrid.fPointsV} * map->fGrid.fPointsH;
  if (points > kMaxGains || map->fPointsN > kMaxGains)
    ThrowBadFormat("ProfileGainTableMap cut short");
  // Both factors are at most 2^24 here, so the product is at most 2^48 and fits.
  const uint64_t gains = points * map->fPointsN;
  // The position test comes before the subtraction, which is unsigned and would wrap for a
  // position past the end.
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

void dng_gain_table_map::Apply(float* r, float* g, float* b, uint32_t count, int32_t row,
                               int32_t col, const dng_rect& imageBounds, float weight) const {
  if (imageBounds.IsEmpty()) return;
  const double rowIndex = fGrid.RowIndex(row, imageBounds);
  const auto& w = fInputWeights;
  for (uint32_t i = 0; i < count; ++i) {
    const double colIndex = fGrid.ColIndex(int64_t{col} + i, imageBounds);
    const float low = std::min({r[i], g[i], b[i]});
    const float high = std::max({r[i], g[i], b[i]});
    float mix = (w[0] * r[i] + w[1] * g[i] + w[2] * b[i] + w[3] * low + w[4] * high) * weight;
    // A NaN would pass through clamp unchanged and make the integer conversion below undefined, so
    // it becomes 0 first.
    mix = std::isfinite(mix) ? std::clamp(mix, 0.0f, 1.0f) : 0.0f;
    // The two table entries around the mix, at every grid point.
    const double n = static_cast<double>(mix) * (fPointsN - 1);
    // With 5 entries, a mix of 0.6 gives n = 2.4, so entries 2 and 3 are blended 0.6 to 0.4. A mix
    // of 1 gives entry 4 twice.
    const auto n0 = std::min(static_cast<uint32_t>(n), fPointsN - 1);
    const uint32_t n1 = std::min(n0 + 1, fPointsN - 1);
    const double fn = n - n0;
    const auto gain = static_cast<float>(
        fGrid.Interpolate(rowIndex, colIndex, [&](uint32_t gridRow, uint32_t gridCol) {
          const uint64_t base = (uint64_t{gridRow} * fGrid.fPointsH + gridCol) * fPointsN;
          return fGains[base + n0] * (1.0 - fn) + fGains[base + n1] * fn;
        }));
    r[i] *= gain;
    g[i] *= gain;
    b[i] *= gain;
  }
}
