#include "color/application_profiles.h"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "color/icc_builders.h"
#include "color/icc_tags.h"
#include "color/raw_camera_model.h"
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

constexpr cmsCIExyY kD65Chromaticity = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kD50Chromaticity = {0.3457, 0.3585, 1.0};
constexpr cmsCIExyYTRIPLE kSrgbPrimaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
constexpr cmsCIExyYTRIPLE kP3Primaries = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
constexpr cmsCIExyYTRIPLE kAdobePrimaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
constexpr cmsCIExyYTRIPLE kProPhotoPrimaries = {
    {0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};

constexpr ApplicationProfile kProfiles[] = {
    {"BasicProfiles", "sRGBColorSpace", "sRGB IEC61966-2.1", kD65Chromaticity, kSrgbPrimaries,
     Curve::Srgb},
    {"BasicProfiles", "DisplayP3", "Display P3", kD65Chromaticity, kP3Primaries, Curve::Srgb},
    {"BasicProfiles", "AdobeRGB1998", "Adobe RGB (1998)", kD65Chromaticity, kAdobePrimaries,
     Curve::Gamma22},
    {"BasicProfiles", "ProPhotoRGB", "ProPhoto RGB", kD50Chromaticity, kProPhotoPrimaries,
     Curve::Gamma18},
    {"OutputProfiles", "Lightroom-like (ProPhoto with sRGB TRC aka MelissaRGB)",
     "Lightroom-like (ProPhoto with sRGB TRC aka MelissaRGB)", kD50Chromaticity, kProPhotoPrimaries,
     Curve::Srgb},
};

LcmsToneCurveHandle toneCurve(Curve curve) {
  switch (curve) {
    case Curve::Srgb:
      return srgbToneCurve();
    case Curve::Gamma18:
      return LcmsToneCurveHandle(cmsBuildGamma(nullptr, 1.8));
    case Curve::Gamma22:
      return LcmsToneCurveHandle(cmsBuildGamma(nullptr, 563.0 / 256.0));  // Adobe's 2.19921875
  }
  return nullptr;
}

bool write(const fs::path& folder, const std::string& file, const IccProfile* profile) {
  std::error_code error;
  fs::create_directories(folder, error);
  return !error &&
         foundation::write_file_atomically(folder / (file + ".icc"), icc_profile_bytes(profile));
}

cmsCIExyY chromaticity(const ColorMatrix3& m, size_t column) {
  const double x = m[column], y = m[3 + column], z = m[6 + column];
  const double sum = x + y + z;
  return {x / sum, y / sum, 1.0};
}

// One raw input profile: the camera model with its gamut scaled about grey and a gamma.
struct RawInputProfile {
  std::string description;
  double gamut;
  double gamma;
};

// The raw input profiles the settings know by description. Raw data are linear, so gamma
// 1.0 reads them as they are; the higher gammas read them as if encoded, which darkens the
// middle tones and adds contrast. The medium gamut is the typical camera itself; the small
// gamut pulls its primaries a fifth of the way towards grey, taming colours that noise or a
// camera unlike the typical one push too far; the wide gamut pushes them a fifth further out,
// for livelier colour from cameras that render flat. "Generic RAW" is the typical camera as
// measured; its "Ext Gamut" twin pushes the primaries a tenth out, so that strongly saturated
// scene colours keep more of their chroma.
std::vector<RawInputProfile> rawInputProfiles() {
  constexpr double kSmall = 0.8, kMedium = 1.0, kWide = 1.2, kExtended = 1.1;
  std::vector<RawInputProfile> profiles = {{"Generic RAW", kMedium, 1.0},
                                           {"Generic RAW Ext Gamut", kExtended, 1.0}};
  for (const char* gamma : {"1.0", "1.4", "1.8", "2.2"}) {
    for (const auto& [size, factor] :
         {std::pair{"Small", kSmall}, std::pair{"Medium", kMedium}, std::pair{"Wide", kWide}}) {
      profiles.push_back(
          {std::string("RAW ") + size + " Gamut - Gamma " + gamma, factor, std::stod(gamma)});
    }
  }
  return profiles;
}

}  // namespace

bool writeRawInputProfiles(const fs::path& icc_folder, const ColorMatrix3& cameraToSrgb) {
  const ColorMatrix3 cameraToXyz = multiply(srgbToXyz(), cameraToSrgb);
  for (const RawInputProfile& spec : rawInputProfiles()) {
    const ColorMatrix3 m = scaleGamut(cameraToXyz, spec.gamut);
    const cmsCIExyYTRIPLE primaries = {chromaticity(m, 0), chromaticity(m, 1), chromaticity(m, 2)};
    LcmsToneCurveHandle curve(cmsBuildGamma(nullptr, spec.gamma));
    IccProfileHandle profile;
    // Little CMS adapts the D65 colorants to the D50 connection space (Bradford).
    if (curve == nullptr ||
        createRgbProfile(&profile, spec.description.c_str(), kD65Chromaticity, primaries,
                           curve.get(), 1) != 0 ||
        !write(icc_folder / "InputProfiles", spec.description, profile.get())) {
      return false;
    }
  }
  return true;
}

bool writeApplicationProfiles(const fs::path& icc_folder) {
  for (const ApplicationProfile& spec : kProfiles) {
    LcmsToneCurveHandle curve = toneCurve(spec.curve);
    IccProfileHandle profile;
    if (curve == nullptr ||
        createRgbProfile(&profile, spec.description, spec.white, spec.primaries, curve.get(),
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
