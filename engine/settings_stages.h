#pragma once

#include <cstdint>
#include <initializer_list>

// The parts of the processor's parameters that the develop settings feed, in the order a
// settings change brings them up to date: later ones read what earlier ones set (the input
// profile reads the demosaic choice's monochrome flag and method).
enum class SettingsStage : uint8_t {
  ProcessingDisabled,
  Demosaic,
  ColorMatrix,
  Exposure,
  LensCorrection,
  InputProfile,
  ChromaVariantProfile,
  WorkingProfile,
  WhiteBalance,
  BlackAndWhite,
  ToneCurves,
  RGBCurves,
  LabCurves,
  ChromaCurve,
  Adjustments,
  SharpenNoiseReduction,
  ColorManagement,  // the preferences' colour options and the output profile
  Count,
};

// A set of settings stages.
class SettingsStages {
 public:
  constexpr SettingsStages(std::initializer_list<SettingsStage> stages) {
    for (SettingsStage stage : stages) bits_ |= bit(stage);
  }
  static constexpr SettingsStages every() {
    SettingsStages all{};
    all.bits_ = bit(SettingsStage::Count) - 1;
    return all;
  }
  constexpr bool contains(SettingsStage stage) const { return (bits_ & bit(stage)) != 0; }
  constexpr SettingsStages& operator|=(SettingsStages other) {
    bits_ |= other.bits_;
    return *this;
  }

 private:
  static constexpr uint32_t bit(SettingsStage stage) {
    return uint32_t{1} << static_cast<uint8_t>(stage);
  }
  uint32_t bits_ = 0;
};
