#include "color/application_profiles.h"

#include <system_error>

#include "color/icc_builders.h"
#include "color/icc_tags.h"
#include "platform/foundation/whole_file.h"

namespace fs = std::filesystem;

namespace {

enum class Curve { Srgb, Gamma18, Gamma22 };

struct ApplicationProfile {
  const char* folder;
  const char* file;  // without ".icc"
  const char* description;
  cmsCIExyY white;
  cmsCIExyYTRIPLE primaries;
  Curve curve;
};

constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kD50 = {0.3457, 0.3585, 1.0};
constexpr cmsCIExyYTRIPLE kSrgbPrimaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
constexpr cmsCIExyYTRIPLE kP3Primaries = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
constexpr cmsCIExyYTRIPLE kAdobePrimaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
constexpr cmsCIExyYTRIPLE kProPhotoPrimaries = {
    {0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};

constexpr ApplicationProfile kProfiles[] = {
    {"BasicProfiles", "sRGBColorSpace", "sRGB IEC61966-2.1", kD65, kSrgbPrimaries, Curve::Srgb},
    {"BasicProfiles", "DisplayP3", "Display P3", kD65, kP3Primaries, Curve::Srgb},
    {"BasicProfiles", "AdobeRGB1998", "Adobe RGB (1998)", kD65, kAdobePrimaries, Curve::Gamma22},
    {"BasicProfiles", "ProPhotoRGB", "ProPhoto RGB", kD50, kProPhotoPrimaries, Curve::Gamma18},
    {"OutputProfiles", "Lightroom-like (ProPhoto with sRGB TRC aka MelissaRGB)",
     "Lightroom-like (ProPhoto with sRGB TRC aka MelissaRGB)", kD50, kProPhotoPrimaries,
     Curve::Srgb},
};

LcmsToneCurveHandle tone_curve(Curve curve) {
  switch (curve) {
    case Curve::Srgb:
      return srgb_tone_curve();
    case Curve::Gamma18:
      return LcmsToneCurveHandle(cmsBuildGamma(nullptr, 1.8));
    case Curve::Gamma22:
      return LcmsToneCurveHandle(cmsBuildGamma(nullptr, 563.0 / 256.0));  // Adobe's 2.19921875
  }
  return nullptr;
}

bool write(const fs::path& folder, const char* file, const IccProfile* profile) {
  std::error_code error;
  fs::create_directories(folder, error);
  return !error && foundation::write_file_atomically(folder / (std::string(file) + ".icc"),
                                                     icc_profile_bytes(profile));
}

}  // namespace

bool write_application_profiles(const fs::path& icc_folder) {
  for (const ApplicationProfile& spec : kProfiles) {
    LcmsToneCurveHandle curve = tone_curve(spec.curve);
    IccProfileHandle profile;
    if (curve == nullptr ||
        create_rgb_profile(&profile, spec.description, spec.white, spec.primaries, curve.get(),
                           0) != 0 ||
        !write(icc_folder / spec.folder, spec.file, profile.get())) {
      return false;
    }
  }
  // The internal working space, offered among the output profiles under its own name.
  IccProfileHandle internal;
  return create_internal_rgb_profile_srgb_trc(&internal, 0) == 0 &&
         write(icc_folder / "OutputProfiles", "Ostravel Internal RGB (ACES with sRGB TRC)",
               internal.get());
}
