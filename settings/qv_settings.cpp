/*
 * Keeps the parts of a settings record that must change together in step. A colour profile is
 * described through the services to find its kind, then copied as bytes into a slot that builds
 * its own profile from them. Lens and DNG camera data are parsed first and stored with the
 * resulting model only on success. The working-profile getters look at the stored kind at each
 * call and may pass on to the output profile. Curves are judged against one shared identity curve.
 */
#include "settings/qv_settings.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "settings/profile_kinds.h"
#include "settings/white_balance_modes.h"

namespace {

// Both the starting content of the curves and the yardstick of curveIsEmpty, so a changed value
// here alters both.
const SettingsCurve kIdentityCurve = {0.0, 0.0, 255.0, 255.0};

}  // namespace

void QVSettings::ProfileSlot::clear() {
  profile.reset();
  bytes.clear();
  // clear() alone keeps the vector's capacity; this asks for the memory back.
  bytes.shrink_to_fit();
}

// Null `services` are replaced by default-constructed ones, so the methods here call through
// services_ without a check.
QVSettings::QVSettings(std::shared_ptr<SettingsServices> services)
    : services_(services ? std::move(services) : std::make_shared<SettingsServices>()),
      version_(std::string(kSettingsVersion)),
      name_(std::string("New Settings")) {
  curves_.fill(kIdentityCurve);
  // The handle may go at the end of this block because the slot keeps a copy. Without a generic
  // profile the kind keeps the field table's initial value.
  if (IccProfileHandle generic = services_->loadInputProfile(kGenericRawProfileName)) {
    setSrcProfile(generic.get());
  }
  // Null stores kind 6, so a new record's working profile follows its output profile.
  setWorkingProfile(nullptr);
  if (const IccProfile* srgb = services_->sRGB_Profile()) setDestProfile(srgb);
}

// ----- white balance

void QVSettings::setWhiteBalanceType(int32_t type) {
  // Values that the new type does not use are dropped: the custom types lose temperature and tint,
  // and types beyond those three also get multipliers of 1 and balances of 0. Set the type first
  // and its values afterwards, or they are lost.
  fields_.whiteBalanceType = type;
  if (type == kWhiteBalanceTemperatureTint) return;
  fields_.dngTemp = 0.0f;
  fields_.dngTint = 0.0f;
  if (type == kWhiteBalanceCustom || type == kWhiteBalanceCustomClick) return;
  fields_.wbRedMultiplier = fields_.wbGreenMultiplier = fields_.wbBlueMultiplier = 1.0f;
  fields_.wbRedBalance = fields_.wbGreenBalance = fields_.wbBlueBalance = 0;
}

// The type stays as it is, so a caller who wants these values to count as temperature and tint
// sets it separately.
void QVSettings::setDngTemp(float temp, float tint) {
  fields_.dngTemp = temp;
  fields_.dngTint = tint;
}

// ----- curves

bool QVSettings::curveIsEmpty(const SettingsCurve& curve) {
  // Only the two identity end points count as empty. A vector without points does not, nor does 0,
  // 0, 128, 128, 255, 255, although it traces the same line.
  if (curve.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    // Compared as floats, so a difference below float precision is ignored: 255.000001 still
    // equals 255.
    if (static_cast<float>(curve[i]) != static_cast<float>(kIdentityCurve[i])) return false;
  }
  return true;
}

bool QVSettings::curveDoesSomething(CurveId id) const {
  // The row is found by the number of the CurveId, so the table must keep the order of the enum.
  const CurveField& field = settingsCurveFields()[static_cast<size_t>(id)];
  // A gamma that is not a number also counts as "not 1".
  if (!(fields_.*field.gamma == 1.0f)) return true;
  return !curveIsEmpty(curve(id));
}

bool QVSettings::hasToneCurves() const {
  return hasToneCurveRGBCurve() || hasToneCurveRedCurve() || hasToneCurveGreenCurve() ||
         hasToneCurveBlueCurve();
}

bool QVSettings::hasRGBCurves() const {
  return hasRGBCurve() || hasRedCurve() || hasGreenCurve() || hasBlueCurve();
}

bool QVSettings::hasLabCurves() const { return hasLCurve() || hasACurve() || hasBCurve(); }

// ----- profiles

std::string QVSettings::describe(const IccProfile& profile) const {
  return services_->profileDescription(profile).value_or(std::string(kNoDescription));
}

void QVSettings::copyProfileInto(ProfileSlot& slot, const IccProfile* profile) {
  setProfileBytes(slot, icc_profile_bytes(profile));
}

void QVSettings::setProfileBytes(ProfileSlot& slot, std::span<const uint8_t> bytes) {
  // Copied before the slot lets go, as the bytes may be the slot's own.
  std::vector<uint8_t> copy;
  // Running out of memory is treated like empty input: the slot ends up cleared and no exception
  // leaves here.
  try {
    copy.assign(bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    copy.clear();
  }
  slot.clear();
  if (copy.empty()) return;
  slot.bytes = std::move(copy);
  // The slot holds a profile of its own made from its own bytes, never the caller's.
  slot.profile = icc_profile_create(slot.bytes);
  // Bytes and profile are held together or not at all, so destProfileBuffer() is empty when
  // destProfile() is null.
  if (!slot.profile) slot.clear();
}

int QVSettings::setProfileOfFamily(ProfileSlot& slot, int32_t& kind, const IccProfile* profile,
                                   int32_t noProfileKind,
                                   int32_t (*kindOf)(std::string_view description)) {
  if (!profile) {
    slot.clear();
    kind = noProfileKind;
    return 0;
  }
  // The kind is read before the copy, because `profile` may be the slot's own and the copy
  // releases it.
  kind = kindOf(describe(*profile));
  copyProfileInto(slot, profile);
  return 0;
}

int QVSettings::setSrcProfile(const IccProfile* profile) {
  return setProfileOfFamily(src_, fields_.srcProfileType, profile, kNoInputProfileKind,
                            inputProfileKind);
}

int QVSettings::setWorkingProfile(const IccProfile* profile) {
  return setProfileOfFamily(working_, fields_.workingProfileType, profile, kWorkingIsOutputKind,
                            rgbProfileKind);
}

// Null empties the slot but gives kind 5, so the description becomes "sRGB" while destProfile()
// answers null.
int QVSettings::setDestProfile(const IccProfile* profile) {
  return setProfileOfFamily(dest_, fields_.destProfileType, profile, kSRGBProfileKind,
                            rgbProfileKind);
}

int QVSettings::setChromaVariantProfile(const IccProfile* variant, const IccProfile* master) {
  // The two are useful only as a pair, so a missing one clears both slots.
  if (!variant || !master) {
    chroma_variant_.clear();
    chroma_variant_master_.clear();
    return 0;
  }
  // Both are taken before either slot lets go, as either may be held here already.
  const std::vector<uint8_t> master_bytes(icc_profile_bytes(master).begin(),
                                          icc_profile_bytes(master).end());
  copyProfileInto(chroma_variant_, variant);
  setProfileBytes(chroma_variant_master_, master_bytes);
  return 0;
}

const IccProfile* QVSettings::workingProfile() const {
  // Decided at each call, so a later setDestProfile changes this answer too. The pointer is
  // borrowed from a slot and must not be kept past that slot's next change.
  if (fields_.workingProfileType == kWorkingIsOutputKind) return destProfile();
  return working_.profile.get();
}

int32_t QVSettings::workingProfileType() const {
  if (fields_.workingProfileType == kWorkingIsOutputKind) return fields_.destProfileType;
  return fields_.workingProfileType;
}

std::string QVSettings::srcProfileDescription() const {
  if (!src_.profile) return "Custom";
  return describe(*src_.profile);
}

std::string QVSettings::profileKindDescription(const ProfileSlot& slot, int32_t kind) const {
  // The profile's own description wins; the kind supplies a name only for an empty slot.
  if (slot.profile) return describe(*slot.profile);
  return std::string(rgbProfileKindName(kind));
}

std::string QVSettings::destProfileDescription() const {
  return profileKindDescription(dest_, fields_.destProfileType);
}

std::string QVSettings::workingProfileDescription() const {
  if (fields_.workingProfileType == kWorkingIsOutputKind) return destProfileDescription();
  return profileKindDescription(working_, fields_.workingProfileType);
}

// Each pointer is written without a check, so none may be null.
void QVSettings::getCustomSrcProfileValues(float* red_x, float* red_y, float* green_x,
                                           float* green_y, float* blue_x, float* blue_y,
                                           float* white_x, float* white_y, float* gamma) const {
  *red_x = fields_.srcProfileRed_x;
  *red_y = fields_.srcProfileRed_y;
  *green_x = fields_.srcProfileGreen_x;
  *green_y = fields_.srcProfileGreen_y;
  *blue_x = fields_.srcProfileBlue_x;
  *blue_y = fields_.srcProfileBlue_y;
  *white_x = fields_.srcProfileWhite_x;
  *white_y = fields_.srcProfileWhite_y;
  *gamma = fields_.srcProfileGamma;
}

void QVSettings::setCustomSrcProfileWithRed_x(float red_x, float red_y, float green_x,
                                              float green_y, float blue_x, float blue_y,
                                              float white_x, float white_y, float gamma) {
  // Empties the input slot and sets its kind to 0, which makes srcProfileDescription() answer
  // "Custom". A later setSrcProfile leaves the nine values below in place.
  setSrcProfile(nullptr);
  fields_.srcProfileRed_x = red_x;
  fields_.srcProfileRed_y = red_y;
  fields_.srcProfileGreen_x = green_x;
  fields_.srcProfileGreen_y = green_y;
  fields_.srcProfileBlue_x = blue_x;
  fields_.srcProfileBlue_y = blue_y;
  fields_.srcProfileWhite_x = white_x;
  fields_.srcProfileWhite_y = white_y;
  fields_.srcProfileGamma = gamma;
}

// ----- colour matrix

void QVSettings::getColorMatrix(float (&matrix)[3][3], const void* /*camera*/) const {
  // The matrix is copied row by row as nine consecutive floats.
  std::copy(&color_matrix_[0][0], &color_matrix_[0][0] + 9, &matrix[0][0]);
}

void QVSettings::setColorMatrix(const float (&matrix)[3][3]) {
  std::memmove(&color_matrix_[0][0], &matrix[0][0], sizeof(color_matrix_));
}

// ----- lens profile

void QVSettings::setLensProfileData(SettingsData data) {
  // This compares pointers, not contents: equal bytes in another vector are parsed again.
  if (data == lens_profile_data_) return;
  // The old profile goes before the new data is parsed, so unreadable data leaves the record with
  // no lens profile rather than the former one.
  lens_profile_data_.reset();
  lens_profile_.reset();
  if (!data) return;
  std::shared_ptr<LensProfileModel> profile = services_->makeLensProfile(*data);
  if (!profile) {
    services_->showAlert(
        {"Lens Profile Load Error", "Unable to read LCP XML data from file.", "OK"});
    return;
  }
  // Stored only now, so that data and model are both set or both null.
  lens_profile_data_ = std::move(data);
  lens_profile_ = std::move(profile);
}

bool QVSettings::hasLensProfileDistortion() const {
  return lens_profile_ && lens_profile_->hasDistortionParams();
}

bool QVSettings::hasLensProfileVignetting() const {
  return lens_profile_ && lens_profile_->hasVignettingParams();
}

std::string QVSettings::lensProfileCameraPrettyName() const {
  return lens_profile_ ? lens_profile_->cameraPrettyName() : "";
}

std::string QVSettings::lensProfileLensPrettyName() const {
  return lens_profile_ ? lens_profile_->lensPrettyName() : "";
}

// Without a lens profile this answers "None", whereas the two pretty names are empty.
std::string QVSettings::lensProfileName() const {
  return lens_profile_ ? lens_profile_->profileName() : "None";
}

std::unique_ptr<_LCP_DistortParams> QVSettings::getLensDistortionParamsForFocalLength(
    double focalLength, double focusDistance) const {
  if (!lens_profile_) return nullptr;
  try {
    // make_unique value-initialises the block, which is what supplies the zeros.
    auto params = std::make_unique<_LCP_DistortParams>();
    // The lookup's own answer is not consulted: a lookup that finds nothing leaves zeros.
    lens_profile_->getDistortionParamsForFocalLength(focalLength, focusDistance, params.get());
    return params;
  } catch (const std::bad_alloc&) {
    // A caller cannot tell lack of memory from lack of a lens profile, as both give null.
    return nullptr;
  }
}

std::unique_ptr<_LCP_VignetteParams> QVSettings::getLensVignetteParamsForFocalLength(
    double focalLength, double aperture) const {
  if (!lens_profile_) return nullptr;
  try {
    auto params = std::make_unique<_LCP_VignetteParams>();
    // The answer is ignored here as well, so coefficients the lookup does not write stay 0.
    lens_profile_->getVignetteParamsForFocalLength(focalLength, aperture, params.get());
    return params;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ----- DNG camera profile

void QVSettings::setDNGCameraProfileData(SettingsData data) {
  // Follows the same steps as setLensProfileData: pointer comparison, release, parse, then store
  // both.
  if (data == dng_camera_profile_data_) return;
  dng_camera_profile_data_.reset();
  dng_camera_profile_.reset();
  if (!data) return;
  std::shared_ptr<DngCameraProfileModel> profile = services_->makeDngCameraProfile(*data);
  if (!profile) {
    services_->showAlert({"DNG Camera Profile Load Error",
                          "Unable to read DNG camera profile data from memory.", "OK"});
    return;
  }
  dng_camera_profile_data_ = std::move(data);
  dng_camera_profile_ = std::move(profile);
}

// The reverse route to setDNGCameraProfileData: the model is given and the data is made from it,
// so nothing is parsed and no alert can appear.
void QVSettings::setDNGCameraProfile(std::shared_ptr<DngCameraProfileModel> profile) {
  if (profile == dng_camera_profile_) return;
  dng_camera_profile_data_.reset();
  dng_camera_profile_.reset();
  if (!profile) return;
  // Must come before the move below, which leaves `profile` null.
  dng_camera_profile_data_ =
      std::make_shared<const std::vector<uint8_t>>(profile->getCameraProfileAsData());
  dng_camera_profile_ = std::move(profile);
}

// The placeholder is lower-case "none" here, unlike the "None" of lensProfileName, which matters
// to code that compares it.
std::string QVSettings::dngCameraProfilePrettyName() const {
  return dng_camera_profile_ ? dng_camera_profile_->prettyName() : "none";
}

std::string QVSettings::dngCameraProfileName() const {
  return dng_camera_profile_ ? dng_camera_profile_->name() : "none";
}
