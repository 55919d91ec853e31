/*
 * Builds an lcms2 transform from an image profile to Lab or XYZ, inside the caller's context.
 */
#include "app/base/cie_transforms.h"

LcmsTransformHandle cie_transform(const IccProfile* profile, cmsContext context, CieSpace space,
                                  cmsUInt32Number input, cmsUInt32Number output) {
  const LcmsProfileHandle image = icc_profile_open(profile, context);
  const LcmsProfileHandle cie(space == CieSpace::Lab ? cmsCreateLab4ProfileTHR(context, nullptr)
                                                     : cmsCreateXYZProfileTHR(context));
  // Both handles close on return; lcms2 transforms don't need their profiles once made.
  if (!image || !cie) return nullptr;
  const cmsUInt32Number intent = icc_profile_header(profile).rendering_intent;
  // Without the one-pixel cache, lcms2 lets threads share the transform.
  return LcmsTransformHandle(cmsCreateTransformTHR(context, image.get(), input, cie.get(), output,
                                                   intent, cmsFLAGS_NOCACHE));
}
