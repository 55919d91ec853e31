#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "settings/qv_settings.h"

// The twelve curve channels the curve editors show, numbered as the channel popups' tags and
// the curve undo records.
enum CurveChannelType : int32_t {
  kCurveRGBMaster = 0,
  kCurveRed = 1,
  kCurveGreen = 2,
  kCurveBlue = 3,
  kCurveLStar = 4,
  kCurveAStar = 5,
  kCurveBStar = 6,
  kToneCurveMaster = 7,
  kToneCurveRed = 8,
  kToneCurveGreen = 9,
  kToneCurveBlue = 10,
  kCurveChroma = 11,
};
inline constexpr int32_t kCurveChannelCount = 12;

// Which processor change method an edit of a channel's knots or gamma ends in.
enum class CurveGroup : uint8_t { RGB, Lab, Chroma, Tone };

struct CurveHue {
  float red, green, blue;
};

struct CurveChannel {
  CurveChannelType type;
  CurveId id;
  CurveGroup group;
  bool (QVSettings::*hasCurve)() const;  // drawn among the other channels only when true
  // Read-outs show (v + offset) x scale, v in curve units.
  double readoutOffset;
  double readoutScale;
  // The curve's hue; none for a master curve, which is drawn in the text's colour.
  std::optional<CurveHue> hue;
};

// The row of `type`; nullopt outside 0 to 11.
std::optional<CurveChannel> curve_channel(int32_t type);
bool is_tone_curve_channel(int32_t type);

// The channel's knot list and gamma in `settings`.
SettingsCurve& channel_knots(QVSettings& settings, CurveChannelType type);
float channel_gamma(const QVSettings& settings, CurveChannelType type);
void set_channel_gamma(QVSettings& settings, CurveChannelType type, float gamma);

// The curves and tone-curve families in the order their files, resets and other-channel
// drawing visit them.
inline constexpr CurveChannelType kCurvesFamily[] = {kCurveRGBMaster, kCurveRed,   kCurveGreen,
                                                     kCurveBlue,      kCurveLStar, kCurveAStar,
                                                     kCurveBStar,     kCurveChroma};
inline constexpr CurveChannelType kToneCurvesFamily[] = {kToneCurveMaster, kToneCurveRed,
                                                         kToneCurveGreen, kToneCurveBlue};

// The tone-curve family when `tone`, else the curves family.
inline std::span<const CurveChannelType> curve_family(bool tone) {
  if (tone) return kToneCurvesFamily;
  return kCurvesFamily;
}
