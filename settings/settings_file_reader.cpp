/*
 * Fills a QVSettings from a property list. initWithFileAtPath loads and checks the root, then
 * setValuesFromDictionary reads profiles, table-driven scalars, curves, crop and embedded data
 * into the object. A value that is missing or of the wrong kind generally leaves the member as it
 * was, so one bad entry does not reject the file; just the version and name keys are required. Two
 * closing passes then turn old white-balance steps into multipliers and replace kinds still at 0,
 * and both need the scalars to be in place.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <variant>

#include "platform/foundation/property_list.h"
#include "settings/black_and_white_types.h"
#include "settings/legacy_white_balance.h"
#include "settings/profile_kinds.h"
#include "settings/qv_settings.h"
#include "settings/settings_file_keys.h"
#include "settings/settings_values.h"
#include "settings/white_balance_modes.h"

using foundation::PlistData;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

// Demosaic methods a file without one gets.
constexpr int32_t kFallbackDemosaic = 300;
constexpr int32_t kFallbackSoftLookDemosaic = 320;

// A number read for a field of type T; nullopt when the value is of another kind or cannot be
// held by T.
std::optional<bool> readAs(const PlistValue& value, bool*) { return value.to_bool(); }
std::optional<int32_t> readAs(const PlistValue& value, int32_t*) { return plistInt32(value); }
std::optional<float> readAs(const PlistValue& value, float*) { return plistFloat(value); }
std::optional<double> readAs(const PlistValue& value, double*) { return plistDouble(value); }

}  // namespace

// Returns null on failure and, if whyNot is given, puts the reason there as a phrase that can
// follow the file's name. On success whyNot is not written.
std::shared_ptr<QVSettings> QVSettings::initWithFileAtPath(
    const std::filesystem::path& path, std::shared_ptr<SettingsServices> services,
    std::string* whyNot) {
  auto settings = std::make_shared<QVSettings>(std::move(services));
  const std::optional<PlistValue> root = foundation::read_property_list(path);
  if (!root) {
    if (whyNot) *whyNot = "it cannot be read as a property list";
    return nullptr;
  }
  const PlistDictionary* dictionary = root->as_dictionary();
  if (const auto problem = dictionaryProblem(dictionary)) {
    if (whyNot) *whyNot = *problem;
    return nullptr;
  }
  settings->setValuesFromDictionary(dictionary);
  return settings;
}

// Returns the first problem found, or nullopt for a usable dictionary. The null test comes first
// because the loop dereferences the pointer. An empty string passes, since just the presence and
// the text type are checked.
std::optional<std::string> QVSettings::dictionaryProblem(const PlistDictionary* dictionary) {
  if (!dictionary) return "it does not hold a dictionary of settings";
  for (const std::string_view key : {kVersionKey, kNameKey}) {
    const auto found = dictionary->find(key);
    const std::string named = "its required \"" + std::string(key) + "\" key ";
    if (found == dictionary->end()) return named + "is missing";
    if (!found->second.as_string()) return named + "does not hold text";
  }
  return std::nullopt;
}

// Returns false before any member changes if the dictionary is unusable. The same check is what
// allows the version and name lookups below to be dereferenced without testing for null.
bool QVSettings::setValuesFromDictionary(const PlistDictionary* dictionary) {
  if (dictionaryProblem(dictionary)) return false;
  const auto find = [dictionary](std::string_view key) -> const PlistValue* {
    const auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : &found->second;
  };
  version_ = *find(kVersionKey)->as_string();
  name_ = *find(kNameKey)->as_string();

  readProfiles(*dictionary);

  for (const ScalarField& field : settingsScalarFields()) {
    // Fields marked read_by_code are left to hand-written steps, because a plain copy of their
    // value would not be enough.
    if (field.file.read_by_code) continue;
    const PlistValue* value = find(field.name);
    if (!value) continue;
    // The variant holds a pointer to a member of fields_, so one lambda serves each scalar type. T
    // is the type of that member, and the null T* passed to readAs carries no value; it just
    // selects the overload. A number that does not fit T yields nullopt and the field keeps its
    // value.
    std::visit(
        [&](auto member) {
          using T = std::remove_reference_t<decltype(fields_.*member)>;
          if (const auto read = readAs(*value, static_cast<T*>(nullptr))) fields_.*member = *read;
        },
        field.member);
  }
  // Files of the mixer kinds that lack the flag mean NO; others keep the initial YES.
  if (!find("bwPreserveLuminosity") && bwTakesMixerWeights(fields_.bwType)) {
    fields_.bwPreserveLuminosity = false;
  }
  // The three adjustment kinds read as 0 when absent and are settled below.
  const auto int_or_zero = [&find](std::string_view key) {
    const PlistValue* value = find(key);
    return value ? plistInt32(*value).value_or(0) : 0;
  };
  // These assignments run even when the key is absent, so a 0 here means "not stated" to
  // settleDerivedValues. A value that cannot be read as an int32 is treated the same way as a
  // missing one.
  fields_.saturationType = int_or_zero("saturationType");
  fields_.contrastType = int_or_zero("contrastType");
  fields_.brightnessType = int_or_zero("brightnessType");

  if (const PlistValue* value = find("colorMatrix"); value && value->as_data()) {
    // Data that colorMatrixFromBytes refuses leaves the matrix untouched. Accepted values are
    // copied in row order, the order in which the writer emits them.
    if (const auto matrix = colorMatrixFromBytes(*value->as_data())) {
      std::copy(matrix->begin(), matrix->end(), &color_matrix_[0][0]);
    }
  }
  for (const CurveField& field : settingsCurveFields()) {
    if (const PlistValue* value = find(field.name)) {
      if (auto points = curveFromPlist(*value)) curve(field.id) = std::move(*points);
    }
  }
  double* const crop[] = {&crop_rect_.x, &crop_rect_.y, &crop_rect_.width, &crop_rect_.height};
  for (size_t i = 0; i < kCropRectKeys.size(); ++i) {
    if (const PlistValue* value = find(kCropRectKeys[i])) {
      // Each of the four crop keys is read on its own, so a file with just a width changes just
      // the width. Values pass through float although the members are doubles, matching the
      // narrowing done on writing.
      if (const auto read = plistFloat(*value)) *crop[i] = *read;
    }
  }
  if (const PlistValue* value = find("lensProfileData"); value && value->as_data()) {
    // The bytes are copied into a buffer of their own, so the settings do not depend on the
    // dictionary after this call returns.
    setLensProfileData(std::make_shared<const std::vector<uint8_t>>(*value->as_data()));
  }
  if (const PlistValue* value = find("dngCameraProfileData"); value && value->as_data()) {
    setDNGCameraProfileData(std::make_shared<const std::vector<uint8_t>>(*value->as_data()));
  }

  // Must follow the scalar loop: it works from the white-balance type, steps and multipliers read
  // there.
  convertLegacyWhiteBalance();
  settleDerivedValues();
  return true;
}

// Reads the three profile slots. A slot whose kind key is missing or unreadable is left entirely
// alone; with a readable kind, the kind is stored and the slot cleared before loading is tried, so
// a failed load leaves the new kind with an empty slot and not the previous profile.
void QVSettings::readProfiles(const PlistDictionary& dictionary) {
  const auto find = [&dictionary](std::string_view key) -> const PlistValue* {
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
  };
  const auto data = [&find](std::string_view key) -> const PlistData* {
    const PlistValue* value = find(key);
    return value ? value->as_data() : nullptr;
  };

  if (const PlistValue* value = find("srcProfileType")) {
    if (const auto kind = plistInt32(*value)) {
      fields_.srcProfileType = *kind;
      src_.clear();
      // A kind with a profile name is loaded through the services. Without a name, just the
      // embedded kinds look in the file for data; other kinds keep the cleared slot.
      if (const auto profile_name = inputProfileName(*kind)) {
        if (IccProfileHandle profile = services_->loadInputProfile(*profile_name)) {
          setSrcProfile(profile.get());
        }
      } else if (isEmbeddedInputKind(*kind)) {
        if (const PlistData* bytes = data("srcProfileData")) {
          setProfileBytes(src_, *bytes);
        } else {
          // An embedded kind without profile bytes is described by its primaries instead, the case
          // in which the writer lets those fields through. A field marked CopyKind::Primaries must
          // be a float member, because std::get throws for any other type.
          for (const ScalarField& field : settingsScalarFields()) {
            if (field.copy.kind != CopyKind::Primaries) continue;
            const PlistValue* primary = find(field.name);
            const auto read = primary ? plistFloat(*primary) : std::nullopt;
            if (read) fields_.*std::get<float SettingsScalars::*>(field.member) = *read;
          }
        }
      }
    }
  }

  // Working and output kinds share their names; 5 is the application's sRGB profile.
  const auto read_rgb = [&](std::string_view kind_key, std::string_view data_key,
                            int32_t& stored_kind, ProfileSlot& slot, bool working) {
    const PlistValue* value = find(kind_key);
    const auto kind = value ? plistInt32(*value) : std::nullopt;
    if (!kind) return;
    stored_kind = *kind;
    slot.clear();
    const auto set = [&](const IccProfile* profile) {
      working ? setWorkingProfile(profile) : setDestProfile(profile);
    };
    // Kind 0 means the profile travels in the file under data_key. If those bytes are absent, the
    // slot stays empty.
    if (*kind == 0) {
      if (const PlistData* bytes = data(data_key)) setProfileBytes(slot, *bytes);
    } else if (const auto profile_name = rgbProfileName(*kind)) {
      IccProfileHandle profile = working ? services_->loadWorkingProfile(*profile_name)
                                         : services_->loadOutputProfile(*profile_name);
      if (profile) set(profile.get());
    } else if (*kind == kSRGBProfileKind) {
      if (const IccProfile* srgb = services_->sRGB_Profile()) set(srgb);
    }
  };
  read_rgb("workingProfileType", "workingProfileData", fields_.workingProfileType, working_, true);
  read_rgb("destProfileType", "destProfileData", fields_.destProfileType, dest_, false);
}

// Replaces old per-channel steps with multipliers. It acts just on custom white balance with at
// least one non-zero step, so files that carry multipliers alone pass through unchanged. The steps
// themselves are not reset.
void QVSettings::convertLegacyWhiteBalance() {
  const int32_t red_step = fields_.wbRedBalance;
  const int32_t green_step = fields_.wbGreenBalance;
  const int32_t blue_step = fields_.wbBlueBalance;
  if (fields_.whiteBalanceType != kWhiteBalanceCustom ||
      (red_step == 0 && green_step == 0 && blue_step == 0)) {
    return;
  }
  std::array<float, 3> multipliers = {fields_.wbRedMultiplier, fields_.wbGreenMultiplier,
                                      fields_.wbBlueMultiplier};
  // Preserving luminosity ties the channels together, so the three multipliers are computed
  // jointly and a channel with step 0 may change too. Otherwise each channel stands alone: with
  // steps 0, 10, 0 just green is recomputed, while red and blue keep the multipliers read from the
  // file.
  if (fields_.wbPreserveLuminosity) {
    multipliers = legacyStepsPreservingLuminosity(red_step, green_step, blue_step);
  } else {
    const int32_t steps[3] = {red_step, green_step, blue_step};
    for (size_t i = 0; i < 3; ++i) {
      if (steps[i] != 0) multipliers[i] = legacyStepMultiplier(steps[i]);
    }
  }
  // Steps far outside what the old panel offered give no usable multiplier; keep those read.
  float* const targets[3] = {&fields_.wbRedMultiplier, &fields_.wbGreenMultiplier,
                             &fields_.wbBlueMultiplier};
  for (size_t i = 0; i < 3; ++i) {
    // The test is made per channel, so one unusable result does not discard the other two.
    if (std::isfinite(multipliers[i]) && multipliers[i] > 0.0f) *targets[i] = multipliers[i];
  }
}

// Replaces kinds that are still 0 according to the amounts beside them: 3 when the amount is zero,
// 2 when it is not. A kind the file states as non-zero is kept whatever the amounts are.
void QVSettings::settleDerivedValues() {
  if (fields_.saturationType == 0) fields_.saturationType = fields_.saturation == 0 ? 3 : 2;
  if (fields_.contrastType == 0) fields_.contrastType = fields_.contrast == 0 ? 3 : 2;
  if (fields_.brightnessType == 0) {
    // Any of the three brightness amounts is enough for kind 2: shadows 0, midtones 0 and
    // highlights 12 give 2, while all zero gives 3.
    if (fields_.brightnessShadows != 0 || fields_.brightnessMidtones != 0) {
      fields_.brightnessType = 2;
    } else {
      fields_.brightnessType = fields_.brightnessHighlights == 0 ? 3 : 2;
    }
  }
  // A demosaic type of 0 becomes 320 with the soft look enabled and 300 without it, so this has to
  // run after that flag has been read.
  if (fields_.demosaicType == 0) {
    fields_.demosaicType =
        fields_.noiseReductionSoftLookEnabled ? kFallbackSoftLookDemosaic : kFallbackDemosaic;
  }
}
