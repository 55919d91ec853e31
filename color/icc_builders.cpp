#include "color/icc_builders.h"

#include <functional>
#include <new>

#include "color/icc_tags.h"
#include "color/lut_tags.h"
#include "platform/imaging/matrix3.h"

namespace {

cmsCIExyY xy_of(const cmsCIEXYZ& xyz) {
  cmsCIExyY xyy;
  cmsXYZ2xyY(&xyy, &xyz);
  return xyy;
}

cmsCIExyY d50_xy() { return xy_of({kD50X, kD50Y, kD50Z}); }

cmsProfileClassSignature class_of(int32_t input_class) {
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
int build_rgb_profile(IccProfileHandle* out, const RgbProfileSpec& spec) {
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
  set_built_profile_header(profile.get());
  cmsSetDeviceClass(profile.get(), spec.device_class);
  cmsCIEXYZ white;
  cmsxyY2XYZ(&white, &spec.white);
  if (!write_chromatic_adaptation_tag(profile.get(), static_cast<float>(white.X),
                                      static_cast<float>(white.Y), static_cast<float>(white.Z))) {
    return -1;
  }
  return store_built_profile(profile.get(), out);
}

int build_gamma_profile(IccProfileHandle* out, double gamma, RgbProfileSpec spec) {
  LcmsToneCurveHandle curve(cmsBuildGamma(nullptr, gamma));
  if (curve == nullptr) return -1;
  spec.curves[0] = spec.curves[1] = spec.curves[2] = curve.get();
  return build_rgb_profile(out, spec);
}

// AP0 primaries and the ACES white, passed through our colorant computation as the
// internal profiles have always been made.
void aces_white_and_primaries(cmsCIExyY& white, cmsCIExyYTRIPLE& primaries) {
  const double ap0[8] = {0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.0770, 0.32168, 0.33767};
  double colorants[12];
  create_colorant_matrix_from_primaries(ap0, colorants);
  primaries.Red = xy_of({colorants[0], colorants[1], colorants[2]});
  primaries.Green = xy_of({colorants[3], colorants[4], colorants[5]});
  primaries.Blue = xy_of({colorants[6], colorants[7], colorants[8]});
  white = xy_of({colorants[9], colorants[10], colorants[11]});
}

const char* or_default(const char* text, const char* fallback) {
  return text != nullptr ? text : fallback;
}

// Input profiles from colorant XYZs; `black` is kept by reference.
RgbProfileSpec generic_input_spec(const char* description, const char* copyright,
                                  const cmsCIEXYZ& red, const cmsCIEXYZ& green,
                                  const cmsCIEXYZ& blue, const cmsCIEXYZ& white,
                                  const cmsCIEXYZ& black) {
  RgbProfileSpec spec{};
  spec.white = xy_of(white);
  spec.primaries = {xy_of(red), xy_of(green), xy_of(blue)};
  spec.description = or_default(description, "Generic Input");
  spec.copyright = or_default(copyright, kProfileCopyright);
  spec.device_class = cmsSigInputClass;
  spec.black_point = &black;
  return spec;
}

int guarded(const std::function<int()>& build) {
  try {
    return build();
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int build_color_space_profile(IccProfileHandle* out, cmsColorSpaceSignature space,
                              const char* description) {
  LcmsProfileHandle profile(cmsCreateProfilePlaceholder(nullptr));
  if (profile == nullptr) return -1;
  set_built_profile_header(profile.get());
  cmsSetDeviceClass(profile.get(), cmsSigColorSpaceClass);
  cmsSetColorSpace(profile.get(), space);
  cmsSetPCS(profile.get(), space);
  // The texts are a courtesy here; the profile works without them.
  set_profile_description_and_copyright(profile.get(), description, kProfileCopyright);
  const cmsCIEXYZ d50 = {kD50X, kD50Y, kD50Z};
  if (!cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, &d50)) return -1;

  const uint16_t identity[3][2] = {{0, 65535}, {0, 65535}, {0, 65535}};
  const std::vector<uint8_t> a2b = make_b_curves_tag("mAB ", identity);
  const std::vector<uint8_t> b2a = make_b_curves_tag("mBA ", identity);
  const bool tags_written =
      write_raw_a2b0(profile.get(), a2b) &&
      cmsLinkTag(profile.get(), cmsSigAToB1Tag, cmsSigAToB0Tag) &&
      cmsLinkTag(profile.get(), cmsSigAToB2Tag, cmsSigAToB0Tag) &&
      cmsWriteRawTag(profile.get(), cmsSigBToA0Tag, b2a.data(),
                     static_cast<cmsUInt32Number>(b2a.size())) &&
      cmsLinkTag(profile.get(), cmsSigBToA1Tag, cmsSigBToA0Tag) &&
      cmsLinkTag(profile.get(), cmsSigBToA2Tag, cmsSigBToA0Tag) &&
      write_chromatic_adaptation_tag(profile.get(), static_cast<float>(kD50X),
                                     static_cast<float>(kD50Y), static_cast<float>(kD50Z));
  if (!tags_written) return -1;
  return store_built_profile(profile.get(), out);
}

}  // namespace

LcmsToneCurveHandle srgb_tone_curve() {
  const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return LcmsToneCurveHandle(cmsBuildParametricToneCurve(nullptr, 4, srgb));
}

int create_rgb_profile(IccProfileHandle* out, const char* description, const cmsCIExyY& white,
                       const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, int32_t input_class) {
  return guarded([&] {
    RgbProfileSpec spec{};
    spec.white = white;
    spec.primaries = primaries;
    spec.curves[0] = spec.curves[1] = spec.curves[2] = curve;
    spec.description = description;
    spec.copyright = kProfileCopyright;
    spec.device_class = class_of(input_class);
    return build_rgb_profile(out, spec);
  });
}

LcmsToneCurveHandle tone_curve_from_record(const CurveRecord& record) {
  const size_t count = record.entries.size();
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
    spec.white = {white_x, white_y, 1.0};
    spec.primaries = {{red_x, red_y, 1.0}, {green_x, green_y, 1.0}, {blue_x, blue_y, 1.0}};
    spec.description = or_default(description, "Custom Input");
    spec.copyright = or_default(copyright, kProfileCopyright);
    spec.device_class = cmsSigInputClass;
    return build_gamma_profile(out, gamma, spec);
  });
}

int create_identity_linear_profile(IccProfileHandle* out, int32_t input_class, float gamma) {
  return guarded([&] {
    RgbProfileSpec spec{};
    spec.white = d50_xy();
    spec.primaries = {xy_of({kD50X, 0, 0}), xy_of({0, kD50Y, 0}), xy_of({0, 0, kD50Z})};
    spec.description = "Identity With Linear TRC";
    spec.copyright = kProfileCopyright;
    spec.device_class = class_of(input_class);
    return build_gamma_profile(out, gamma, spec);
  });
}

int create_internal_rgb_profile_srgb_trc(IccProfileHandle* out, int32_t input_class) {
  return guarded([&] {
    LcmsToneCurveHandle curve = srgb_tone_curve();
    if (curve == nullptr) return -1;
    RgbProfileSpec spec{};
    aces_white_and_primaries(spec.white, spec.primaries);
    spec.curves[0] = spec.curves[1] = spec.curves[2] = curve.get();
    spec.description = "Ostravel Internal RGB (ACES with sRGB TRC)";
    spec.copyright = kProfileCopyright;
    spec.device_class = class_of(input_class);
    return build_rgb_profile(out, spec);
  });
}

int create_internal_rgb_profile_gamma(IccProfileHandle* out, int32_t input_class, float gamma) {
  return guarded([&] {
    RgbProfileSpec spec{};
    aces_white_and_primaries(spec.white, spec.primaries);
    spec.description = "Ostravel Internal RGB (ACES with gamma)";
    spec.copyright = kProfileCopyright;
    spec.device_class = class_of(input_class);
    return build_gamma_profile(out, gamma, spec);
  });
}

int create_prophoto_gamma_profile(IccProfileHandle* out, int32_t input_class, float gamma) {
  return guarded([&] {
    RgbProfileSpec spec{};
    spec.white = d50_xy();
    spec.primaries = {xy_of({0.797675, 0.288040, 0}), xy_of({0.135192, 0.711874, 0}),
                      xy_of({0.031353, 0.000086, 0.825210})};
    spec.description = "ProPhoto (gamma)";
    spec.copyright = kProfileCopyright;
    spec.device_class = class_of(input_class);
    return build_gamma_profile(out, gamma, spec);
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
    LcmsToneCurveHandle curves[3];
    RgbProfileSpec spec =
        generic_input_spec(description, copyright, red, green, blue, white, black);
    for (int c = 0; c < 3; ++c) {
      curves[c] = records[c] != nullptr ? tone_curve_from_record(*records[c])
                                        : LcmsToneCurveHandle(cmsBuildGamma(nullptr, 1.0));
      if (curves[c] == nullptr) return -1;
      spec.curves[c] = curves[c].get();
    }
    return build_rgb_profile(out, spec);
  });
}

int create_generic_input_profile(IccProfileHandle* out, const char* description,
                                 const char* copyright, const cmsCIEXYZ& red,
                                 const cmsCIEXYZ& green, const cmsCIEXYZ& blue,
                                 const cmsCIEXYZ& white, const cmsCIEXYZ& black, double gamma) {
  return guarded([&] {
    return build_gamma_profile(
        out, gamma, generic_input_spec(description, copyright, red, green, blue, white, black));
  });
}

int create_xyz_v4_profile(IccProfileHandle* out) {
  return guarded(
      [&] { return build_color_space_profile(out, cmsSigXYZData, "XYZ ColorSpace Profile v4"); });
}

int create_lab_v4_profile(IccProfileHandle* out) {
  return guarded(
      [&] { return build_color_space_profile(out, cmsSigLabData, "Lab ColorSpace Profile v4"); });
}
