/*
 * Stores a three-dimensional table of colour adjustments in one flat vector and blends two such
 * tables. SetDivisions fixes the shape and fills the table with neutral entries, and GetDelta and
 * SetDelta then go through Index, which checks the range and computes the position. Interpolate
 * works on the flat vectors directly.
 */
#include "platform/dng/dng_hue_sat_map.h"

#include "platform/dng/dng_errors.h"

void dng_hue_sat_map::SetDivisions(uint32_t hueDivisions, uint32_t satDivisions,
                                   uint32_t valDivisions) {
  fDeltas.clear();
  // Zeroed before the checks, so refused divisions leave an empty map on which Index throws for
  // every position.
  fHueDivisions = fSatDivisions = fValDivisions = 0;
  if (hueDivisions == 0 || satDivisions < 2 || valDivisions == 0) return;
  const uint64_t entries = uint64_t{hueDivisions} * satDivisions * valDivisions;
  if (entries > kMaxEntries) return;
  fHueDivisions = hueDivisions;
  fSatDivisions = satDivisions;
  fValDivisions = valDivisions;
  fDeltas.assign(entries, HSBModify{});
}

uint64_t dng_hue_sat_map::Index(uint32_t hue, uint32_t sat, uint32_t val) const {
  if (hue >= fHueDivisions || sat >= fSatDivisions || val >= fValDivisions)
    ThrowProgramError("Hue/sat map index out of range");
  // With 6 hue and 3 saturation divisions, hue 2, saturation 1, value 1 is entry (1 * 6 + 2) * 3 +
  // 1 = 25.
  return (uint64_t{val} * fHueDivisions + hue) * fSatDivisions + sat;
}

const dng_hue_sat_map::HSBModify& dng_hue_sat_map::GetDelta(uint32_t hue, uint32_t sat,
                                                             uint32_t val) const {
  return fDeltas[Index(hue, sat, val)];
}

void dng_hue_sat_map::SetDelta(uint32_t hue, uint32_t sat, uint32_t val, const HSBModify& delta) {
  fDeltas[Index(hue, sat, val)] = delta;
}

dng_hue_sat_map dng_hue_sat_map::Interpolate(const dng_hue_sat_map& map1,
                                             const dng_hue_sat_map& map2, double weight1) {
  // The end weights return before the divisions are compared, so they work even for maps of
  // different shape.
  if (weight1 >= 1.0) return map1;
  if (weight1 <= 0.0) return map2;
  if (map1.fHueDivisions != map2.fHueDivisions || map1.fSatDivisions != map2.fSatDivisions ||
      map1.fValDivisions != map2.fValDivisions)
    return {};
  dng_hue_sat_map result = map1;
  const auto w1 = static_cast<float>(weight1);
  const float w2 = 1.0f - w1;
  for (size_t i = 0; i < result.fDeltas.size(); ++i) {
    HSBModify& d = result.fDeltas[i];
    const HSBModify& other = map2.fDeltas[i];
    // With a weight of 0.25, shifts of 8 and 4 degrees give 2 + 3 = 5.
    d.fHueShift = w1 * d.fHueShift + w2 * other.fHueShift;
    d.fSatScale = w1 * d.fSatScale + w2 * other.fSatScale;
    d.fValScale = w1 * d.fValScale + w2 * other.fValScale;
  }
  return result;
}
