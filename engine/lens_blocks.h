#pragma once

#include <optional>

#include "rawdecoder/record/lens_correction_data.h"
#include "settings/lens_profile_params.h"

// The blocks the lens corrections read besides the settings: the distortion and vignette of
// the settings' lens profile at the image's focal length, aperture and distance, and the
// camera's warp from the image's DNG data. Each setter answers whether the corrections must
// run again: a block handed out always counts as new, and so does one taken away.
class LensBlocks {
 public:
  bool setProfileBlocks(const _LCP_DistortParams* warp, const _LCP_VignetteParams* vignette);
  bool setCameraWarp(const _DNG_WarpData* warp);

  const std::optional<_LCP_DistortParams>& profileWarp() const { return profileWarp_; }
  const std::optional<_LCP_VignetteParams>& profileVignette() const { return profileVignette_; }
  const std::optional<_DNG_WarpData>& cameraWarp() const { return cameraWarp_; }

 private:
  std::optional<_LCP_DistortParams> profileWarp_;
  std::optional<_LCP_VignetteParams> profileVignette_;
  std::optional<_DNG_WarpData> cameraWarp_;
};
