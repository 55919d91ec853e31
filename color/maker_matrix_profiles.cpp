/*
 * Multiplies each kept camera matrix by a fixed RGB-to-XYZ matrix, adapts the white where the kind
 * calls for it, and makes the columns of the product the primaries of an input profile.
 * buildMakerMatrixProfiles walks the kept matrices, and buildOne picks the space, adaptation, name
 * and slot by kind. A failure travels as a null handle from build to store, which then leaves the
 * slot alone.
 */
#include "color/maker_matrix_profiles.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "color/icc_builders.h"
#include "platform/imaging/matrix3.h"
#include "rawdecoder/record/image_info.h"

namespace {

using Matrix = std::array<float, 9>;

// RGB to XYZ (D65) of the spaces the Olympus matrices map into.
constexpr Matrix kOlympusAdobeRgb = {0.5767f,    0.185556f,  0.188212f,  0.297361f, 0.627355f,
                                     0.0752847f, 0.0270328f, 0.0706879f, 0.991248f};
constexpr Matrix kOlympusSrgb = {0.412424f,  0.357579f,  0.180464f, 0.212656f, 0.715158f,
                                 0.0721856f, 0.0193324f, 0.119193f, 0.950444f};
// And of the Samsung ones.
constexpr Matrix kSamsungSrgb = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f,
                                 0.0722f, 0.0193f, 0.1192f, 0.9502f};
constexpr Matrix kSamsungAdobeRgb = {0.5767309f, 0.185554f,  0.1881852f, 0.2973769f, 0.6273491f,
                                     0.0752741f, 0.0270343f, 0.0706872f, 0.9911085f};

// The whites the adapted Olympus matrices start from, by their space.
constexpr std::array<float, 3> kOlympusAdobeWhite = {0.9504679f, 1.0000007f, 1.0889688f};
// The row sums of kOlympusSrgb, for X 0.412424 + 0.357579 + 0.180464 = 0.950467, so it must change
// together with that matrix.
constexpr std::array<float, 3> kOlympusSrgbWhite = {0.950467f, 0.9999996f, 1.0889694f};

constexpr cmsCIEXYZ kD65White = {0.9505, 1.0, 1.0891};
constexpr cmsCIEXYZ kD50White = {0.9642, 1.0, 0.82491};

// Models whose adapted matrix gives "Olympus ORF Profile 1".
constexpr std::string_view kProfileOneModels[] = {
    "E-P1",  "E-P2", "E-P3", "E-P5", "E-PL",  "E-M5", "E-M1", "OM-3",    "OM-1", "OM-5", "E-PM1",
    "E-PM2", "E-5",  "XZ-1", "XZ-2", "XZ-10", "SH-2", "SH-3", "STYLUS1", "TG-4", "PEN"};

// x times y.
Matrix product(const Matrix& x, const Matrix& y) {
  Matrix out{};
  // mat3_multiply takes the right-hand factor first, so the operands go in swapped.
  mat3_multiply(y.data(), x.data(), out.data());
  return out;
}

// The adaptation taking `white` to D50.
Matrix adaptationToD50(ChromaticAdaptationMethod method, const std::array<float, 3>& white) {
  Matrix a{};
  mat3_chromatic_adaptation(method, a.data(), white[0], white[1], white[2], float(kD50White.X),
                            float(kD50White.Y), float(kD50White.Z));
  return a;
}

// Where camera white (1, 1, 1) lands: the row sums.
std::array<float, 3> rowSums(const Matrix& m) {
  return {m[0] + m[1] + m[2], m[3] + m[4] + m[5], m[6] + m[7] + m[8]};
}

// The same matrix, adapted so that camera white lands on D50.
Matrix whiteOntoD50(ChromaticAdaptationMethod method, const Matrix& m) {
  // A matrix times (1, 1, 1) gives its row sums, so adapting from those, on the left because the
  // adaptation acts on XYZ, makes the new row sums D50.
  return product(adaptationToD50(method, rowSums(m)), m);
}

// An input profile whose primaries are the columns of `to_xyz`; none when they are not finite.
IccProfileHandle build(const char* name, const Matrix& to_xyz, const cmsCIEXYZ& white) {
  for (float v : to_xyz) {
    if (!std::isfinite(v)) return nullptr;
  }
  // Storage is row-major, so the XYZ of camera red sits at 0, 3 and 6, not at 0, 1 and 2.
  const auto column = [&](int c) {
    return cmsCIEXYZ{to_xyz[size_t(c)], to_xyz[size_t(3 + c)], to_xyz[size_t(6 + c)]};
  };
  const cmsCIEXYZ black = {0.0, 0.0, 0.0};
  IccProfileHandle profile;
  if (create_generic_input_profile_with_curves(&profile, name, nullptr, nullptr, nullptr, nullptr,
                                               column(0), column(1), column(2), white,
                                               black) != 0) {
    return nullptr;
  }
  return profile;
}

bool givesProfileOne(const char* model) {
  // The bounded length keeps a name without a terminator from being read past kNameTextSize.
  // Matching is by prefix: "E-PL" takes in "E-PL7", and "E-M1" also "E-M10".
  const std::string_view name(model, strnlen(model, kNameTextSize));
  for (std::string_view prefix : kProfileOneModels) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

void store(IccProfile*& slot, IccProfileHandle profile) {
  // A null profile means that build failed, and the slot keeps its old one; otherwise ownership
  // passes to replace_profile.
  if (profile) replace_profile(slot, std::move(profile));
}

void buildOne(_QVImageInfo* info, MakerMatrixProfile kind, const MakerColourMatrix& kept) {
  Matrix m{};
  std::copy(std::begin(kept.m), std::end(kept.m), m.begin());
  switch (kind) {
    case MakerMatrixProfile::kOlympusRaw:
    case MakerMatrixProfile::kOlympusRawInfo:
      return store(info->colour.embedded_icc_profile1,
                   build("Olympus RAW Profile",
                         product(kept.adobe_rgb ? kOlympusAdobeRgb : kOlympusSrgb, m), kD65White));
    case MakerMatrixProfile::kOlympusUnadapted:
      // Uses the Adobe RGB matrix whatever kept.adobe_rgb says, unlike the other Olympus kinds.
      return store(info->colour.embedded_icc_profile1,
                   build("Olympus ORF Profile 1A", product(kOlympusAdobeRgb, m), kD65White));
    case MakerMatrixProfile::kOlympusAdapted: {
      // The products below apply from right to left: camera to RGB, RGB to XYZ, then the white of
      // that space to D50. White and matrix must be picked by the same flag.
      const Matrix to_d50 = adaptationToD50(
          kAdaptationXyzScaling, kept.adobe_rgb ? kOlympusAdobeWhite : kOlympusSrgbWhite);
      const Matrix p =
          product(product(to_d50, kept.adobe_rgb ? kOlympusAdobeRgb : kOlympusSrgb), m);
      // The step above moves the white of the RGB space, not the camera's. If the X row of p sums
      // to 0.98, this one multiplies it by 0.9642 / 0.98, about 0.984.
      const Matrix p2 = whiteOntoD50(kAdaptationXyzScaling, p);
      if (givesProfileOne(info->metadata.model)) {
        return store(info->colour.embedded_icc_profile1,
                     build("Olympus ORF Profile 1", p2, kD50White));
      }
      return store(info->colour.embedded_icc_profile2,
                   build("Olympus ORF Profile 2", p2, kD50White));
    }
    case MakerMatrixProfile::kSamsungColour:
      return store(info->colour.embedded_icc_profile1,
                   build("Samsung Color 1",
                         whiteOntoD50(kAdaptationCat02, product(kSamsungSrgb, m)), kD50White));
    case MakerMatrixProfile::kSamsungWideGamut:
      return store(
          info->colour.embedded_icc_profile2,
          build("Samsung Color 2 (wide gamut)",
                whiteOntoD50(kAdaptationCat02, product(kSamsungAdobeRgb, m)), kD50White));
    case MakerMatrixProfile::kCount:
      return;
  }
}

}  // namespace

void buildMakerMatrixProfiles(_QVImageInfo* info) {
  for (size_t k = 0; k < kMakerMatrixProfiles; ++k) {
    // The index doubles as the kind, so the array must follow the order of the enum. Where several
    // kinds share a slot, the last one built stays.
    const MakerColourMatrix& kept = info->colour.maker_colour_matrices[k];
    if (kept.present) buildOne(info, static_cast<MakerMatrixProfile>(k), kept);
  }
}
