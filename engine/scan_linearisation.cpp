#include "engine/scan_linearisation.h"

#include <algorithm>

#include "engine/standard_image_profiles.h"
#include "rawdecoder/loaders/older_camera_loaders.h"

namespace {

constexpr uint64_t kRgbBytes = 3 * sizeof(uint16_t);
// Pixels converted by one call: Little CMS counts them in 32 bits.
constexpr uint64_t kPixelsPerCall = uint64_t{1} << 24;
constexpr cmsUInt32Number kFlags = cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE;

// The scan's embedded profile when it describes RGB, else sRGB.
IccProfileHandle scan_coding_profile(const _QVImageInfo& info) {
  const IccProfile* own = info.colour.embedded_icc_profile1;
  if (own != nullptr && icc_profile_header(own).color_space == cmsSigRgbData)
    return icc_profile_retain(own);
  return icc_profile_create_srgb();
}

bool refuse_scan(_QVImageInfo* info) {
  info->error_code = -1;
  return false;
}

}  // namespace

bool is_display_coded_scan(const _QVImageInfo& info) {
  return info.load_raw == load_interleaved_rgb_raw;
}

bool linearise_display_coded_scan(_QVImageInfo* info) {
  if (!is_display_coded_scan(*info)) return true;
  const uint64_t pixels = uint64_t(std::max(info->geometry.raw_width, 0)) *
                          uint64_t(std::max(info->geometry.raw_height, 0));
  if (info->img_pix == nullptr || pixels == 0 || info->img_pix_size / kRgbBytes < pixels)
    return refuse_scan(info);
  const IccProfileHandle source = scan_coding_profile(*info);
  const IccProfileHandle linear = linear_srgb_profile();
  if (!source || !linear) return refuse_scan(info);
  LcmsProfileHandle from = icc_profile_open(source.get(), nullptr);
  LcmsProfileHandle to = icc_profile_open(linear.get(), nullptr);
  if (!from || !to) return refuse_scan(info);
  LcmsTransformHandle transform(cmsCreateTransform(from.get(), TYPE_RGB_16, to.get(), TYPE_RGB_16,
                                                   INTENT_RELATIVE_COLORIMETRIC, kFlags));
  if (!transform) return refuse_scan(info);
  for (uint64_t done = 0; done < pixels; done += kPixelsPerCall) {
    uint16_t* at = info->img_pix + done * 3;
    const auto count = static_cast<cmsUInt32Number>(std::min(kPixelsPerCall, pixels - done));
    cmsDoTransform(transform.get(), at, at, count);
  }
  return true;
}
