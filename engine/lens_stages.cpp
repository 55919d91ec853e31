// The lens corrections of the preparation step: vignetting, lateral chromatic aberration and
// distortion. Every pass starts again from the demosaiced image, which is kept beside the
// corrected one, so a change of the lens settings never demosaics again.

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/lens_warp_record.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "lens/lens_results.h"
#include "lens/lens_warp.h"
#include "lens/tca_analysis.h"
#include "lens/vignette_correction.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr double kTcaSettingStep = 2e-5;
constexpr double kManualDistortionScale = 0.5 * -0.001;
constexpr double kVignetteOffsetRange = 400.0;
constexpr double kManualVignetteThird = 1.2;

_LCP_VignetteParams from_camera(const _DNG_VignetteData& data) {
  _LCP_VignetteParams p{};
  std::memcpy(p.coefficients, data.vignette_coefficients, sizeof p.coefficients);
  std::memcpy(p.center, data.optical_center, sizeof p.center);
  return p;
}

// Fuji's digital teleconverter crops the frame; the camera's vignette record describes the
// whole sensor.
void scale_for_teleconverter(const _QVImageInfo& info, const ImageBuffer& image,
                             _LCP_VignetteParams& p) {
  if (!info.fuji.fuji_digi_tc_active || strncasecmp(info.metadata.make, "FUJI", 4) != 0) return;
  if (info.fuji.fuji_digi_tc_crop_width == 0 || info.fuji.fuji_digi_tc_crop_height == 0 ||
      info.fuji.fuji_digi_tc_crop_width >= info.fuji.fuji_full_width ||
      info.fuji.fuji_digi_tc_crop_height >= info.fuji.fuji_full_height ||
      static_cast<uint64_t>(image.height) >= info.fuji.fuji_full_height)
    return;
  const double factor = static_cast<double>(image.height) / info.fuji.fuji_full_height;
  for (double& k : p.coefficients) k *= factor;
}

uint16_t level16(float level) { return static_cast<uint16_t>(std::clamp(level, 0.0f, 65535.0f)); }

}  // namespace

int32_t QVImageProcessor::prepLensCorrections() {
  ProcessingParameters& p = params_;
  const LensCorrectionStage& lens = p.lensCorrection;
  p.blackSubtractedForVignette = false;
  const std::optional<ImageBuffer> source = sourceImage();
  if (!imageDocument_ || !source) {
    srcBufferUncorrected_.reset();
    p.lensCorrectionChanged = false;
    return kProcessingOK;
  }
  if (source->row_bytes != source->width * 6) {
    handleError(kImageProcessorErrorTitle,
                processor_error_message(
                    "Source image buffer creation size mismatch for lens correction", -1));
    return kProcessingFailed;
  }
  const _QVImageInfo& info = imageDocumentInfo_;
  const uint16_t black =
      p.black > 0.0f && p.black < 65535.0f ? static_cast<uint16_t>(p.black) : uint16_t{0};
  const std::atomic<int32_t>* cancel = &cancelProcessing_;

  // The demosaiced image this pass starts from; the old corrected image goes at once.
  const uint64_t imageBytes = static_cast<uint64_t>(source->height * source->row_bytes);
  if (srcBufferUncorrected_ && srcBufferUncorrected_->size() < imageBytes)
    srcBufferUncorrected_.reset();
  const bool copyKept = srcBufferUncorrected_ != nullptr;
  const std::shared_ptr<PixelBlock> plain = copyKept ? srcBufferUncorrected_ : srcBuffer_;
  srcBuffer_ = plain;
  setupSourceBitmap(plain->data(), static_cast<uint64_t>(source->width),
                    static_cast<uint64_t>(source->height));
  const ImageBuffer plainImage{plain->data(), source->height, source->width, source->row_bytes};
  std::shared_ptr<PixelBlock> currentBlock = plain;
  ImageBuffer current = plainImage;
  int32_t lensStatus = kLensCorrected;

  // The latest complete image becomes the source, the demosaiced one is kept beside it when
  // they differ.
  auto settle = [&] {
    srcBuffer_ = currentBlock;
    if (currentBlock == plain) {
      srcBufferUncorrected_.reset();
    } else {
      srcBufferUncorrected_ = plain;
    }
    setupSourceBitmap(currentBlock->data(), static_cast<uint64_t>(current.width),
                      static_cast<uint64_t>(current.height));
  };

  // Runs one correction from the current image into a fresh block, which becomes current on
  // success. A stage that fails without a status of its own leaves the current image, and the
  // render says the lens corrections were skipped.
  auto stage = [&](auto&& correction) -> int32_t {
    if (prepCancelled()) return kProcessingCancelled;
    std::shared_ptr<PixelBlock> block = PixelBlock::allocate(imageBytes);
    if (!block) {
      const bool firstCopy = !copyKept && currentBlock == plain;
      handleError(kImageProcessorErrorTitle,
                  processor_error_message(firstCopy ? "Source image buffer creation failed for "
                                                      "lens correction"
                                                    : "Source image buffer out of memory for "
                                                      "lens correction",
                                          -1));
      return kProcessingFailed;
    }
    const ImageBuffer destination{block->data(), current.height, current.width, current.row_bytes};
    const int32_t result = correction(current, destination);
    lensStatus = result == kLensNothingToDo ? kLensCorrected : result;
    if (result == kLensCorrected) {
      currentBlock = std::move(block);
      current = destination;
    } else if (result == kLensFailed) {
      if (prepCancelled()) return kProcessingCancelled;
      noteSkipped(SkippedStage::LensCorrections);
    }
    return result;
  };
  // The statuses that end the corrections, the source then being the latest complete image:
  // an allocation, a cancel, and unusable warp parameters of the stages that name them.
  auto fatal = [&](int32_t result, std::string_view failure = {}) -> bool {
    if (result == kLensBadDistortionParams && !failure.empty()) {
      handleError(kImageProcessorErrorTitle, processor_error_message(failure, result));
      return true;
    }
    return result == kProcessingFailed || result == kProcessingCancelled;
  };
  constexpr std::string_view kProfileFailure = "Lens profile correction failed";
  constexpr std::string_view kDistortionFailure = "Lens distortion correction failed";

  const bool profile = lens.lensProfileEnabled;
  const bool fromFile = lens.lensProfileType == kLensProfileFromFile;
  if (profile && lens.lensProfileApplyVignetting &&
      ((fromFile && lensProfileVignette_) || info.dng.dng_vignette_data)) {
    _LCP_VignetteParams vignette = fromFile && lensProfileVignette_
                                       ? *lensProfileVignette_
                                       : from_camera(*info.dng.dng_vignette_data);
    scale_for_teleconverter(info, current, vignette);
    const int32_t r = stage([&](const ImageBuffer& s, const ImageBuffer& d) {
      return apply_lens_profile_vignette(s, d, &vignette, black, cancel);
    });
    if (fatal(r)) {
      settle();
      return r;
    }
    if (r == kLensCorrected) p.blackSubtractedForVignette = true;
  }
  if (lens.vignettingEnabled && lens.vignettingAmount != 0) {
    const _LCP_VignetteParams manual{
        {double(lens.vignettingAmount), double(lens.vignettingMidpoint),
         double(lens.vignettingRadius), kManualVignetteThird, 0.0},
        {lens.vignettingXOffset / kVignetteOffsetRange + 0.5,
         lens.vignettingYOffset / kVignetteOffsetRange + 0.5}};
    const uint16_t manualBlack = p.blackSubtractedForVignette ? uint16_t{0} : black;
    const int32_t r = stage([&](const ImageBuffer& s, const ImageBuffer& d) {
      return apply_manual_vignette(s, d, &manual, manualBlack, cancel);
    });
    if (fatal(r)) {
      settle();
      return r;
    }
    if (r == kLensCorrected) p.blackSubtractedForVignette = true;
  }

  // Lateral chromatic aberration: scales of red and blue, measured on the demosaiced image and
  // kept on the document per demosaic method, then the user's own.
  const bool monochrome = info.samples_per_pixel == 1 &&
                          (info.dng.is_dng_full_image || info.phase_one.is_phase_one_achro);
  TcaScales scales;
  if (!monochrome && lens.tcaEnabled && !demosaic_makes_monochrome(p.demosaic.demosaicType)) {
    AutoTcaScales measured;
    if (lens.tcaAutoEnabled) {
      measured = {imageDocument_->autoTCARedForDemosaicType(p.demosaic.demosaicType),
                  imageDocument_->autoTCABlueForDemosaicType(p.demosaic.demosaicType)};
      if (!(measured.red > 0.0 && measured.blue > 0.0)) {
        measured = analyze_auto_tca(plainImage, level16(p.black), level16(p.src_max), cancel);
        if (measured.red > 0.0 && measured.blue > 0.0)
          imageDocument_->setAutoTCA(measured.red, measured.blue, p.demosaic.demosaicType);
        else
          measured = {};
      }
      if (prepCancelled()) {
        settle();
        return kProcessingCancelled;
      }
    }
    scales = {measured.red * (1.0 - lens.tcaRed * kTcaSettingStep),
              measured.blue * (1.0 + lens.tcaBlue * kTcaSettingStep)};
  }

  const _LCP_DistortParams* profileData = nullptr;
  const _DNG_WarpData* cameraData = nullptr;
  if (profile && (lens.lensProfileApplyTCA || lens.lensProfileApplyDistortion)) {
    if (fromFile && lensProfileWarp_) profileData = &*lensProfileWarp_;
    if (lens.lensProfileType == kLensProfileFromCamera && imageWarpMetadata_)
      cameraData = &*imageWarpMetadata_;
  }
  if (!profileData && !cameraData && scales.active()) {
    const int32_t r = stage([&](const ImageBuffer& s, const ImageBuffer& d) {
      return apply_tca_warp(s, d, cancel, scales.red, scales.blue);
    });
    if (fatal(r, kProfileFailure)) {
      settle();
      return r;
    }
  }
  if (profileData || cameraData) {
    const WarpRecordContext context{&info,
                                    static_cast<uint64_t>(current.width),
                                    static_cast<uint64_t>(current.height),
                                    monochrome,
                                    lens.lensProfileApplyTCA,
                                    lens.lensProfileApplyDistortion,
                                    scales};
    _LCP_DistortParams record = profileData ? profile_warp_record(*profileData, context)
                                            : camera_warp_record(*cameraData, context);
    // One resampling does both: the scales ride on the red and blue k0.
    if (scales.active()) {
      record.planes = 3;
      record.radial[0][0] *= scales.red;
      record.radial[2][0] *= scales.blue;
    }
    if (lens.lensProfileApplyTCA && !lens.lensProfileApplyDistortion)
      (void)refit_tca_without_distortion(record);
    const LensWarpMode mode =
        profileData ? LensWarpMode::LensProfile : LensWarpMode::CameraWarpData;
    const int32_t r = stage([&](const ImageBuffer& s, const ImageBuffer& d) {
      return apply_lens_profile_warp(s, d, &record, mode, cancel);
    });
    if (fatal(r, kProfileFailure)) {
      settle();
      return r;
    }
  }
  if (lens.distortionEnabled && lens.distortionAmount != 0) {
    const double amount = lens.distortionAmount * kManualDistortionScale;
    const int32_t r = stage([&](const ImageBuffer& s, const ImageBuffer& d) {
      return apply_manual_distortion_warp(s, d, cancel, amount);
    });
    if (fatal(r, kDistortionFailure)) {
      settle();
      return r;
    }
  }
  settle();
  // A correction that failed is tried again by the next preparation.
  if (lensStatus == kLensCorrected && !prepCancelled()) {
    p.lensCorrectionChanged = false;
    previewBufferUpdateNeeded_ = true;
    visPreviewBufferUpdateNeeded_ = true;
  }
  return kProcessingOK;
}
