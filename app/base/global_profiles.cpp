/*
 * Loads colour profiles on first use, keeps them in slots, and holds the global choice of output
 * and working profile. A choice is either a type from 1 to 4, served by the standard profiles, or
 * a profile loaded by name, marked by type 100. Methods call one another while holding mutex_, so
 * it has to be a recursive mutex. Hooks called from these methods also run under that lock, so
 * other threads wait until they return.
 */
#include "app/base/global_profiles.h"

#include "color/icc_builders.h"

namespace {

std::string failure_text(const char* what) {
  return std::string("Unable to load default ") + what +
         " profile. The Ostravel Rezaruvav application bundle may be corrupted.";
}

// ITU-R BT.2020: D65 white, its primaries, and the BT.709 transfer curve that system's profile
// carries (linear segment below 0.081 of the encoded value).
IccProfileHandle make_rec2020() {
  static constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
  static constexpr cmsCIExyYTRIPLE kPrimaries = {
      {0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}};
  // Little CMS type 4 computes (a·x + b)^g from d upwards and c·x below, with the parameters in
  // the order g, a, b, c, d. At x = 0.081 the line gives 0.081 / 4.5 = 0.018 and the power about
  // the same, so the two parts meet.
  const double params[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
  LcmsToneCurveHandle curve(cmsBuildParametricToneCurve(nullptr, 4, params));
  IccProfileHandle out;
  if (!curve || createRgbProfile(&out, "ITU-R BT.2020", kD65, kPrimaries, curve.get(), 0) != 0)
    return nullptr;
  return out;
}

}  // namespace

QVGlobalProfiles::QVGlobalProfiles(Hooks hooks) : hooks_(std::move(hooks)) {}

const IccProfile* QVGlobalProfiles::cached(IccProfileHandle& slot,
                                           const std::function<IccProfileHandle()>& make,
                                           const char* failure) {
  std::lock_guard lock(mutex_);
  // A failed load leaves the slot empty, so the next call tries again and alerts again. The
  // pointer returned is borrowed from the slot; a caller that keeps it needs a reference of its
  // own.
  if (!slot) slot = make();
  if (!slot && hooks_.alert) hooks_.alert("Profile Loading Failed", failure_text(failure));
  return slot.get();
}

const IccProfile* QVGlobalProfiles::resource(IccProfileHandle& slot, const char* folder,
                                             const char* name, const char* failure) {
  return cached(
      slot,
      [&] {
        return icc_profile_create_from_file(hooks_.iccResources / folder /
                                            (std::string(name) + ".icc"));
      },
      failure);
}

const IccProfile* QVGlobalProfiles::sRGB_Profile() {
  return resource(srgb_, "BasicProfiles", "sRGBColorSpace", "sRGB");
}
const IccProfile* QVGlobalProfiles::displayP3_Profile() {
  return resource(displayP3_, "BasicProfiles", "DisplayP3", "Display P3");
}
const IccProfile* QVGlobalProfiles::adobeRGB_Profile() {
  return resource(adobe_, "BasicProfiles", "AdobeRGB1998", "Adobe RGB (1998)");
}
const IccProfile* QVGlobalProfiles::proPhotoRGB_Profile() {
  return resource(proPhoto_, "BasicProfiles", "ProPhotoRGB", "ProPhoto RGB");
}
const IccProfile* QVGlobalProfiles::melissaRGB_Profile() {
  return resource(melissa_, "OutputProfiles",
                  "Lightroom-like (ProPhoto with sRGB TRC aka MelissaRGB)", "Melissa RGB");
}
const IccProfile* QVGlobalProfiles::rec2020_Profile() {
  return cached(rec2020_, make_rec2020, "Rec2020");
}
const IccProfile* QVGlobalProfiles::internalUltraGamutRGB_Profile() {
  return cached(
      ultra_,
      [] {
        IccProfileHandle out;
        // A gamma of 1.0 makes this profile linear; its sibling below differs in carrying the sRGB
        // curve. A result other than 0 means failure and becomes an empty handle, which cached
        // reports.
        return create_internal_rgb_profile_gamma(&out, 0, 1.0f) == 0 ? std::move(out) : nullptr;
      },
      "Rodiv Izare DUD");
}
const IccProfile* QVGlobalProfiles::internalUltraGamutRGB_sRGB_TRC_Profile() {
  return cached(
      ultraSrgb_,
      [] {
        IccProfileHandle out;
        return create_internal_rgb_profile_srgb_trc(&out, 0) == 0 ? std::move(out) : nullptr;
      },
      "Rodiv Izare DUD");
}

const IccProfile* QVGlobalProfiles::standardForType(int32_t type) {
  switch (type) {
    case 1:
      return sRGB_Profile();
    case 2:
      return adobeRGB_Profile();
    case 3:
      return proPhotoRGB_Profile();
    case 4:
      return melissaRGB_Profile();
    default:
      return nullptr;
  }
}

// Returns a reference of the caller's own, so a later change of the global profile does not take
// it away.
IccProfileHandle QVGlobalProfiles::globalOutputProfile() {
  std::lock_guard lock(mutex_);
  if (outputType_ >= 1 && outputType_ <= 4) return icc_profile_retain(standardForType(outputType_));
  // Tried only while no named profile is loaded. The setter changes outputType_ to 100 too, so a
  // getter call can alter the type.
  if (!output_ && hooks_.storedOutputProfileName) {
    std::string stored = hooks_.storedOutputProfileName();
    if (!stored.empty()) setGlobalOutputProfileByName(stored);
  }
  // Reached with output_ still empty when there is no stored name, or when neither it nor the
  // setter's own fallback could be loaded.
  if (!output_) setGlobalOutputProfileByName(kInternalRGBName);
  return icc_profile_retain(output_.get());
}

int32_t QVGlobalProfiles::globalOutputProfileType() const {
  std::lock_guard lock(mutex_);
  return outputType_;
}

int QVGlobalProfiles::setGlobalOutputProfileByType(int32_t type) {
  std::lock_guard lock(mutex_);
  // Choosing the current type again keeps the loaded profile.
  if (type == outputType_) return 0;
  // Types 1 to 4 do not use output_. For other types the empty handle makes the next
  // globalOutputProfile load one by name.
  output_.reset();
  outputType_ = type;
  return 0;
}

int QVGlobalProfiles::setGlobalOutputProfileByName(const std::string& name) {
  std::lock_guard lock(mutex_);
  outputType_ = 100;
  output_.reset();
  // An empty name just clears the choice, and the next globalOutputProfile looks up the stored
  // name again.
  if (name.empty()) return 0;
  if (hooks_.loadOutputProfile) output_ = hooks_.loadOutputProfile(name);
  if (output_) return 0;
  if (hooks_.alert)
    hooks_.alert("Profile Loading Failed",
                 "Unable to load selected global output profile. Application will default to "
                 "use Ostravel Internal RGB.");
  if (hooks_.loadOutputProfile) output_ = hooks_.loadOutputProfile(kInternalRGBName);
  // Reports that the requested profile failed, even when the internal one has been loaded in its
  // place.
  return -1920;
}

IccProfileHandle QVGlobalProfiles::globalWorkingProfile() {
  std::lock_guard lock(mutex_);
  if (workingType_ >= 1 && workingType_ <= 4)
    return icc_profile_retain(standardForType(workingType_));
  // Without a named working profile the working space follows output_, read here as it stands.
  return icc_profile_retain(working_ ? working_.get() : output_.get());
}

int32_t QVGlobalProfiles::globalWorkingProfileType() const {
  std::lock_guard lock(mutex_);
  return workingType_;
}

int QVGlobalProfiles::setGlobalWorkingProfileByType(int32_t type) {
  std::lock_guard lock(mutex_);
  if (type == workingType_) return 0;
  // As with the output profile, a type from 1 to 4 is served from the standard slots, so the named
  // profile is let go.
  working_.reset();
  workingType_ = type;
  return 0;
}

int QVGlobalProfiles::setGlobalWorkingProfileByName(const std::string& name) {
  std::lock_guard lock(mutex_);
  workingType_ = 100;
  working_.reset();
  // Clearing the name leaves working_ empty, which makes globalWorkingProfile hand out output_.
  if (name.empty()) return 0;
  if (hooks_.loadWorkingProfile) working_ = hooks_.loadWorkingProfile(name);
  if (working_) return 0;
  if (hooks_.alert)
    hooks_.alert("Profile Loading Failed",
                 "Unable to load selected global working space profile. Application will "
                 "default to use Ostravel Internal RGB.");
  if (hooks_.loadOutputProfile) working_ = hooks_.loadOutputProfile(kInternalRGBName);
  // Differs from the output setter's -1920, so a caller can tell which of the two choices failed.
  return -1919;
}
