// The lens corrections of the preparation step: vignetting, lateral chromatic aberration and
// distortion, each from the current source into a fresh buffer that then becomes the source.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/processor.h"
#include "lens/lens_results.h"
#include "lens/lens_warp.h"
#include "lens/tca_analysis.h"
#include "lens/vignette_correction.h"
#include "rawdecoder/image_info.h"

namespace {

constexpr double kTcaSettingStep = 2e-5;
constexpr double kManualDistortionScale = 0.5 * -0.001;
constexpr double kVignetteOffsetRange = 400.0;
constexpr double kManualVignetteThird = 1.2;
constexpr int32_t kLensProfileFromFile = 10;
constexpr int32_t kLensProfileFromCamera = 0;

double ratio_or_zero(const uint32_t (&r)[2]) {
  return r[1] == 0 ? 0.0 : static_cast<double>(r[0]) / r[1];
}

_LCP_VignetteParams from_camera(const _DNG_VignetteData& data) {
  _LCP_VignetteParams p{};
  std::memcpy(p.coefficients, data.vignette_coefficients, sizeof p.coefficients);
  std::memcpy(p.center, data.optical_center, sizeof p.center);
  return p;
}

// Camera warp data as a distortion record: applied unscaled, normalised by the farthest
// corner as the DNG warp opcodes are.
_LCP_DistortParams from_camera(const _DNG_WarpData& data, const ImageBuffer& image) {
  _LCP_DistortParams p{};
  p.planes = data.plane_count;
  p.model = data.warp_model;
  p.sensorFormatFactor = 1.0;
  p.imageWidth = static_cast<double>(image.width);
  p.imageLength = static_cast<double>(image.height);
  std::memcpy(p.radial, data.radial_coefficients, sizeof p.radial);
  std::memcpy(p.tangential, data.tangential_coefficients, sizeof p.tangential);
  std::memcpy(p.center, data.optical_center, sizeof p.center);
  std::memcpy(p.imageCenter, data.optical_center, sizeof p.imageCenter);
  p.focalLengthXY[0] = -1.0;
  return p;
}

// Fuji's digital teleconverter crops the frame; the camera's vignette record describes the
// whole sensor.
void scale_for_teleconverter(const _QVImageInfo& info, const ImageBuffer& image,
                             _LCP_VignetteParams& p) {
  if (!info.fuji_digi_tc_active || strncasecmp(info.make, "FUJI", 4) != 0) return;
  if (info.fuji_digi_tc_crop_width == 0 || info.fuji_digi_tc_crop_height == 0 ||
      info.fuji_digi_tc_crop_width >= info.fuji_full_width ||
      info.fuji_digi_tc_crop_height >= info.fuji_full_height ||
      static_cast<uint64_t>(image.height) >= info.fuji_full_height)
    return;
  const double factor = static_cast<double>(image.height) / info.fuji_full_height;
  for (double& k : p.coefficients) k *= factor;
}

}  // namespace

int32_t QVImageProcessor::prepLensCorrections() {
  ProcessingParameters& p = params_;
  p.blackSubtractedForVignette = false;
  sourceLensCorrected_ = false;
  std::optional<ImageBuffer> current = sourceImage();
  if (!imageDocument_ || !current) return 0;
  if (current->row_bytes != current->width * 6) {
    handleError(kImageProcessorErrorTitle,
                processor_error_message(
                    "Source image buffer creation size mismatch for lens correction", -1));
    return -1;
  }
  const _QVImageInfo& info = imageDocumentInfo_;
  const uint16_t black =
      p.black > 0.0f && p.black < 65535.0f ? static_cast<uint16_t>(p.black) : uint16_t{0};
  const std::atomic<int32_t>* cancel = &cancelProcessing_;

  // Runs one correction into a fresh buffer; 0 makes that buffer the source. A correction
  // that fails keeps the source, and the render says the lens corrections were skipped.
  auto stage = [&](auto&& correction) -> int32_t {
    const uint64_t bytes = static_cast<uint64_t>(current->height * current->row_bytes);
    std::shared_ptr<PixelBlock> block = PixelBlock::allocate(bytes);
    if (!block) {
      handleError(kImageProcessorErrorTitle,
                  processor_error_message("Source image buffer out of memory for lens correction", -1));
      return -1;
    }
    const ImageBuffer destination{block->data(), current->height, current->width, current->row_bytes};
    const int32_t result = correction(*current, destination);
    if (result == kLensCorrected) {
      srcBuffer_ = std::move(block);
      srcBufferSize_ = bytes;
      setupSourceBitmap(destination.data, static_cast<uint64_t>(destination.width),
                        static_cast<uint64_t>(destination.height));
      current = destination;
      sourceLensCorrected_ = true;
    } else if (result == kLensFailed && !prepCancelled()) {
      noteSkipped(SkippedStage::LensCorrections);
    }
    return result;
  };
  auto stopped = [&](int32_t result) {
    return result == -1 || (result == kLensFailed && prepCancelled());
  };
  auto failed = [&](int32_t result) { return result == -1 ? -1 : kProcessingCancelled; };

  const bool profile = p.lensProfileEnabled;
  if (profile && p.lensProfileApplyVignetting) {
    std::optional<_LCP_VignetteParams> vignette;
    if (p.lensProfileType == kLensProfileFromFile && lensProfileVignette_)
      vignette = *lensProfileVignette_;
    else if (info.dng_vignette_data)
      vignette = from_camera(*info.dng_vignette_data);
    if (vignette) {
      scale_for_teleconverter(info, *current, *vignette);
      const int32_t r = stage([&](const ImageBuffer& s, const ImageBuffer& d) {
        return apply_lens_profile_vignette(s, d, &*vignette, black, cancel);
      });
      if (stopped(r)) return failed(r);
      if (r == kLensCorrected) p.blackSubtractedForVignette = true;
    }
  }
  if (p.vignettingEnabled && p.vignettingAmount != 0) {
    const _LCP_VignetteParams manual{
        {double(p.vignettingAmount), double(p.vignettingMidpoint), double(p.vignettingRadius),
         kManualVignetteThird, 0.0},
        {p.vignettingXOffset / kVignetteOffsetRange + 0.5, p.vignettingYOffset / kVignetteOffsetRange + 0.5}};
    const uint16_t manualBlack = p.blackSubtractedForVignette ? uint16_t{0} : black;
    const int32_t r = stage([&](const ImageBuffer& s, const ImageBuffer& d) {
      return apply_manual_vignette(s, d, &manual, manualBlack, cancel);
    });
    if (stopped(r)) return failed(r);
    if (r == kLensCorrected) p.blackSubtractedForVignette = true;
  }

  std::optional<_LCP_DistortParams> distortion;
  LensWarpMode mode = LensWarpMode::LensProfile;
  if (profile && p.lensProfileApplyDistortion) {
    if (p.lensProfileType == kLensProfileFromFile && lensProfileWarp_) {
      distortion = *lensProfileWarp_;
      const double focal = ratio_or_zero(info.focal_length);
      distortion->imageFocalLength = focal;
      if (distortion->sensorFormatFactor != 0.0)
        distortion->imageSensorFormatFactor = distortion->sensorFormatFactor;
      else if (info.focal_length35mm != 0 && focal > 0.0)
        distortion->imageSensorFormatFactor = info.focal_length35mm / focal;
      else
        distortion->imageSensorFormatFactor = 1.0;
    } else if (p.lensProfileType == kLensProfileFromCamera && imageWarpMetadata_) {
      distortion = from_camera(*imageWarpMetadata_, *current);
      mode = LensWarpMode::CameraWarpData;
    }
  }

  if (p.tcaEnabled) {
    AutoTcaScales scales;
    if (p.tcaAutoEnabled) {
      scales = {imageDocument_->autoTCARedForDemosaicType(p.demosaicType),
                imageDocument_->autoTCABlueForDemosaicType(p.demosaicType)};
      if (!(scales.red > 0.0 && scales.blue > 0.0)) {
        const float levelBlack = p.blackSubtractedForVignette ? 0.0f : p.black;
        const float levelWhite = p.blackSubtractedForVignette ? p.src_max - p.black : p.src_max;
        scales = analyze_auto_tca(*current, static_cast<uint16_t>(std::clamp(levelBlack, 0.0f, 65535.0f)),
                                  static_cast<uint16_t>(std::clamp(levelWhite, 0.0f, 65535.0f)), cancel);
        if (prepCancelled()) return kProcessingCancelled;
        if (scales.red > 0.0 && scales.blue > 0.0)
          imageDocument_->setAutoTCA(scales.red, scales.blue, p.demosaicType);
        else
          scales = {};
      }
    }
    const double red = scales.red * (1.0 - p.tcaRed * kTcaSettingStep);
    const double blue = scales.blue * (1.0 + p.tcaBlue * kTcaSettingStep);
    if (distortion && (distortion->planes == 1 || distortion->planes == 3)) {
      // One resampling does both: the scales ride on the distortion's k0 of red and blue.
      if (distortion->planes == 1) {
        for (int plane = 1; plane < 3; ++plane) {
          std::memcpy(distortion->radial[plane], distortion->radial[0], sizeof distortion->radial[0]);
          std::memcpy(distortion->tangential[plane], distortion->tangential[0],
                      sizeof distortion->tangential[0]);
        }
        distortion->planes = 3;
      }
      distortion->radial[0][0] *= red;
      distortion->radial[2][0] *= blue;
    } else {
      const int32_t r = stage([&](const ImageBuffer& s, const ImageBuffer& d) {
        return apply_tca_warp(s, d, cancel, red, blue);
      });
      if (stopped(r)) return failed(r);
    }
  }
  if (distortion) {
    const int32_t r = stage([&](const ImageBuffer& s, const ImageBuffer& d) {
      return apply_lens_profile_warp(s, d, &*distortion, mode, cancel);
    });
    if (r == kLensBadDistortionParams) {
      handleError(kImageProcessorErrorTitle,
                  processor_error_message("Lens profile correction failed", r));
      return r;
    }
    if (stopped(r)) return failed(r);
  }
  if (p.distortionEnabled && p.distortionAmount != 0) {
    const double amount = p.distortionAmount * kManualDistortionScale;
    const int32_t r = stage([&](const ImageBuffer& s, const ImageBuffer& d) {
      return apply_manual_distortion_warp(s, d, cancel, amount);
    });
    if (stopped(r)) return failed(r);
  }
  return 0;
}
