#pragma once

#include <cstdint>
#include <vector>

// A table of hue shifts and saturation and value scales over hue, saturation and value
// divisions. Entries are stored value-major, then hue, then saturation, as the profile tags
// lay them out. Hue wraps around; saturation spans 0..1 over satDivisions - 1 steps and value
// likewise (one value division means the table does not depend on value).
class dng_hue_sat_map {
 public:
  struct HSBModify {
    float fHueShift = 0.0f;  // degrees
    float fSatScale = 1.0f;
    float fValScale = 1.0f;
    bool operator==(const HSBModify&) const = default;
  };

  // Largest number of entries a map may have, so a hostile file cannot ask for gigabytes.
  static constexpr uint64_t kMaxEntries = uint64_t{1} << 20;

  // Clears the table when the divisions are not usable (hue or value 0, saturation below 2,
  // or more than kMaxEntries entries); every entry starts as no change.
  void SetDivisions(uint32_t hueDivisions, uint32_t satDivisions, uint32_t valDivisions = 1);

  uint32_t HueDivisions() const { return fHueDivisions; }
  uint32_t SatDivisions() const { return fSatDivisions; }
  uint32_t ValDivisions() const { return fValDivisions; }
  uint64_t DeltasCount() const { return fDeltas.size(); }
  bool IsValid() const { return !fDeltas.empty(); }

  const HSBModify& GetDelta(uint32_t hue, uint32_t sat, uint32_t val) const;
  void SetDelta(uint32_t hue, uint32_t sat, uint32_t val, const HSBModify& delta);
  const std::vector<HSBModify>& Deltas() const { return fDeltas; }
  std::vector<HSBModify>& Deltas() { return fDeltas; }

  bool operator==(const dng_hue_sat_map&) const = default;

  // weight1 x map1 + (1 - weight1) x map2; null when the two differ in their divisions. A
  // weight of 1 or 0 copies one of them.
  static dng_hue_sat_map Interpolate(const dng_hue_sat_map& map1, const dng_hue_sat_map& map2,
                                     double weight1);

 private:
  uint64_t Index(uint32_t hue, uint32_t sat, uint32_t val) const;

  uint32_t fHueDivisions = 0;
  uint32_t fSatDivisions = 0;
  uint32_t fValDivisions = 0;
  std::vector<HSBModify> fDeltas;
};
