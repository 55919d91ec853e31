#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

// The groups of develop settings a partial copy or a partial preset can carry. A settings
// record names its groups in two mask words (subsetType and subsetType2), one bit a group;
// a group's value is the bit's place, plus 32 for the second word. The values are stored in
// settings files. Rows in mask order: group, value, whether settings fields belong to it.
// clang-format off
#define QV_SUBSET_GROUPS(X) \
  /* subsetType */ \
  X(ColorMatrix,          0,       HoldsFields) \
  X(CameraToneCurve,      1,       HoldsFields) \
  X(Exposure,             2,       HoldsFields) \
  X(WhiteBalance,         3,       HoldsFields) \
  X(Monochrome,           4,       HoldsFields) \
  X(CurveGammas,          5,       HoldsFields) \
  X(Sharpening,           7,       HoldsFields) \
  X(NoiseReduction,       8,       HoldsFields) \
  X(Orientation,          9,       HoldsFields) \
  X(Crop,                 10,      HoldsFields) \
  X(InputProfile,         11,      HoldsFields) \
  X(WorkingProfile,       12,      HoldsFields) \
  X(OutputProfile,        13,      HoldsFields) \
  /* subsetType2 */ \
  X(FillLight,            32 + 0,  HoldsFields) \
  X(Contrast,             32 + 1,  HoldsFields) \
  X(BlackFineTune,        32 + 2,  HoldsFields) \
  X(Shadows,              32 + 3,  HoldsFields) \
  X(Brightness,           32 + 4,  HoldsFields) \
  X(Highlights,           32 + 5,  HoldsFields) \
  X(HighlightRecovery,    32 + 6,  HoldsFields) \
  X(ColorStyle,           32 + 7,  NoFields) /* the panel's box sets it */ \
  X(WhiteBalanceFineTune, 32 + 8,  HoldsFields) \
  X(Saturation,           32 + 9,  HoldsFields) \
  X(Vibrance,             32 + 10, HoldsFields) \
  X(Hue,                  32 + 11, HoldsFields) \
  X(Toning,               32 + 12, HoldsFields) \
  X(RGBCurves,            32 + 13, HoldsFields) \
  X(LabCurves,            32 + 14, HoldsFields) \
  X(RawProcessing,        32 + 15, HoldsFields) \
  X(Clarity,              32 + 16, HoldsFields) \
  X(LensProfile,          32 + 17, HoldsFields) \
  X(ChromaticAberration,  32 + 18, HoldsFields) \
  X(Distortion,           32 + 19, HoldsFields) \
  X(Vignetting,           32 + 20, HoldsFields)
// clang-format on

enum class SubsetGroup : uint8_t {
#define QV_SUBSET_GROUP_VALUE(name, value, fields) name = value,
  QV_SUBSET_GROUPS(QV_SUBSET_GROUP_VALUE)
#undef QV_SUBSET_GROUP_VALUE
};

// Whether a partial copy of the group copies fields of the record.
enum class GroupFields : uint8_t { HoldsFields, NoFields };

struct SubsetGroupRow {
  SubsetGroup group;
  GroupFields fields;
};

inline constexpr SubsetGroupRow kSubsetGroupRows[] = {
#define QV_SUBSET_GROUP_ROW(name, value, fields) {SubsetGroup::name, GroupFields::fields},
    QV_SUBSET_GROUPS(QV_SUBSET_GROUP_ROW)
#undef QV_SUBSET_GROUP_ROW
};

constexpr bool subsetGroupRowsInMaskOrder() {
  for (size_t index = 1; index < std::size(kSubsetGroupRows); ++index)
    if (kSubsetGroupRows[index - 1].group >= kSubsetGroupRows[index].group) return false;
  return true;
}
static_assert(subsetGroupRowsInMaskOrder());

constexpr bool inSecondMask(SubsetGroup group) { return static_cast<uint8_t>(group) >= 32; }
constexpr uint32_t subsetBit(SubsetGroup group) {
  return uint32_t{1} << (static_cast<uint8_t>(group) % 32);
}

// The two mask words that name a set of groups.
struct SubsetBits {
  uint32_t mask1 = 0;  // of subsetType
  uint32_t mask2 = 0;  // of subsetType2

  constexpr SubsetBits() = default;
  constexpr SubsetBits(uint32_t subsetType, uint32_t subsetType2)
      : mask1(subsetType), mask2(subsetType2) {}
  constexpr SubsetBits(std::initializer_list<SubsetGroup> groups) {
    for (SubsetGroup group : groups) (inSecondMask(group) ? mask2 : mask1) |= subsetBit(group);
  }
  constexpr bool names(SubsetGroup group) const {
    return ((inSecondMask(group) ? mask2 : mask1) & subsetBit(group)) != 0;
  }
};
