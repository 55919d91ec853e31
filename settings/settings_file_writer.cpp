/*
 * Turns a QVSettings into a property list and saves it as XML. settingsDictionary walks the same
 * scalar and curve tables as the reader; a scalar is stored when its gate is open for the current
 * settings and its own rule accepts the value. Profiles, the matrix, lens and camera data, curves
 * and the crop follow under their own conditions. saveSettingsToFileAtPath settles the final name,
 * checks for an existing file and writes atomically. Both methods are const and leave the settings
 * unchanged.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <system_error>
#include <variant>

#include "platform/foundation/property_list.h"
#include "platform/foundation/whole_file.h"
#include "settings/qv_settings.h"
#include "settings/settings_codes.h"
#include "settings/settings_file_keys.h"
#include "settings/settings_file_names.h"
#include "settings/settings_values.h"

using foundation::PlistData;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

PlistValue toPlist(bool value, bool) { return PlistValue(value); }
// as_real matters just for integer fields: 5 is stored as the real 5.0 when it is set and as an
// integer otherwise. The other overloads take the flag so that the generic call in
// settingsDictionary compiles for each type.
PlistValue toPlist(int32_t value, bool as_real) {
  return as_real ? PlistValue(static_cast<double>(value)) : PlistValue(value);
}
PlistValue toPlist(float value, bool) { return PlistValue(static_cast<double>(value)); }
PlistValue toPlist(double value, bool) { return PlistValue(value); }

// Applies a field's own rule after its gate has let it through. The bounds of AtLeast and
// MagnitudeAtMost are inclusive, so with AtLeast and a bound of 0, a value of 0 is written and -1
// is not.
bool passes(const FileRule& rule, double value, bool differs_from_initial) {
  switch (rule.when) {
    case WriteWhen::Always:
      return true;
    case WriteWhen::UnlessInitial:
      return differs_from_initial;
    case WriteWhen::UnlessEqual:
      return value != rule.bound;
    case WriteWhen::AtLeast:
      return value >= rule.bound;
    case WriteWhen::MagnitudeAtMost:
      return std::fabs(value) <= rule.bound;
    case WriteWhen::Never:
      return false;
  }
  return false;
}

// The nine values stored most significant byte first.
PlistData matrixBytes(const float (&matrix)[3][3]) {
  PlistData bytes;
  bytes.reserve(kColorMatrixBytes);
  for (const float value : std::span(&matrix[0][0], 9)) {
    // Shifting the bit pattern gives the same byte order on any host: 1.0f is 0x3F800000 and is
    // stored as 3F 80 00 00. Nine values of four bytes make up the 36 reserved.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<uint8_t>(bits >> shift));
  }
  return bytes;
}

PlistValue curveValue(const SettingsCurve& curve) {
  foundation::PlistArray points;
  points.reserve(curve.size());
  for (const double point : curve) {
    // Whole numbers are stored as integers, as curves drawn on the 0 to 255 grid are.
    if (point == std::trunc(point) && std::fabs(point) <= 1e15) {
      // Doubles up to 1e15 hold whole numbers exactly, so 128.0 becomes 128 without loss. The
      // limit also keeps infinity away from the integer cast, and NaN fails the equality test;
      // both stay reals, as 0.5 does.
      points.emplace_back(static_cast<int64_t>(point));
    } else {
      points.emplace_back(point);
    }
  }
  return PlistValue(std::move(points));
}

}  // namespace

foundation::PlistDictionary QVSettings::settingsDictionary() const {
  PlistDictionary dictionary;
  if (version_) dictionary.emplace(kVersionKey, *version_);
  if (name_) dictionary.emplace(kNameKey, *name_);

  // Tells whether a group of fields has a meaning under the current settings, for example
  // unsharp-mask values just while that sharpening type is selected. Values behind a closed gate
  // are not stored, even if they differ from their initial ones.
  const auto gate_open = [this](FileGate gate) {
    const int32_t sharpen = fields_.sharpenType;
    switch (gate) {
      case FileGate::None:
        return true;
      case FileGate::BwTone:
        return fields_.bwType == kBwTonedGreyProfile;
      case FileGate::BwMixer:
        return bwTakesMixerWeights(fields_.bwType);
      case FileGate::SharpenUSM:
        return sharpen == kSharpenUnsharpMask;
      case FileGate::SharpenDoG:
        return sharpen == kSharpenDifferenceOfGaussians;
      case FileGate::SharpenRL:
        return sharpen == kSharpenRichardsonLucy;
      case FileGate::SharpenHighPass:
        return sharpen == kSharpenHighPass;
      case FileGate::SharpenReveal:
        return sharpen == kSharpenReveal;
      case FileGate::SharpenHybrid:
        // Takes in any sharpening type other than none that lies outside the range from unsharp
        // mask to reveal, so the numeric order of those codes matters here.
        return sharpen != kSharpenNone &&
               (sharpen < kSharpenUnsharpMask || sharpen > kSharpenReveal);
      case FileGate::NoiseReduction:
        return fields_.noiseReductionType != 0;
      case FileGate::Clarity:
        return fields_.clarityAmount != 0.0f;
      case FileGate::EdgeMask:
        return fields_.edgeMaskAmount > 0.0f;
      case FileGate::BlackLevelUnset:
        return fields_.colorMatrixBlackLevel < 0.0f;
      case FileGate::CustomPrimaries:
        // Primaries are stored just while no input profile is held, since the reader turns to them
        // when the file has no srcProfileData.
        return isEmbeddedInputKind(fields_.srcProfileType) && !src_.profile;
    }
    return false;
  };

  // Default-constructed scalars serve as the baseline for UnlessInitial, so changing a default
  // member value also changes which fields are left out of files.
  static const SettingsScalars kInitial;
  for (const ScalarField& field : settingsScalarFields()) {
    if (!gate_open(field.file.gate)) continue;
    std::visit(
        [&](auto member) {
          const auto value = fields_.*member;
          if (passes(field.file, static_cast<double>(value), !(value == kInitial.*member))) {
            dictionary.insert_or_assign(std::string(field.name),
                                        toPlist(value, field.file.as_real));
          }
        },
        field.member);
  }

  if (isEmbeddedInputKind(fields_.srcProfileType) && src_.profile && !src_.bytes.empty()) {
    dictionary.emplace("srcProfileData", src_.bytes);
  }
  if (fields_.workingProfileType == 0 && !working_.bytes.empty()) {
    dictionary.emplace("workingProfileData", working_.bytes);
  }
  if (fields_.destProfileType == 0 && !dest_.bytes.empty()) {
    dictionary.emplace("destProfileData", dest_.bytes);
  }
  dictionary.emplace("colorMatrix", matrixBytes(color_matrix_));
  if (lens_profile_data_) dictionary.emplace("lensProfileData", *lens_profile_data_);
  if (dng_camera_profile_data_) {
    dictionary.emplace("dngCameraProfileData", *dng_camera_profile_data_);
  }
  for (const CurveField& field : settingsCurveFields()) {
    if (!curveIsEmpty(curve(field.id))) {
      dictionary.emplace(std::string(field.name), curveValue(curve(field.id)));
    }
  }
  const std::array<double, 4> crop = {crop_rect_.x, crop_rect_.y, crop_rect_.width,
                                      crop_rect_.height};
  // The crop is stored as a whole or not at all: 0, 0, 200, 100 writes four keys, including the
  // two zeros, while four zeros write none.
  if (std::any_of(crop.begin(), crop.end(), [](double v) { return v != 0.0; })) {
    for (size_t i = 0; i < crop.size(); ++i) {
      dictionary.emplace(std::string(kCropRectKeys[i]),
                         static_cast<double>(narrowToFloat(crop[i])));
    }
  }
  return dictionary;
}

// Returns false if nothing could be serialised, if the target exists and may not be replaced, or
// if the write fails. Settings with both subset types at -1 count as whole and take the ".kwsf"
// extension when the path has none of its own.
bool QVSettings::saveSettingsToFileAtPath(const std::filesystem::path& path,
                                          bool overwriteExisting) const {
  const std::filesystem::path final_path =
      settingsFilePath(path, fields_.subsetType == -1 && fields_.subsetType2 == -1);
  const std::string xml = foundation::to_xml_property_list(PlistValue(settingsDictionary()));
  if (xml.empty()) return false;
  std::error_code error;
  // symlink_status looks at the link and not its target, so a link that points nowhere still
  // counts as an existing file and is not replaced.
  if (!overwriteExisting &&
      std::filesystem::exists(std::filesystem::symlink_status(final_path, error))) {
    return false;
  }
  return foundation::write_file_atomically(final_path, xml);
}
