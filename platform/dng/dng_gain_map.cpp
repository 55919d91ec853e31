#include "platform/dng/dng_gain_map.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_opcode_samples.h"
#include "platform/dng/dng_stream.h"

namespace {

bool usable_spacing(uint32_t points, double spacing) {
  return points == 1 || (std::isfinite(spacing) && spacing > 0.0);
}

// Position `relative` on a grid of `points` points: a fractional index inside the grid.
double grid_index(double relative, double origin, double spacing, uint32_t points) {
  if (points == 1) return 0.0;
  const double index = (relative - origin) / spacing;
  return std::clamp(index, 0.0, static_cast<double>(points - 1));
}

}  // namespace

dng_opcode_GainMap::dng_opcode_GainMap(uint32_t minVersion, uint32_t flags, dng_stream& stream)
    : dng_inplace_opcode(dngOpcode_GainMap, minVersion, flags, stream) {
  fPointsV = stream.Get_uint32();
  fPointsH = stream.Get_uint32();
  fSpacingV = stream.Get_real64();
  fSpacingH = stream.Get_real64();
  fOriginV = stream.Get_real64();
  fOriginH = stream.Get_real64();
  fMapPlanes = stream.Get_uint32();
  if (fPointsV == 0 || fPointsH == 0 || fMapPlanes == 0 || !std::isfinite(fOriginV) ||
      !std::isfinite(fOriginH) || !usable_spacing(fPointsV, fSpacingV) ||
      !usable_spacing(fPointsH, fSpacingH)) {
    ThrowBadFormat("GainMap grid");
  }
  // Each factor is checked against what is left, so their product cannot wrap.
  const uint64_t room = (stream.Length() - stream.Position()) / 4;
  if (fPointsV > room || fPointsH > room / fPointsV ||
      fMapPlanes > room / (uint64_t{fPointsV} * fPointsH)) {
    ThrowBadFormat("GainMap cut short");
  }
  fGains.resize(uint64_t{fPointsV} * fPointsH * fMapPlanes);
  for (float& gain : fGains) gain = stream.Get_real32();
}

float dng_opcode_GainMap::Gain(double rowIndex, double colIndex, uint32_t mapPlane) const {
  const auto r0 = static_cast<uint32_t>(rowIndex);
  const auto c0 = static_cast<uint32_t>(colIndex);
  const uint32_t r1 = std::min(r0 + 1, fPointsV - 1);
  const uint32_t c1 = std::min(c0 + 1, fPointsH - 1);
  const double fr = rowIndex - r0;
  const double fc = colIndex - c0;
  auto at = [&](uint32_t r, uint32_t c) {
    return static_cast<double>(fGains[(uint64_t{r} * fPointsH + c) * fMapPlanes + mapPlane]);
  };
  const double top = at(r0, c0) + (at(r0, c1) - at(r0, c0)) * fc;
  const double bottom = at(r1, c0) + (at(r1, c1) - at(r1, c0)) * fc;
  return static_cast<float>(top + (bottom - top) * fr);
}

void dng_opcode_GainMap::ProcessArea(dng_pixel_buffer& buffer, const dng_rect& area,
                                     const dng_rect& imageBounds) {
  const double height = imageBounds.H();
  const double width = imageBounds.W();
  ForEachSelectedSample(
      fAreaSpec, buffer, area, [&](uint16_t& v, int32_t row, int32_t col, uint32_t plane) {
        const double rel_v = (row - imageBounds.t + 0.5) / height;
        const double rel_h = (col - imageBounds.l + 0.5) / width;
        const uint32_t map_plane = std::min(plane - fAreaSpec.Plane(), fMapPlanes - 1);
        const float gain = Gain(grid_index(rel_v, fOriginV, fSpacingV, fPointsV),
                                grid_index(rel_h, fOriginH, fSpacingH, fPointsH), map_plane);
        v = SampleFromNormalized(NormalizedSample(v) * gain);
      });
}
