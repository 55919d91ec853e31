/*
 * Builds ICC profiles that hold one colour adjustment each, as an RGB device link or as an
 * abstract Lab profile. The Lab builders start from createAbstractLabProfile and write their
 * transform into AToB0 as a pipeline, a sampled table or a set of B curves; for the device link
 * Little CMS writes that tag itself. Finished profiles leave through storeBuiltProfile, the one
 * place given the out pointer, so an earlier failure returns -1 with *out untouched and the
 * handles free what was made.
 */
#include "color/stage_profiles.h"

#include <cmath>
#include <new>

#include "color/icc_builders.h"
#include "color/icc_tags.h"
#include "color/lut_tags.h"

namespace {

constexpr int kChromaGridPoints = 33;

// The handles in curves own the tone curves and raw only borrows them, so raw is usable just as
// long as the caller keeps curves alive. The loop stops at the first record that is null or
// refused; raw is then partly unset and must not be read.
bool toneCurves(const CurveRecord* const (&records)[3], LcmsToneCurveHandle (&curves)[3],
                 cmsToneCurve* (&raw)[3]) {
  for (int c = 0; c < 3; ++c) {
    if (records[c] == nullptr) return false;
    curves[c] = toneCurveFromRecord(*records[c]);
    if (curves[c] == nullptr) return false;
    raw[c] = curves[c].get();
  }
  return true;
}

float clampAb(float v) { return v < -128.0f ? -128.0f : (v > 127.0f ? 127.0f : v); }

}  // namespace

// The result has no AToB0 tag yet, so a builder must still write one before storing it. If a tag
// here fails, returning null lets the handle close the half-made profile.
LcmsProfileHandle createAbstractLabProfile(const char* description) {
  LcmsProfileHandle profile(cmsCreateProfilePlaceholder(nullptr));
  if (profile == nullptr) return nullptr;
  setBuiltProfileHeader(profile.get());
  cmsSetDeviceClass(profile.get(), cmsSigAbstractClass);
  cmsSetColorSpace(profile.get(), cmsSigLabData);
  cmsSetPCS(profile.get(), cmsSigLabData);
  const cmsCIEXYZ d50 = {kD50X, kD50Y, kD50Z};
  if (!set_profile_description_and_copyright(profile.get(), description, kProfileCopyright) ||
      !cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, &d50) ||
      !writeChromaticAdaptationTag(profile.get(), static_cast<float>(kD50X),
                                      static_cast<float>(kD50Y), static_cast<float>(kD50Z))) {
    return nullptr;
  }
  return profile;
}

int create_devlink_curves_profile(IccProfileHandle* out, const CurveRecord* red,
                                  const CurveRecord* green, const CurveRecord* blue) {
  try {
    LcmsToneCurveHandle curves[3];
    cmsToneCurve* raw[3];
    if (!toneCurves({red, green, blue}, curves, raw)) return -1;
    // Little CMS sets the link class, makes both colour spaces RGB and writes only AToB0. Linking
    // AToB1 and AToB2 to that tag gives the other intents the same curves without a second copy.
    LcmsProfileHandle profile(cmsCreateLinearizationDeviceLinkTHR(nullptr, cmsSigRgbData, raw));
    if (profile == nullptr ||
        !set_profile_description_and_copyright(profile.get(), "DevLink Curves Profile",
                                               kProfileCopyright) ||
        !cmsLinkTag(profile.get(), cmsSigAToB1Tag, cmsSigAToB0Tag) ||
        !cmsLinkTag(profile.get(), cmsSigAToB2Tag, cmsSigAToB0Tag)) {
      return -1;
    }
    setBuiltProfileHeader(profile.get());
    return storeBuiltProfile(profile.get(), out);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int create_lab_curves_profile(IccProfileHandle* out, const CurveRecord* lightness,
                              const CurveRecord* a, const CurveRecord* b) {
  try {
    LcmsToneCurveHandle curves[3];
    cmsToneCurve* raw[3];
    if (!toneCurves({lightness, a, b}, curves, raw)) return -1;
    LcmsProfileHandle profile = createAbstractLabProfile("Lab Curves Profile");
    if (profile == nullptr) return -1;
    LcmsPipelineHandle pipeline(cmsPipelineAlloc(nullptr, 3, 3));
    if (pipeline == nullptr) return -1;
    // The stage duplicates the curves, so the handles above still free their own.
    cmsStage* stage = cmsStageAllocToneCurves(nullptr, 3, raw);
    if (stage == nullptr) return -1;
    // Once inserted, the stage belongs to the pipeline and is freed with it.
    if (!cmsPipelineInsertStage(pipeline.get(), cmsAT_BEGIN, stage)) {
      cmsStageFree(stage);
      return -1;
    }
    if (!cmsWriteTag(profile.get(), cmsSigAToB0Tag, pipeline.get())) return -1;
    return storeBuiltProfile(profile.get(), out);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int create_lab_chroma_curve_profile(IccProfileHandle* out, const CurveRecord* chroma) {
  try {
    // With one entry every chroma would read the same value, and with none the size minus 1 below
    // would wrap around.
    if (chroma == nullptr || chroma->entries.size() < 2 ||
        chroma->entries.size() > kCurveRecordMaxEntries) {
      return -1;
    }
    LcmsProfileHandle profile = createAbstractLabProfile("Lab Chroma Curve Profile");
    if (profile == nullptr) return -1;

    const auto last = static_cast<int64_t>(chroma->entries.size() - 1);
    const double index_scale = static_cast<double>(last) * 0.005524271728019902;  // c / 128 sqrt 2
    ClutTag table(kChromaGridPoints);
    for (int li = 0; li < kChromaGridPoints; ++li) {
      const uint16_t l = encodeLabLightness(table.lightness(li));
      for (int ai = 0; ai < kChromaGridPoints; ++ai) {
        const auto a = static_cast<float>(table.ab(ai));
        for (int bi = 0; bi < kChromaGridPoints; ++bi) {
          const auto b = static_cast<float>(table.ab(bi));
          const float c = std::sqrt(a * a + b * b);
          // Takes the nearest entry without interpolating. With 256 entries, chroma 100 gives 100
          // * 255 * 0.0055243 = 140.87, so entry 141; a straight curve holds 36237 there, which
          // the next scale turns into 100.09.
          auto index = static_cast<int64_t>(c * index_scale + 0.5);
          if (index > last) index = last;
          const float mapped = chroma->entries[static_cast<size_t>(index)] * 0.002762178f;
          // Where a and b are both 0 the angle is 0, so greys stay grey only if entry 0 of the
          // curve is 0; another value would move them along a*.
          const auto angle = static_cast<float>(std::atan2(static_cast<double>(b), a));
          const float a2 =
              clampAb(static_cast<float>(std::cos(static_cast<double>(angle)) * mapped));
          const float b2 =
              clampAb(static_cast<float>(std::sin(static_cast<double>(angle)) * mapped));
          table.set(li, ai, bi, l, encodeLabAb(a2), encodeLabAb(b2));
        }
      }
    }
    if (!writeRawA2b0(profile.get(), table.bytes())) return -1;
    return storeBuiltProfile(profile.get(), out);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int create_lab_grayscale_abstract_profile(IccProfileHandle* out, float hue, float chroma) {
  try {
    LcmsProfileHandle profile = createAbstractLabProfile("Lab Grayscale Abstract Profile");
    if (profile == nullptr) return -1;
    // These codes stand when chroma is 0, whatever the hue.
    uint16_t a = 32896, b = 32896;  // a* = b* = 0
    if (chroma != 0.0f) {
      const double radians = static_cast<double>(hue * 0.017453292f);
      const double ca = clampAb(static_cast<float>(chroma * std::cos(radians)));
      const double cb = clampAb(static_cast<float>(chroma * std::sin(radians)));
      // Maps -128..127 onto 0..65535, and clampAb keeps the sum inside 16 bits. Chroma 50 at hue
      // 90 gives a* 0, code 32896, and b* 50, code 178 * 257 = 45746.
      a = static_cast<uint16_t>((ca + 128) * 257 + 0.5);
      b = static_cast<uint16_t>((cb + 128) * 257 + 0.5);
    }
    // The L* curve is a straight line. The other two have equal ends, so they give one constant
    // whatever a* or b* comes in, which is what drops the original colour.
    const uint16_t curves[3][2] = {{0, 65535}, {a, a}, {b, b}};
    if (!writeRawA2b0(profile.get(), makeBCurvesTag("mAB ", curves))) return -1;
    return storeBuiltProfile(profile.get(), out);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
