#include "engine/scan_linearisation.h"

#include <algorithm>

#include "engine/standard_image_profiles.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

// Pixels converted by one call: Little CMS counts them in 32 bits.
constexpr uint64_t kPixelsPerCall = uint64_t{1} << 24;
constexpr cmsUInt32Number kFlags = cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE;

// The scan's embedded profile when it describes RGB, else sRGB.
IccProfileHandle scanCodingProfile(const _QVImageInfo& info) {
  const IccProfile* own = info.colour.embedded_icc_profile1;
  if (own != nullptr && icc_profile_header(own).color_space == cmsSigRgbData)
    return icc_profile_retain(own);
  return icc_profile_create_srgb();
}

}  // namespace

bool isDisplayCodedScan(const _QVImageInfo& info) {
  return info.load_raw == load_interleaved_rgb_raw;
}

bool decodeScanToLinear(const _QVImageInfo& info, uint16_t* rgb, uint64_t pixels) {
  const IccProfileHandle source = scanCodingProfile(info);
  const IccProfileHandle linear = linearSrgbProfile();
  if (!source || !linear) return false;
  LcmsProfileHandle from = icc_profile_open(source.get(), nullptr);
  LcmsProfileHandle to = icc_profile_open(linear.get(), nullptr);
  if (!from || !to) return false;
  LcmsTransformHandle transform(cmsCreateTransform(from.get(), TYPE_RGB_16, to.get(), TYPE_RGB_16,
                                                   INTENT_RELATIVE_COLORIMETRIC, kFlags));
  if (!transform) return false;
  for (uint64_t done = 0; done < pixels; done += kPixelsPerCall) {
    uint16_t* at = rgb + done * 3;
    const auto count = static_cast<cmsUInt32Number>(std::min(kPixelsPerCall, pixels - done));
    cmsDoTransform(transform.get(), at, at, count);
  }
  return true;
}
