/*
 * Holds one constant row per curve channel and leads from a channel type to the knots and gamma
 * kept in the settings. `curve_channel` checks a raw number and returns a copy of its row; the
 * functions taking a `CurveChannelType` index the table unchecked, so a number from outside must
 * be checked first. Knots are found through the row's `CurveId`, gamma through a member pointer in
 * the settings' own curve-field table.
 */
#include "app/settingspanel/curve_channels.h"

#include <array>

namespace {

// A curve value of 255 reads out as 255 / 2.55 = 100.
constexpr double kLStarScale = 1.0 / 2.55;
// A curve value of 255 reads out as 181.
constexpr double kChromaScale = 1.81 / 2.55;
// Moves the zero to the middle: 0 reads -128, 128 reads 0 and 255 reads 127.
constexpr double kLabAxisOffset = -128.0;
constexpr std::optional<CurveHue> kInkedAsText = std::nullopt;

// clang-format off
constexpr std::array<CurveChannel, kCurveChannelCount> kChannels = {{
  {kCurveRGBMaster,  CurveId::rgbCurve,            CurveGroup::RGB,    &QVSettings::hasRGBCurve,            0.0, 1.0, kInkedAsText},
  {kCurveRed,        CurveId::redCurve,            CurveGroup::RGB,    &QVSettings::hasRedCurve,            0.0, 1.0, CurveHue{1.0f, 0.0f, 0.0f}},
  {kCurveGreen,      CurveId::greenCurve,          CurveGroup::RGB,    &QVSettings::hasGreenCurve,          0.0, 1.0, CurveHue{0.0f, 0.75f, 0.0f}},
  {kCurveBlue,       CurveId::blueCurve,           CurveGroup::RGB,    &QVSettings::hasBlueCurve,           0.0, 1.0, CurveHue{0.0f, 0.0f, 1.0f}},
  {kCurveLStar,      CurveId::LCurve,              CurveGroup::Lab,    &QVSettings::hasLCurve,              0.0, kLStarScale, CurveHue{0.6f, 0.33f, 0.08f}},
  {kCurveAStar,      CurveId::aCurve,              CurveGroup::Lab,    &QVSettings::hasACurve,              kLabAxisOffset, 1.0, CurveHue{1.0f, 0.29f, 1.0f}},
  {kCurveBStar,      CurveId::bCurve,              CurveGroup::Lab,    &QVSettings::hasBCurve,              kLabAxisOffset, 1.0, CurveHue{1.0f, 0.94f, 0.0f}},
  {kToneCurveMaster, CurveId::toneCurveRGBCurve,   CurveGroup::Tone,   &QVSettings::hasToneCurveRGBCurve,   0.0, 1.0, kInkedAsText},
  {kToneCurveRed,    CurveId::toneCurveRedCurve,   CurveGroup::Tone,   &QVSettings::hasToneCurveRedCurve,   0.0, 1.0, CurveHue{1.0f, 0.0f, 0.0f}},
  {kToneCurveGreen,  CurveId::toneCurveGreenCurve, CurveGroup::Tone,   &QVSettings::hasToneCurveGreenCurve, 0.0, 1.0, CurveHue{0.0f, 0.75f, 0.0f}},
  {kToneCurveBlue,   CurveId::toneCurveBlueCurve,  CurveGroup::Tone,   &QVSettings::hasToneCurveBlueCurve,  0.0, 1.0, CurveHue{0.0f, 0.0f, 1.0f}},
  {kCurveChroma,     CurveId::CCurve,              CurveGroup::Chroma, &QVSettings::hasCCurve,              0.0, kChromaScale, CurveHue{1.0f, 0.74f, 0.37f}},
}};
// clang-format on

const CurveField& field_of(CurveChannelType type) {
  // Two lookups by position: the type picks the row here, and the row's `CurveId` picks the entry
  // in the settings' table, which must therefore stay in `CurveId` order.
  return settingsCurveFields()[static_cast<size_t>(kChannels[static_cast<size_t>(type)].id)];
}

}  // namespace

std::optional<CurveChannel> curve_channel(int32_t type) {
  if (type < 0 || type >= kCurveChannelCount) return std::nullopt;
  // The number is the index, so the rows must stay in the order of CurveChannelType.
  return kChannels[static_cast<size_t>(type)];
}

bool is_tone_curve_channel(int32_t type) {
  // Relies on the tone channels being numbered without a gap, 7 to 10; chroma, 11, lies beyond
  // them and belongs to the curves family.
  return type >= kToneCurveMaster && type <= kToneCurveBlue;
}

SettingsCurve& channel_knots(QVSettings& settings, CurveChannelType type) {
  return settings.curve(kChannels[static_cast<size_t>(type)].id);
}

float channel_gamma(const QVSettings& settings, CurveChannelType type) {
  return settings.scalars().*field_of(type).gamma;
}

void set_channel_gamma(QVSettings& settings, CurveChannelType type, float gamma) {
  settings.scalars().*field_of(type).gamma = gamma;
}
