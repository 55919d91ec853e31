/*
 * Loads a grid of gain factors from an opcode's stream and multiplies selected samples by the gain
 * interpolated at each one's position. The constructor reads grid, plane count and gains in stream
 * order, and ProcessArea only reads them afterwards.
 */
#include "platform/dng/dng_gain_map.h"

#include <algorithm>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_map_grid.h"
#include "platform/dng/dng_opcode_samples.h"
#include "platform/dng/dng_stream.h"

dng_opcode_GainMap::dng_opcode_GainMap(uint32_t minVersion, uint32_t flags, dng_stream& stream)
    : dng_inplace_opcode(dngOpcode_GainMap, minVersion, flags, stream) {
  fGrid.Read(stream, "GainMap grid");
  fMapPlanes = stream.Get_uint32();
  if (fMapPlanes == 0) ThrowBadFormat("GainMap grid");
  // Each factor is checked against what is left, so their product cannot wrap.
  const uint64_t room = (stream.Length() - stream.Position()) / 4;
  const uint64_t pointsV = fGrid.fPointsV;
  const uint64_t pointsH = fGrid.fPointsH;
  // With room for 100 values and a 10 by 5 grid, at most 100 / 50 = 2 planes pass.
  if (pointsV > room || pointsH > room / pointsV || fMapPlanes > room / (pointsV * pointsH))
    ThrowBadFormat("GainMap cut short");
  fGains.resize(pointsV * pointsH * fMapPlanes);
  for (float& gain : fGains) gain = stream.Get_real32();
}

void dng_opcode_GainMap::ProcessArea(dng_pixel_buffer& buffer, const dng_rect& area,
                                     const dng_rect& imageBounds) {
  ForEachSelectedSample(
      fAreaSpec, buffer, area, [&](uint16_t& v, int32_t row, int32_t col, uint32_t plane) {
        // If fAreaSpec.Plane() is 1 and the map has two planes, image planes 1, 2 and 3 read map
        // planes 0, 1 and 1.
        const uint32_t map_plane = std::min(plane - fAreaSpec.Plane(), fMapPlanes - 1);
        const auto gain = static_cast<float>(fGrid.Interpolate(
            fGrid.RowIndex(row, imageBounds), fGrid.ColIndex(col, imageBounds),
            [&](uint32_t r, uint32_t c) {
              return static_cast<double>(
                  fGains[(uint64_t{r} * fGrid.fPointsH + c) * fMapPlanes + map_plane]);
            }));
        v = SampleFromNormalized(NormalizedSample(v) * gain);
      });
}
