// The lens corrections of the preparation step: vignetting, lateral chromatic aberration and
// distortion. Every pass starts again from the demosaiced image, which is kept beside the
// corrected one, so a change of the lens settings never demosaics again.

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/lens_blocks.h"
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

_LCP_VignetteParams fromCamera(const _DNG_VignetteData& data) {
  _LCP_VignetteParams p{};
  std::memcpy(p.coefficients, data.vignette_coefficients, sizeof p.coefficients);
  std::memcpy(p.center, data.optical_center, sizeof p.center);
  return p;
}

// Fuji's digital teleconverter crops the frame; the camera's vignette record describes the
// whole sensor.
void scaleForTeleconverter(const _QVImageInfo& info, const ImageBuffer& image,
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

// The black level the vignette corrections subtract.
uint16_t lensBlack(const ProcessingParameters& p) {
  return p.black > 0.0f && p.black < 65535.0f ? static_cast<uint16_t>(p.black) : uint16_t{0};
}

}  // namespace

// One preparation's lens corrections: the demosaiced image they start from and the latest
// complete image, each correction reading the one and writing a fresh block, and one copy of
// the settings they follow, which the settings' thread may change meanwhile.
class QVImageProcessor::LensPass {
 public:
  LensPass(QVImageProcessor& processor, const ImageBuffer& source) : processor_(processor) {
    {
      std::lock_guard lock(processor.colorWorldMutex_);
      settings_ = processor.params_;
      blocks_ = processor.lensBlocks_;
    }
    imageBytes_ = static_cast<uint64_t>(source.height * source.row_bytes);
    std::shared_ptr<PixelBlock>& kept = processor.srcBufferUncorrected_;
    // The old corrected image goes at once.
    if (kept && kept->size() < imageBytes_) kept.reset();
    copyKept_ = kept != nullptr;
    plain_ = copyKept_ ? kept : processor.srcBuffer_;
    processor.srcBuffer_ = plain_;
    processor.setupSourceBitmap(plain_->data(), static_cast<uint64_t>(source.width),
                                static_cast<uint64_t>(source.height));
    plainImage_ = {plain_->data(), source.height, source.width, source.row_bytes};
    currentBlock_ = plain_;
    current_ = plainImage_;
  }

  const ImageBuffer& plainImage() const { return plainImage_; }
  const ImageBuffer& current() const { return current_; }
  bool corrected() const { return lensStatus_ == kLensCorrected; }
  const ProcessingParameters& settings() const { return settings_; }
  const LensCorrectionStage& lens() const { return settings_.lensCorrection; }
  const LensBlocks& blocks() const { return blocks_; }

  // A vignette correction subtracted the black level: the later ones and the render know.
  void markBlackSubtracted() {
    settings_.blackSubtractedForVignette = true;
    std::lock_guard lock(processor_.colorWorldMutex_);
    processor_.params_.blackSubtractedForVignette = true;
  }

  // One correction's end: the lens's own result, and the processing status that ends the
  // corrections (kProcessingOK to go on).
  struct Step {
    LensResult lens = kLensNothingToDo;
    int32_t processing = status_code(kProcessingOK);
  };

  // Runs one correction from the current image into a fresh block, which becomes current on
  // success. A correction that fails without a status of its own leaves the current image,
  // and the render says the lens corrections were skipped.
  template <typename Correction>
  Step run(Correction&& correction) {
    if (processor_.prepCancelled()) return {.processing = status_code(kProcessingCancelled)};
    std::shared_ptr<PixelBlock> block = PixelBlock::allocate(imageBytes_);
    if (!block) {
      const bool firstCopy = !copyKept_ && currentBlock_ == plain_;
      processor_.handleError(
          kImageProcessorErrorTitle,
          processorErrorMessage(firstCopy ? "Source image buffer creation failed for "
                                              "lens correction"
                                            : "Source image buffer out of memory for "
                                              "lens correction",
                                  -1));
      return {.processing = status_code(kProcessingFailed)};
    }
    const ImageBuffer destination{block->data(), current_.height, current_.width,
                                  current_.row_bytes};
    const LensResult result = correction(current_, destination);
    lensStatus_ = result == kLensNothingToDo ? kLensCorrected : result;
    if (result == kLensCorrected) {
      currentBlock_ = std::move(block);
      current_ = destination;
    } else if (result == kLensFailed) {
      if (processor_.prepCancelled()) return {result, status_code(kProcessingCancelled)};
      processor_.noteSkipped(SkippedStage::LensCorrections);
    }
    return {result};
  }

  // The status that ends the corrections after `step`, or kProcessingOK: an allocation, a
  // cancel, and unusable warp parameters of the corrections that name their failure (reported
  // here, and ending the preparation with the lens's number).
  int32_t ending(const Step& step, std::string_view failure = {}) const {
    if (step.lens == kLensBadDistortionParams && !failure.empty()) {
      const int32_t code = lens_result_code(step.lens);
      processor_.handleError(kImageProcessorErrorTitle, processorErrorMessage(failure, code));
      return code;
    }
    return step.processing;
  }

  // The latest complete image becomes the source, the demosaiced one kept beside it when they
  // differ.
  void settle() {
    processor_.srcBuffer_ = currentBlock_;
    if (currentBlock_ == plain_) {
      processor_.srcBufferUncorrected_.reset();
    } else {
      processor_.srcBufferUncorrected_ = plain_;
    }
    processor_.setupSourceBitmap(currentBlock_->data(), static_cast<uint64_t>(current_.width),
                                 static_cast<uint64_t>(current_.height));
  }

 private:
  QVImageProcessor& processor_;
  ProcessingParameters settings_;
  LensBlocks blocks_;
  uint64_t imageBytes_ = 0;
  bool copyKept_ = false;
  std::shared_ptr<PixelBlock> plain_;
  ImageBuffer plainImage_;
  std::shared_ptr<PixelBlock> currentBlock_;
  ImageBuffer current_;
  LensResult lensStatus_ = kLensCorrected;
};

namespace {

constexpr std::string_view kProfileFailure = "Lens profile correction failed";
constexpr std::string_view kDistortionFailure = "Lens distortion correction failed";

}  // namespace

int32_t QVImageProcessor::prepLensCorrections() {
  {
    std::lock_guard lock(colorWorldMutex_);
    params_.blackSubtractedForVignette = false;
  }
  const std::optional<ImageBuffer> source = sourceImage();
  if (!imageDocument_ || !source) {
    srcBufferUncorrected_.reset();
    return status_code(kProcessingOK);
  }
  if (source->row_bytes != source->width * 6) {
    raiseRequest(params_.lensCorrectionChanged);
    handleError(kImageProcessorErrorTitle,
                processorErrorMessage(
                    "Source image buffer creation size mismatch for lens correction", -1));
    return status_code(kProcessingFailed);
  }
  LensPass pass(*this, *source);
  for (const auto correction :
       {&QVImageProcessor::correctProfileVignette, &QVImageProcessor::correctManualVignette,
        &QVImageProcessor::correctWarps, &QVImageProcessor::correctManualDistortion}) {
    if (const int32_t status = (this->*correction)(pass); status != kProcessingOK) {
      pass.settle();
      raiseRequest(params_.lensCorrectionChanged);
      return status;
    }
  }
  pass.settle();
  // A correction that failed is tried again by the next preparation.
  if (pass.corrected() && !prepCancelled()) {
    previewBuffers_.sourceChanged();
  } else {
    raiseRequest(params_.lensCorrectionChanged);
  }
  return status_code(kProcessingOK);
}

int32_t QVImageProcessor::correctProfileVignette(LensPass& pass) {
  const LensCorrectionStage& lens = pass.lens();
  const std::optional<_LCP_VignetteParams>& profile = pass.blocks().profileVignette();
  const _QVImageInfo& info = imageDocumentInfo_;
  const bool fromFile = lens.lensProfileType == kLensProfileFromFile;
  if (!lens.lensProfileEnabled || !lens.lensProfileApplyVignetting ||
      !((fromFile && profile) || info.dng.dng_vignette_data))
    return status_code(kProcessingOK);
  _LCP_VignetteParams vignette =
      fromFile && profile ? *profile : fromCamera(*info.dng.dng_vignette_data);
  scaleForTeleconverter(info, pass.current(), vignette);
  const LensPass::Step r =
      pass.run([&, black = lensBlack(pass.settings())](const ImageBuffer& s, const ImageBuffer& d) {
        return apply_lens_profile_vignette(s, d, &vignette, black, &cancelProcessing_);
      });
  if (const int32_t status = pass.ending(r); status != kProcessingOK) return status;
  if (r.lens == kLensCorrected) pass.markBlackSubtracted();
  return status_code(kProcessingOK);
}

int32_t QVImageProcessor::correctManualVignette(LensPass& pass) {
  const LensCorrectionStage& lens = pass.lens();
  if (!lens.vignettingEnabled || lens.vignettingAmount == 0) return status_code(kProcessingOK);
  const _LCP_VignetteParams manual{{double(lens.vignettingAmount), double(lens.vignettingMidpoint),
                                    double(lens.vignettingRadius), kManualVignetteThird, 0.0},
                                   {lens.vignettingXOffset / kVignetteOffsetRange + 0.5,
                                    lens.vignettingYOffset / kVignetteOffsetRange + 0.5}};
  const uint16_t black =
      pass.settings().blackSubtractedForVignette ? uint16_t{0} : lensBlack(pass.settings());
  const LensPass::Step r = pass.run([&](const ImageBuffer& s, const ImageBuffer& d) {
    return apply_manual_vignette(s, d, &manual, black, &cancelProcessing_);
  });
  if (const int32_t status = pass.ending(r); status != kProcessingOK) return status;
  if (r.lens == kLensCorrected) pass.markBlackSubtracted();
  return status_code(kProcessingOK);
}

bool QVImageProcessor::lensImageMonochrome() const {
  const _QVImageInfo& info = imageDocumentInfo_;
  return info.samples_per_pixel == 1 &&
         (info.dng.is_dng_full_image || info.phase_one.is_phase_one_achro);
}

int32_t QVImageProcessor::tcaScales(const LensPass& pass, TcaScales& scales) {
  const ProcessingParameters& p = pass.settings();
  const LensCorrectionStage& lens = p.lensCorrection;
  if (lensImageMonochrome() || !lens.tcaEnabled ||
      demosaicMakesMonochrome(p.demosaic.demosaicType))
    return status_code(kProcessingOK);
  // Lateral chromatic aberration: scales of red and blue, measured on the demosaiced image and
  // kept on the document per demosaic method, then the user's own.
  AutoTcaScales measured;
  if (lens.tcaAutoEnabled) {
    measured = {imageDocument_->autoTCARedForDemosaicType(p.demosaic.demosaicType),
                imageDocument_->autoTCABlueForDemosaicType(p.demosaic.demosaicType)};
    if (!(measured.red > 0.0 && measured.blue > 0.0)) {
      measured = analyze_auto_tca(pass.plainImage(), level16(p.black), level16(p.src_max),
                                  &cancelProcessing_);
      if (measured.red > 0.0 && measured.blue > 0.0)
        imageDocument_->setAutoTCA(measured.red, measured.blue, p.demosaic.demosaicType);
      else
        measured = {};
    }
    if (prepCancelled()) return status_code(kProcessingCancelled);
  }
  scales = {measured.red * (1.0 - lens.tcaRed * kTcaSettingStep),
            measured.blue * (1.0 + lens.tcaBlue * kTcaSettingStep)};
  return status_code(kProcessingOK);
}

int32_t QVImageProcessor::correctWarps(LensPass& pass) {
  const LensCorrectionStage& lens = pass.lens();
  TcaScales scales;
  if (const int32_t status = tcaScales(pass, scales); status != kProcessingOK) return status;
  const _LCP_DistortParams* profileData = nullptr;
  const _DNG_WarpData* cameraData = nullptr;
  if (lens.lensProfileEnabled && (lens.lensProfileApplyTCA || lens.lensProfileApplyDistortion)) {
    const LensBlocks& blocks = pass.blocks();
    if (lens.lensProfileType == kLensProfileFromFile && blocks.profileWarp())
      profileData = &*blocks.profileWarp();
    if (lens.lensProfileType == kLensProfileFromCamera && blocks.cameraWarp())
      cameraData = &*blocks.cameraWarp();
  }
  if (!profileData && !cameraData) {
    if (!scales.active()) return status_code(kProcessingOK);
    const LensPass::Step r = pass.run([&](const ImageBuffer& s, const ImageBuffer& d) {
      return apply_tca_warp(s, d, &cancelProcessing_, scales.red, scales.blue);
    });
    return pass.ending(r, kProfileFailure);
  }
  const WarpRecordContext context{&imageDocumentInfo_,
                                  static_cast<uint64_t>(pass.current().width),
                                  static_cast<uint64_t>(pass.current().height),
                                  lensImageMonochrome(),
                                  lens.lensProfileApplyTCA,
                                  lens.lensProfileApplyDistortion,
                                  scales};
  _LCP_DistortParams record = profileData ? profileWarpRecord(*profileData, context)
                                          : cameraWarpRecord(*cameraData, context);
  // One resampling does both: the scales ride on the red and blue k0.
  if (scales.active()) {
    record.planes = 3;
    record.radial[0][0] *= scales.red;
    record.radial[2][0] *= scales.blue;
  }
  if (lens.lensProfileApplyTCA && !lens.lensProfileApplyDistortion)
    (void)refitTcaWithoutDistortion(record);
  const LensWarpMode mode = profileData ? LensWarpMode::LensProfile : LensWarpMode::CameraWarpData;
  const LensPass::Step r = pass.run([&](const ImageBuffer& s, const ImageBuffer& d) {
    return apply_lens_profile_warp(s, d, &record, mode, &cancelProcessing_);
  });
  return pass.ending(r, kProfileFailure);
}

int32_t QVImageProcessor::correctManualDistortion(LensPass& pass) {
  const LensCorrectionStage& lens = pass.lens();
  if (!lens.distortionEnabled || lens.distortionAmount == 0) return status_code(kProcessingOK);
  const double amount = lens.distortionAmount * kManualDistortionScale;
  const LensPass::Step r = pass.run([&](const ImageBuffer& s, const ImageBuffer& d) {
    return apply_manual_distortion_warp(s, d, &cancelProcessing_, amount);
  });
  return pass.ending(r, kDistortionFailure);
}
