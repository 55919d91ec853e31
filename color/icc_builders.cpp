/*
 * Builds ICC profiles in memory with Little CMS. The RGB builders fill an RgbProfileSpec and pass
 * it to buildRgbProfile, by way of buildGammaProfile when the curve is a plain gamma. The XYZ and
 * Lab profiles go through buildColorSpaceProfile, which writes lookup tags instead of primaries.
 * The builders that take `out` do their work inside guarded, so running out of memory comes back
 * as -1, like a failed step. A spec borrows its curves, texts and black point, which must live
 * until the build returns.
 */
#include "color/icc_builders.h"

#include <functional>
#include <new>

#include "color/icc_tags.h"
#include "color/lut_tags.h"
#include "platform/imaging/matrix3.h"

namespace {

cmsCIExyY xyOf(const cmsCIEXYZ& xyz) {
  cmsCIExyY xyy;
  cmsXYZ2xyY(&xyy, &xyz);
  return xyy;
}

cmsCIExyY d50Xy() { return xyOf({kD50X, kD50Y, kD50Z}); }

cmsProfileClassSignature classOf(int32_t input_class) {
  // Zero means a display profile; any other value, negative ones included, means an input profile.
  return input_class != 0 ? cmsSigInputClass : cmsSigDisplayClass;
}

struct RgbProfileSpec {
  cmsCIExyY white;
  cmsCIExyYTRIPLE primaries;
  cmsToneCurve* curves[3];
  const char* description;
  const char* copyright;
  cmsProfileClassSignature device_class;
  const cmsCIEXYZ* black_point = nullptr;  // written as 'bkpt' when given
};

// The shared road of the RGB builders: Little CMS makes the matrix profile, we add the texts,
// the header, our 'chad' tag and the identifier.
int buildRgbProfile(IccProfileHandle* out, const RgbProfileSpec& spec) {
  LcmsProfileHandle profile(
      cmsCreateRGBProfileTHR(nullptr, &spec.white, &spec.primaries, spec.curves));
  if (profile == nullptr) return -1;
  if (!set_profile_description_and_copyright(profile.get(), spec.description, spec.copyright)) {
    return -1;
  }
  if (spec.black_point != nullptr &&
      !cmsWriteTag(profile.get(), cmsSigMediaBlackPointTag, spec.black_point)) {
    return -1;
  }
  setBuiltProfileHeader(profile.get());
  // Little CMS marks a new RGB profile as a display profile, so the class is set after creation
  // for input profiles to come out right.
  cmsSetDeviceClass(profile.get(), spec.device_class);
  // The adaptation tag needs XYZ, not chromaticities: x 0.3127, y 0.3290 with Y 1 becomes about
  // (0.9505, 1, 1.0891). Little CMS has already written a 'chad' for this white, so ours has to
  // come after the profile is created.
  cmsCIEXYZ white;
  cmsxyY2XYZ(&white, &spec.white);
  if (!writeChromaticAdaptationTag(profile.get(), static_cast<float>(white.X),
                                      static_cast<float>(white.Y), static_cast<float>(white.Z))) {
    return -1;
  }
  return storeBuiltProfile(profile.get(), out);
}

// The spec is taken by value, so the pointers to the local curve stay in this copy. The curve
// itself lives until buildRgbProfile has returned.
int buildGammaProfile(IccProfileHandle* out, double gamma, RgbProfileSpec spec) {
  LcmsToneCurveHandle curve(cmsBuildGamma(nullptr, gamma));
  if (curve == nullptr) return -1;
  // With the same pointer in all three places, Little CMS writes one curve and links the green and
  // blue tags to it.
  spec.curves[0] = spec.curves[1] = spec.curves[2] = curve.get();
  return buildRgbProfile(out, spec);
}

// AP0 primaries and the ACES white, passed through our colorant computation as the
// internal profiles have always been made.
void acesWhiteAndPrimaries(cmsCIExyY& white, cmsCIExyYTRIPLE& primaries) {
  // Pairs of x and y in the order red, green, blue, white. The result holds four XYZ triples in
  // the same order, which are turned back into chromaticities below.
  const double ap0[8] = {0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.0770, 0.32168, 0.33767};
  double colorants[12];
  create_colorant_matrix_from_primaries(ap0, colorants);
  primaries.Red = xyOf({colorants[0], colorants[1], colorants[2]});
  primaries.Green = xyOf({colorants[3], colorants[4], colorants[5]});
  primaries.Blue = xyOf({colorants[6], colorants[7], colorants[8]});
  white = xyOf({colorants[9], colorants[10], colorants[11]});
}

const char* orDefault(const char* text, const char* fallback) {
  return text != nullptr ? text : fallback;
}

// Input profiles from colorant XYZs; `black` is kept by reference.
RgbProfileSpec genericInputSpec(const char* description, const char* copyright,
                                  const cmsCIEXYZ& red, const cmsCIEXYZ& green,
                                  const cmsCIEXYZ& blue, const cmsCIEXYZ& white,
                                  const cmsCIEXYZ& black) {
  RgbProfileSpec spec{};
  spec.white = xyOf(white);
  spec.primaries = {xyOf(red), xyOf(green), xyOf(blue)};
  spec.description = orDefault(description, "Generic Input");
  spec.copyright = orDefault(copyright, kProfileCopyright);
  spec.device_class = cmsSigInputClass;
  // Points at the caller's object, so a temporary would have to last until the profile is built.
  // Both callers pass on their own reference parameter and build before they return.
  spec.black_point = &black;
  return spec;
}

// Only running out of memory becomes -1 here; any other exception passes through to the caller.
int guarded(const std::function<int()>& build) {
  try {
    return build();
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int buildColorSpaceProfile(IccProfileHandle* out, cmsColorSpaceSignature space,
                              const char* description) {
  LcmsProfileHandle profile(cmsCreateProfilePlaceholder(nullptr));
  if (profile == nullptr) return -1;
  setBuiltProfileHeader(profile.get());
  cmsSetDeviceClass(profile.get(), cmsSigColorSpaceClass);
  cmsSetColorSpace(profile.get(), space);
  // The connection space is the profile's own space, so both sides of the transform use the same
  // encoding and the curves can be the identity.
  cmsSetPCS(profile.get(), space);
  // The texts are a courtesy here; the profile works without them.
  set_profile_description_and_copyright(profile.get(), description, kProfileCopyright);
  const cmsCIEXYZ d50 = {kD50X, kD50Y, kD50Z};
  if (!cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, &d50)) return -1;

  // Two entries per channel make a straight line from 0 to 65535, so values pass through unchanged
  // in both directions.
  const uint16_t identity[3][2] = {{0, 65535}, {0, 65535}, {0, 65535}};
  const std::vector<uint8_t> a2b = makeBCurvesTag("mAB ", identity);
  const std::vector<uint8_t> b2a = makeBCurvesTag("mBA ", identity);
  // The tags with suffix 0, 1 and 2 serve the perceptual, colorimetric and saturation intents. All
  // three give the same result here, so 1 and 2 are links to 0 and the data is stored once per
  // direction. The chain stops at the first step that fails.
  const bool tags_written =
      writeRawA2b0(profile.get(), a2b) &&
      cmsLinkTag(profile.get(), cmsSigAToB1Tag, cmsSigAToB0Tag) &&
      cmsLinkTag(profile.get(), cmsSigAToB2Tag, cmsSigAToB0Tag) &&
      cmsWriteRawTag(profile.get(), cmsSigBToA0Tag, b2a.data(),
                     static_cast<cmsUInt32Number>(b2a.size())) &&
      cmsLinkTag(profile.get(), cmsSigBToA1Tag, cmsSigBToA0Tag) &&
      cmsLinkTag(profile.get(), cmsSigBToA2Tag, cmsSigBToA0Tag) &&
      writeChromaticAdaptationTag(profile.get(), static_cast<float>(kD50X),
                                     static_cast<float>(kD50Y), static_cast<float>(kD50Z));
  if (!tags_written) return -1;
  return storeBuiltProfile(profile.get(), out);
}

}  // namespace

LcmsToneCurveHandle srgbToneCurve() {
  // Parametric type 4 takes gamma, a, b, c, d: (a * x + b) ^ gamma from d upwards and c * x below
  // it. An input of 0.5 gives about 0.214 on the power part; 0.02 gives about 0.00155 on the
  // straight part.
  const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return LcmsToneCurveHandle(cmsBuildParametricToneCurve(nullptr, 4, srgb));
}

int createRgbProfile(IccProfileHandle* out, const char* description, const cmsCIExyY& white,
                       const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, int32_t input_class) {
  return guarded([&] {
    RgbProfileSpec spec{};
    spec.white = white;
    spec.primaries = primaries;
    // The curve stays the caller's; it is lent to the spec for the length of this call and not
    // released here.
    spec.curves[0] = spec.curves[1] = spec.curves[2] = curve;
    spec.description = description;
    spec.copyright = kProfileCopyright;
    spec.device_class = classOf(input_class);
    return buildRgbProfile(out, spec);
  });
}

LcmsToneCurveHandle toneCurveFromRecord(const CurveRecord& record) {
  const size_t count = record.entries.size();
  // A table needs two points to interpolate between; in an ICC curve a single entry stands for a
  // gamma, not a table. Too short or too long a record gives null, which
  // create_generic_input_profile_with_curves turns into -1.
  if (count < 2 || count > kCurveRecordMaxEntries) return nullptr;
  return LcmsToneCurveHandle(cmsBuildTabulatedToneCurve16(
      nullptr, static_cast<cmsUInt32Number>(count), record.entries.data()));
}

int create_custom_input_profile(IccProfileHandle* out, const char* description,
                                const char* copyright, double red_x, double red_y, double green_x,
                                double green_y, double blue_x, double blue_y, double white_x,
                                double white_y, double gamma) {
  return guarded([&] {
    RgbProfileSpec spec{};
    // Y is 1 throughout: it sets the scale of the white, while the primaries count by x and y
    // alone, since Little CMS scales them to add up to the white.
    spec.white = {white_x, white_y, 1.0};
    spec.primaries = {{red_x, red_y, 1.0}, {green_x, green_y, 1.0}, {blue_x, blue_y, 1.0}};
    spec.description = orDefault(description, "Custom Input");
    spec.copyright = orDefault(copyright, kProfileCopyright);
    spec.device_class = cmsSigInputClass;
    return buildGammaProfile(out, gamma, spec);
  });
}

int create_identity_linear_profile(IccProfileHandle* out, int32_t input_class, float gamma) {
  return guarded([&] {
    RgbProfileSpec spec{};
    spec.white = d50Xy();
    // Each primary lies on one XYZ axis, giving chromaticities (1, 0), (0, 1) and (0, 0). Scaled
    // to add up to D50 they form a diagonal matrix, so red feeds X alone, green Y alone and blue Z
    // alone.
    spec.primaries = {xyOf({kD50X, 0, 0}), xyOf({0, kD50Y, 0}), xyOf({0, 0, kD50Z})};
    spec.description = "Identity With Linear TRC";
    spec.copyright = kProfileCopyright;
    spec.device_class = classOf(input_class);
    return buildGammaProfile(out, gamma, spec);
  });
}

int create_internal_rgb_profile_srgb_trc(IccProfileHandle* out, int32_t input_class) {
  return guarded([&] {
    LcmsToneCurveHandle curve = srgbToneCurve();
    // Checked here because this builder makes its own curve and does not go through
    // buildGammaProfile, which has the same test.
    if (curve == nullptr) return -1;
    RgbProfileSpec spec{};
    acesWhiteAndPrimaries(spec.white, spec.primaries);
    spec.curves[0] = spec.curves[1] = spec.curves[2] = curve.get();
    spec.description = "Ostravel Internal RGB (ACES with sRGB TRC)";
    spec.copyright = kProfileCopyright;
    spec.device_class = classOf(input_class);
    return buildRgbProfile(out, spec);
  });
}

int create_internal_rgb_profile_gamma(IccProfileHandle* out, int32_t input_class, float gamma) {
  return guarded([&] {
    RgbProfileSpec spec{};
    acesWhiteAndPrimaries(spec.white, spec.primaries);
    spec.description = "Ostravel Internal RGB (ACES with gamma)";
    spec.copyright = kProfileCopyright;
    spec.device_class = classOf(input_class);
    // The float widens to double on the way, so 2.2f arrives as about 2.20000005.
    return buildGammaProfile(out, gamma, spec);
  });
}

int create_prophoto_gamma_profile(IccProfileHandle* out, int32_t input_class, float gamma) {
  return guarded([&] {
    RgbProfileSpec spec{};
    spec.white = d50Xy();
    // These are XYZ colorants relative to D50, reduced to chromaticities: red sums to 1.085715,
    // which gives x 0.7347 and y 0.2653.
    spec.primaries = {xyOf({0.797675, 0.288040, 0}), xyOf({0.135192, 0.711874, 0}),
                      xyOf({0.031353, 0.000086, 0.825210})};
    spec.description = "ProPhoto (gamma)";
    spec.copyright = kProfileCopyright;
    spec.device_class = classOf(input_class);
    return buildGammaProfile(out, gamma, spec);
  });
}

int create_generic_input_profile_with_curves(IccProfileHandle* out, const char* description,
                                             const char* copyright, const CurveRecord* red_curve,
                                             const CurveRecord* green_curve,
                                             const CurveRecord* blue_curve, const cmsCIEXYZ& red,
                                             const cmsCIEXYZ& green, const cmsCIEXYZ& blue,
                                             const cmsCIEXYZ& white, const cmsCIEXYZ& black) {
  return guarded([&] {
    const CurveRecord* records[3] = {red_curve, green_curve, blue_curve};
    // Owns the curves until the build has returned; the spec holds bare pointers to them.
    LcmsToneCurveHandle curves[3];
    RgbProfileSpec spec =
        genericInputSpec(description, copyright, red, green, blue, white, black);
    for (int c = 0; c < 3; ++c) {
      // A null record means a linear channel, but a record that is present and unusable fails the
      // whole build. Red null, green with 1024 entries and blue with one entry therefore returns
      // -1.
      curves[c] = records[c] != nullptr ? toneCurveFromRecord(*records[c])
                                        : LcmsToneCurveHandle(cmsBuildGamma(nullptr, 1.0));
      if (curves[c] == nullptr) return -1;
      spec.curves[c] = curves[c].get();
    }
    return buildRgbProfile(out, spec);
  });
}

int create_generic_input_profile(IccProfileHandle* out, const char* description,
                                 const char* copyright, const cmsCIEXYZ& red,
                                 const cmsCIEXYZ& green, const cmsCIEXYZ& blue,
                                 const cmsCIEXYZ& white, const cmsCIEXYZ& black, double gamma) {
  return guarded([&] {
    return buildGammaProfile(
        out, gamma, genericInputSpec(description, copyright, red, green, blue, white, black));
  });
}

int create_xyz_v4_profile(IccProfileHandle* out) {
  return guarded(
      [&] { return buildColorSpaceProfile(out, cmsSigXYZData, "XYZ ColorSpace Profile v4"); });
}

int create_lab_v4_profile(IccProfileHandle* out) {
  return guarded(
      [&] { return buildColorSpaceProfile(out, cmsSigLabData, "Lab ColorSpace Profile v4"); });
}
