// A lens profile from arbitrary bytes; the parameters it gives correct a small image.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lens/lens_profile.h"
#include "lens/lens_warp.h"
#include "lens/vignette_correction.h"

// Parses the input as a lens profile and stops there if it is rejected. Otherwise it calls the
// name and capability getters for their own sake, then asks for distortion and vignette parameters
// at several focal lengths, applying each set it obtains to a small uniform image.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto profile = QVLensProfile::initWithData(std::span<const uint8_t>(data, size));
  if (!profile) return 0;
  (void)profile->cameraPrettyName();
  (void)profile->lensPrettyName();
  (void)profile->profileName();
  (void)profile->hasDistortionParams();
  (void)profile->hasVignettingParams();
  std::vector<uint16_t> source(40 * 30 * 3, 20000), destination(source.size());
  // A row is 40 pixels of three 16-bit samples, 40 * 6 = 240 bytes, so 30 rows fill the vector's
  // 3600 samples exactly.
  const ImageBuffer in{source.data(), 30, 40, 40 * 6};
  const ImageBuffer out{destination.data(), 30, 40, 40 * 6};
  for (const double focal : {0.0, 24.0, 50.0, 1e6}) {
    // Zeroed on each pass, so nothing carries over from the previous focal length.
    _LCP_DistortParams warp{};
    if (profile->getDistortionParamsForFocalLength(focal, 3.0, &warp))
      (void)apply_lens_profile_warp(in, out, &warp, LensWarpMode::LensProfile, nullptr);
    _LCP_VignetteParams vignette{};
    if (profile->getVignetteParamsForFocalLength(focal, 4.0, &vignette))
      (void)apply_lens_profile_vignette(in, out, &vignette, 0, nullptr);
  }
  return 0;
}
