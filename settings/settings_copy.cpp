/*
 * Copies develop settings from one record to another, either whole or just for the groups that the
 * source's subset masks name. Both ways walk the field table for plain values and go through
 * setters for values that need a certain order or have side effects. The source is not changed,
 * and the target keeps its own subset masks.
 */
#include <memory>
#include <variant>

#include "settings/qv_settings.h"

namespace {

constexpr int32_t kWholeSettingsMask = -1;

// The variant's member pointer carries the field's type, so one pointer serves both records
// without conversion. It writes the storage directly and runs no setter, so fields whose setters
// have side effects are marked ByCode and do not come through here.
void copyScalar(const ScalarField& field, const SettingsScalars& from, SettingsScalars& to) {
  std::visit([&](auto member) { to.*member = from.*member; }, field.member);
}

bool namesGroup(uint32_t mask1, uint32_t mask2, SubsetGroup group) {
  return SubsetBits(mask1, mask2).names(group);
}

}  // namespace

std::shared_ptr<QVSettings> QVSettings::copyWithZone() const {
  auto copy = std::make_shared<QVSettings>(services_);
  applyWholeTo(*copy);
  for (const ScalarField& field : settingsScalarFields()) {
    if (field.copy.kind == CopyKind::Marks) copyScalar(field, fields_, copy->fields_);
  }
  // The new record keeps its own masks at -1: a copy is always whole settings.
  return copy;
}

void QVSettings::applySettingsTo(QVSettings& target) const {
  // Both masks must be -1. With -1 and 0 the copy is partial, and neither the name nor the version
  // is passed on.
  if (fields_.subsetType == kWholeSettingsMask && fields_.subsetType2 == kWholeSettingsMask) {
    applyWholeTo(target);
    return;
  }
  target.fields_.processingDisabled = fields_.processingDisabled;
  for (const SubsetGroup group : settingsSubsetGroups()) {
    if (namesGroup(static_cast<uint32_t>(fields_.subsetType),
                    static_cast<uint32_t>(fields_.subsetType2), group)) {
      copyGroup(group, target);
    }
  }
}

void QVSettings::applyWholeTo(QVSettings& target) const {
  // A record without a name leaves the target's name in place.
  if (name_) target.name_ = name_;
  if (version_) target.version_ = version_;
  // False because the whole copy passes the DNG camera profile data itself, at its end.
  copyInputProfile(target, false);
  copyWorkingProfile(target);
  // The kind the output profile's description gives wins over the stored one.
  target.fields_.destProfileType = fields_.destProfileType;
  target.setDestProfile(destProfile());
  // The mode's resets come before the multipliers, temperature and tint are copied.
  target.setWhiteBalanceType(fields_.whiteBalanceType);
  for (const ScalarField& field : settingsScalarFields()) {
    if (field.copy.kind == CopyKind::Plain || field.copy.kind == CopyKind::Always) {
      copyScalar(field, fields_, target.fields_);
    }
  }
  target.curves_ = curves_;
  target.setColorMatrix(color_matrix_);
  target.crop_rect_ = crop_rect_;
  copyLensProfileData(target);
  copyDngCameraProfileData(target);
}

// The switch runs before the table loop, so the multipliers, temperature and tint copied by the
// loop survive the resets of the white balance mode. Groups that need no setter fall to the
// default case and rely on the loops alone.
void QVSettings::copyGroup(SubsetGroup group, QVSettings& target) const {
  switch (group) {
    case SubsetGroup::ColorMatrix:
      target.setColorMatrix(color_matrix_);
      break;
    case SubsetGroup::WhiteBalance:
      target.setWhiteBalanceType(fields_.whiteBalanceType);
      break;
    case SubsetGroup::Crop:
      target.crop_rect_ = crop_rect_;
      break;
    case SubsetGroup::InputProfile:
      copyInputProfile(target, true);
      break;
    case SubsetGroup::WorkingProfile:
      copyWorkingProfile(target);
      break;
    case SubsetGroup::OutputProfile:
      // Here the stored kind is copied last and wins.
      target.setDestProfile(destProfile());
      target.fields_.destProfileType = fields_.destProfileType;
      break;
    case SubsetGroup::LensProfile:
      copyLensProfileData(target);
      break;
    default:
      break;
  }
  for (const ScalarField& field : settingsScalarFields()) {
    if (field.copy.kind == CopyKind::Plain &&
        namesGroup(field.copy.mask1, field.copy.mask2, group)) {
      copyScalar(field, fields_, target.fields_);
    }
  }
  for (const CurveField& field : settingsCurveFields()) {
    if (namesGroup(field.mask1, field.mask2, group)) target.curve(field.id) = curve(field.id);
  }
}

void QVSettings::copyInputProfile(QVSettings& target, bool withDngData) const {
  target.setSrcProfile(srcProfile());
  if (!src_.profile) {
    for (const ScalarField& field : settingsScalarFields()) {
      if (field.copy.kind == CopyKind::Primaries) copyScalar(field, fields_, target.fields_);
    }
  }
  if (withDngData) copyDngCameraProfileData(target);
  // Written after the setters, so the target ends with the source's stored kind.
  target.fields_.srcProfileType = fields_.srcProfileType;
}

void QVSettings::copyWorkingProfile(QVSettings& target) const {
  // Both as the getters answer them: the output's while the stored working kind is 6.
  target.fields_.workingProfileType = workingProfileType();
  target.setWorkingProfile(workingProfile());
}

// Passes a fresh copy of the bytes, so the two records share no buffer. Absent data is passed on
// as nullptr, not skipped.
void QVSettings::copyLensProfileData(QVSettings& target) const {
  target.setLensProfileData(lens_profile_data_
                                ? std::make_shared<const std::vector<uint8_t>>(*lens_profile_data_)
                                : nullptr);
}

void QVSettings::copyDngCameraProfileData(QVSettings& target) const {
  target.setDNGCameraProfileData(
      dng_camera_profile_data_
          ? std::make_shared<const std::vector<uint8_t>>(*dng_camera_profile_data_)
          : nullptr);
}
