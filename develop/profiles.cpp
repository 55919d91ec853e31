/*
 * Copies what the settings say about colour profiles into plain rows that own their bytes and can
 * be compared by value.
 */
#include "develop/profiles.h"

#include <span>

#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"

namespace {

std::vector<uint8_t> bytes_of(const IccProfile* profile) {
  const std::span<const uint8_t> bytes = icc_profile_bytes(profile);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

InputProfileStage InputProfileStage::from_settings(const QVSettings& s) {
  InputProfileStage row;
  row.kind = s.srcProfileType();
  row.profile = bytes_of(s.srcProfile());
  // The getter fills the array slot by slot. The primaries are read whatever the kind, so rows
  // that differ only there compare as different.
  std::array<float, 9>& v = row.customPrimaries;
  s.getCustomSrcProfileValues(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
  row.dngCameraProfile = s.dngCameraProfile();
  return row;
}

ChromaVariantStage ChromaVariantStage::from_settings(const QVSettings& s) {
  const IccProfile* variant = s.chromaVariantProfile();
  const IccProfile* master = s.chromaVariantMasterProfile();
  // Half a pair gives an empty row, so incomplete pairs compare equal whichever half is missing.
  if (variant == nullptr || master == nullptr) return {};
  return {bytes_of(variant), bytes_of(master)};
}

WorkingProfileStage WorkingProfileStage::from_settings(const QVSettings& s) {
  return {bytes_of(s.workingProfile())};
}
