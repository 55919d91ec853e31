/*
 * Builds an RGB input profile with Little CMS from three colorants, a white point and one gamma,
 * which all channels share; the linear variant is the same routine with gamma 1.0. The working
 * objects sit in handles that free them on each return path, and the caller receives a separate
 * profile handle.
 */
#include "rawdecoder/identify/linear_input_profile.h"

#include "platform/icc/lcms_handles.h"

IccProfileHandle build_linear_input_profile(const char* description, const cmsCIEXYZ& red,
                                            const cmsCIEXYZ& green, const cmsCIEXYZ& blue,
                                            const cmsCIEXYZ& white) {
  return build_gamma_input_profile(description, red, green, blue, white, 1.0);
}

IccProfileHandle build_gamma_input_profile(const char* description, const cmsCIEXYZ& red,
                                           const cmsCIEXYZ& green, const cmsCIEXYZ& blue,
                                           const cmsCIEXYZ& white, double gamma) {
  const LcmsProfileHandle profile(cmsCreateProfilePlaceholder(nullptr));
  const LcmsToneCurveHandle curve(cmsBuildGamma(nullptr, gamma));
  const LcmsMluHandle text(cmsMLUalloc(nullptr, 1));
  // One test after all three allocations is enough, since the handles release whichever of them
  // succeeded.
  if (profile == nullptr || curve == nullptr || text == nullptr) return nullptr;
  cmsHPROFILE p = profile.get();
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigInputClass);
  cmsSetColorSpace(p, cmsSigRgbData);
  // The colorant and white tags below hold XYZ values, so the connection space has to be XYZ too.
  cmsSetPCS(p, cmsSigXYZData);
  const cmsCIEXYZ black = {0.0, 0.0, 0.0};
  // The chain stops at the first tag that fails, and the result is then null, so no partly filled
  // profile is handed out.
  const bool written =
      cmsMLUsetASCII(text.get(), "en", "US", description) &&
      cmsWriteTag(p, cmsSigProfileDescriptionTag, text.get()) &&
      cmsWriteTag(p, cmsSigMediaWhitePointTag, &white) &&
      cmsWriteTag(p, cmsSigMediaBlackPointTag, &black) &&
      cmsWriteTag(p, cmsSigRedColorantTag, &red) &&
      cmsWriteTag(p, cmsSigGreenColorantTag, &green) &&
      cmsWriteTag(p, cmsSigBlueColorantTag, &blue) &&
      cmsWriteTag(p, cmsSigRedTRCTag, curve.get()) &&
      cmsWriteTag(p, cmsSigGreenTRCTag, curve.get()) &&
      cmsWriteTag(p, cmsSigBlueTRCTag, curve.get());
  return written ? icc_profile_create_from_lcms(p) : nullptr;
}
