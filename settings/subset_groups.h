#pragma once

#include <cstdint>
#include <initializer_list>

// The groups of develop settings a partial copy or a partial preset can carry. A settings
// record names its groups in two mask words (subsetType and subsetType2), one bit a group;
// the enum's value is the bit's place, plus 32 for the second word.
enum class SubsetGroup : uint8_t {
  // subsetType
  ColorMatrix = 0,
  CameraToneCurve = 1,
  Exposure = 2,
  WhiteBalance = 3,
  Monochrome = 4,
  CurveGammas = 5,
  Sharpening = 7,
  NoiseReduction = 8,
  Orientation = 9,
  Crop = 10,
  InputProfile = 11,
  WorkingProfile = 12,
  OutputProfile = 13,
  // subsetType2
  FillLight = 32 + 0,
  Contrast = 32 + 1,
  BlackFineTune = 32 + 2,
  Shadows = 32 + 3,
  Brightness = 32 + 4,
  Highlights = 32 + 5,
  HighlightRecovery = 32 + 6,
  ColorStyle = 32 + 7,  // the panel's box sets it; no field belongs to it
  WhiteBalanceFineTune = 32 + 8,
  Saturation = 32 + 9,
  Vibrance = 32 + 10,
  Hue = 32 + 11,
  Toning = 32 + 12,
  RGBCurves = 32 + 13,
  LabCurves = 32 + 14,
  RawProcessing = 32 + 15,
  Clarity = 32 + 16,
  LensProfile = 32 + 17,
  ChromaticAberration = 32 + 18,
  Distortion = 32 + 19,
  Vignetting = 32 + 20,
};

constexpr bool in_second_mask(SubsetGroup group) { return static_cast<uint8_t>(group) >= 32; }
constexpr uint32_t subset_bit(SubsetGroup group) {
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
    for (SubsetGroup group : groups) (in_second_mask(group) ? mask2 : mask1) |= subset_bit(group);
  }
  constexpr bool names(SubsetGroup group) const {
    return ((in_second_mask(group) ? mask2 : mask1) & subset_bit(group)) != 0;
  }
};
