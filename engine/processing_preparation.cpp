/*
 * Brings the current document and parameters to the point where a render can run: it loads the
 * pixels, demosaics them, applies the lens corrections, updates the white balance, then builds the
 * colour transforms and a render plan. processImagePrep runs these steps in that order, and a step
 * whose flag is down is skipped. An earlier step raises the flags of the later ones that depend on
 * its result, so a new load leads to new lens corrections and a new white balance. The flags live
 * in params_ and are taken and raised under colorWorldMutex_, while a cancel request is looked for
 * between the steps.
 */
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "color/transform_builders.h"
#include "develop/noise/cfa_filters.h"
#include "engine/develop_stages.h"
#include "engine/dng_color_model_matrix.h"
#include "engine/foveon_color_matrix.h"
#include "engine/load_failure.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "rawdecoder/loaders/sony_pixel_shift_merge.h"

namespace {

// The comparison is exact, so a negative amount counts as set too.
bool isSet(float value) { return value != 0.0f; }

}  // namespace

SkippedStages QVImageProcessor::skippedStages() const {
  std::lock_guard lock(skippedMutex_);
  return skipped_;
}

void QVImageProcessor::noteSkipped(SkippedStage stage) {
  std::lock_guard lock(skippedMutex_);
  // A stage that fails several times in one preparation is listed once, at the place of its first
  // failure.
  for (SkippedStage s : skipped_)
    if (s == stage) return;
  skipped_.push_back(stage);
}

bool QVImageProcessor::prepCancelled() {
  // Swapping 1 for 1 tests the flag without clearing it: the request stays up for the later checks
  // until clearCancelProcessing drops it.
  int32_t expected = 1;
  return cancelProcessing_.compare_exchange_strong(expected, 1);
}

ProcessingParameters QVImageProcessor::parametersNow() const {
  std::lock_guard lock(colorWorldMutex_);
  return params_;
}

// The mutex is not recursive, so neither this nor raiseRequest may be called by code that already
// holds colorWorldMutex_.
bool QVImageProcessor::takeRequest(bool& request) {
  std::lock_guard lock(colorWorldMutex_);
  return std::exchange(request, false);
}

void QVImageProcessor::raiseRequest(bool& request) {
  std::lock_guard lock(colorWorldMutex_);
  request = true;
}

int32_t QVImageProcessor::prepLoad() {
  raiseRequest(params_.lensCorrectionChanged);
  // The kept uncorrected image belongs to the earlier document and must not feed the lens
  // corrections of this one.
  srcBufferUncorrected_.reset();
  const std::string path = imageDocument_->filePath();
  const int32_t status = loadDCRawImage(path);
  if (status != 0) {
    if (status == kSonyPixelShiftSetIncomplete) {
      const std::string message =
          "Could not find all pixel shift frames for processing. Pixel shift  files must be in "
          "the same folder and have their original camera assigned file names.\n(Error " +
          std::to_string(status) + ").";
      reportLoadFailure(message, message);
    } else {
      reportLoadFailure(loadFailureMessage(path, status, imageDocumentInfo_),
                        loadFailureLine(path, status, imageDocumentInfo_));
    }
    // The status is mapped because a loader code may have the same number as the cancel status,
    // and the caller would take the failure for a cancel.
    return failedStageStatus(status);
  }
  // A demosaic asked for now is of the image loaded; a load cut short has none to demosaic.
  takeRequest(params_.imageInterpolationNeeded);
  // imageDocumentHasChanged_ stays true on this way out, so the next preparation starts the load
  // again.
  if (!lastImageLoadingFullyCompleted_) return 0;
  imageDocumentHasChanged_ = false;
  // A demosaiced image found in the cache leaves the flag down, and prepDemosaic is then skipped;
  // without a cache or on a miss the flag goes up.
  if (!(imageCache() && loadInterpolatedImageFromCache()))
    raiseRequest(params_.imageInterpolationNeeded);
  raiseRequest(params_.whiteBalanceUpdateNeeded);
  return 0;
}

int32_t QVImageProcessor::prepDemosaic(bool flag) {
  updateStatus("Interpolating image...", -1.0);
  const ProcessingParameters p = parametersNow();
  const NoiseReductionStage& nr = p.noiseReduction;
  if (!imageDocument_) return 0;
  _QVImageInfo& info = imageDocumentInfo_;
  // The loaded plane's address is kept because cfa_pix may point at a filtered copy while the
  // demosaic runs.
  uint16_t* const kept = info.cfa_pix;
  std::shared_ptr<PixelBlock> filtered;
  if (info.use_bag_interpolation && info.filters != kFiltersXTrans && kept != nullptr &&
      (nr.nrHotDeadFilterEnabled || nr.nrPatternFilterEnabled || nr.nrSoftLookEnabled)) {
    // The filters work on a copy, so new filter settings start again from the loaded plane.
    filtered = PixelBlock::allocate(info.cfa_pix_size);
    if (!filtered) {
      handleError(kImageProcessorErrorTitle, "Hot/dead pixel filtering of image failed.");
      return -1;
    }
    std::memcpy(filtered->data(), kept, info.cfa_pix_size);
    info.filtered_cfa_pix = static_cast<uint16_t*>(filtered->data());
    if (nr.nrHotDeadFilterEnabled)
      cfa_hot_dead_filter(&info, nr.nrHotThreshold, nr.nrDeadThreshold);
    // The hot/dead filter runs while cfa_pix still names the loaded plane and filtered_cfa_pix the
    // copy. From here both name the copy, so the next two filters build on its result.
    info.cfa_pix = info.filtered_cfa_pix;
    // The white level loses its fraction, so 4095.9 is passed as 4095. It has to be resolved
    // before this step, which processImagePrep does.
    if (flag && nr.nrPatternFilterEnabled)
      cfa_pattern_filter(&info, static_cast<uint16_t>(static_cast<int64_t>(p.src_max)));
    if (flag && nr.nrSoftLookEnabled) cfa_soft_look_filter(&info);
  }
  // The lens corrections have to run again over the new demosaic, and the uncorrected image kept
  // from the old one no longer matches.
  raiseRequest(params_.lensCorrectionChanged);
  srcBufferUncorrected_.reset();
  const int32_t status = interpolateDCRawImage(p);
  // Both pointers are put back before the status is looked at, as the filtered copy is freed on
  // return and the record would otherwise keep pointing at it after a failure.
  info.filtered_cfa_pix = nullptr;
  info.cfa_pix = kept;
  if (status != 0) {
    handleError(kImageProcessorErrorTitle,
                processorErrorMessage("Interpolation of image failed", status));
    return failedStageStatus(status);
  }
  return 0;
}

// Chooses the pipeline and builds the transforms it needs into colors_. A build that fails returns
// early with needsColorTransformSetup still up, so the next preparation tries again. An
// interactive caller must hold colorWorldMutex_, as params_ is read and written here directly.
void QVImageProcessor::prepColorTransforms(bool flag) {
  ProcessingParameters& p = params_;
  const NoiseReductionStage& nr = p.noiseReduction;
  p.toneCurvesChanged = false;
  if (p.colorMatchingChanged) {
    colors_.dropTransforms();
    p.colorMatchingChanged = false;
  }
  if (p.processingDisabled) {
    pipelineType_ = PipelineKind::None;
    return;
  }
  if (!colors_.needsColorTransformSetup) return;
  const ColorWorld& world = colors_.world;
  const bool blackAndWhite = bwConvertsPixels(world.bwType);
  const bool developStages = developStagesRun(p);
  // An exposure of exactly 1.0 does not count, so it does not force the route through internal
  // RGB.
  const bool luminanceExposure = p.useLuminanceForExposure && p.exposure != 1.0f;
  const bool earlyNoiseReduction =
      nr.nrVersion >= kNoiseReductionOpponent &&
      (nr.nrEarlyStage > 0 || nr.nrChromalogic >= 1 || nr.nrARadius > 0 || nr.nrBRadius > 0);
  // Decides whether the pixels must pass through Lab. With `flag` false it is false whatever the
  // settings say. A radius above 0 counts for any nrVersion, while nrEarlyStage counts only from
  // kNoiseReductionOpponent on.
  const bool detail =
      flag && (isSet(p.sharpening.clarityAmount) || p.sharpening.sharpenType != kSharpenNone ||
               earlyNoiseReduction || (nr.nrVersion >= 1 && nr.nrChromalogic >= 1) ||
               nr.nrARadius > 0 || nr.nrBRadius > 0);
  const ColorEngine engine =
      world.engine.useLittleCMS ? ColorEngine::LittleCMS : ColorEngine::ColorSync;
  auto build = [&](ColorTransformKind kind, ColorTransformHandle* out,
                   const IccProfile* link = nullptr) {
    return buildColorTransform(world, engine, kind, link, colors_.lcmsContext.get(), out) ==
           kColorTransformOK;
  };
  auto buildInternalToOutput = [&] {
    return world.rgbCurvesProfile
               ? build(ColorTransformKind::RGBCurves, &colors_.outColorTransform,
                       world.rgbCurvesProfile.get())
               : build(ColorTransformKind::MinimalInternalToOutput, &colors_.outColorTransform);
  };

  // With no step that needs internal RGB, the route is short: input to Lab to output when there is
  // detail work, else one transform for the whole chain.
  if (!blackAndWhite && !developStages && !luminanceExposure) {
    if (detail) {
      pipelineType_ = PipelineKind::Lab;
      if (!build(ColorTransformKind::InputToLab, &colors_.inColorTransform)) return;
      if (!build(ColorTransformKind::LabToOutput, &colors_.outColorTransform)) return;
    } else {
      pipelineType_ = PipelineKind::WholeChain;
      if (!build(ColorTransformKind::WholeChain, &colors_.outColorTransform)) return;
    }
  } else {
    // Exposure on luminance only chooses the order: core processing leaves the pixels in the
    // source space, so they enter by the input profile, never as XYZ.
    const bool labNeeded =
        world.fxProfile || world.labCurvesProfile || world.chromaCurveProfile || detail;
    pipelineType_ = labNeeded ? PipelineKind::InternalRGBLab : PipelineKind::InternalRGB;
    // Black and white works on internal RGB, so that transform comes first even when Lab follows.
    // With detail and no develop stages the route is input to internal, internal to Lab, Lab to
    // output.
    if (blackAndWhite && !build(ColorTransformKind::InputToInternal, &colors_.inColorTransform))
      return;
    if (!labNeeded) {
      // The black-and-white case has already built this transform just above.
      if (!colors_.inColorTransform &&
          !build(ColorTransformKind::InputToInternal, &colors_.inColorTransform))
        return;
      if (!buildInternalToOutput()) return;
    } else {
      if (blackAndWhite) {
        if (!build(ColorTransformKind::InternalToLab, &colors_.interColorTransform)) return;
      } else if (!build(ColorTransformKind::InputToLab, &colors_.inColorTransform)) {
        return;
      }
      // The develop stages need internal RGB again after Lab, which costs two transforms instead
      // of one straight to the output.
      if (!developStages) {
        if (!build(ColorTransformKind::LabToOutput, &colors_.outColorTransform)) return;
      } else {
        if (!build(ColorTransformKind::LabToInternal, &colors_.interColorTransform2)) return;
        if (!buildInternalToOutput()) return;
      }
    }
  }
  // Each route builds the output transform last, so having it means the others of the route were
  // built too.
  if (colors_.outColorTransform) colors_.needsColorTransformSetup = false;
}

// Makes a fresh plan and swaps it in at the end, so whoever still holds the earlier plan keeps it
// unchanged.
void QVImageProcessor::buildRenderPlan() {
  const ProcessingParameters& p = params_;
  auto plan = std::make_shared<RenderPlan>();
  plan->kind = pipelineType_;
  plan->curves = colors_.toneTables;
  core_strip_job& job = plan->coreSettings;
  job = coreSettingsFromParameters(p, plan->curves);
  plan->black = job.black;
  if (!p.processingDisabled)
    plan->outputProfile = icc_profile_retain(colors_.world.destProfile.get());
  // With black already taken off the pixels, white moves down by the same amount: a src_max of
  // 16383 and a black of 1023 give 15360.
  plan->white = p.blackSubtractedForVignette ? p.src_max - p.black : p.src_max;
  // The DNG colour specification goes before the camera profile, and the Foveon settings apply
  // when neither is used.
  const bool dngColorSpec = colors_.dngColorSpec && !p.processingDisabled;
  const bool cameraProfile = !dngColorSpec && colors_.dngCameraProfile && !p.processingDisabled;
  if (!dngColorSpec && !cameraProfile && imageDocument_ && imageDocumentInfo_.sigma.is_foveon)
    foveonCoreSettings(job, imageDocumentInfo_, p);
  // A failure is stored in the plan and does not fail the preparation, which still ends with its
  // usual status.
  if (dngColorSpec && !applyDngColorModelMatrix(job, *colors_.dngColorSpec, p)) {
    plan->coreFailure = processorErrorMessage("DNG color specification failed", -1);
    plan->coreStatus = status_code(kProcessingFailed);
  }
  if (cameraProfile) {
    plan->core = CoreRoute::CameraProfile;
  } else if (plan->coreStatus == kProcessingOK) {
    // The kernel is made from the job, so this must follow the Foveon and DNG changes to it. The
    // camera profile route makes no kernel.
    plan->kernel.emplace(job);
    if (!plan->kernel->ready()) plan->coreStatus = status_code(kProcessingFailed);
  }
  renderPlan_ = std::move(plan);
}

int32_t QVImageProcessor::processImagePrep(bool flag) {
  {
    // The lock ends with this block, as the steps below may call noteSkipped, which takes it too.
    std::lock_guard lock(skippedMutex_);
    skipped_.clear();
  }
  ProcessingParameters& p = params_;
  // `flag` helps decide whether Lab is needed, so transforms built for its other value cannot be
  // kept.
  if (std::exchange(lastPrepFlag_, flag) != flag) raiseRequest(p.colorMatchingChanged);
  updateStatus("Loading image data...", -1.0);
  // A cancel wins over the step's own status, so a step that failed while being cancelled is
  // returned as cancelled.
  auto finish = [&](int32_t status) {
    return prepCancelled() ? status_code(kProcessingCancelled) : status;
  };

  if (imageDocumentHasChanged_ && imageDocument_) {
    if (const int32_t status = prepLoad(); status != 0) return finish(status);
  }
  if (prepCancelled()) return status_code(kProcessingCancelled);
  if (imageDocument_) {
    // The levels are resolved after the load has replaced the record and before the demosaic,
    // whose pattern filter reads src_max.
    std::lock_guard lock(colorWorldMutex_);
    resolveLevels();
  }
  if (takeRequest(p.imageInterpolationNeeded)) {
    if (const int32_t status = prepDemosaic(flag); status != 0) {
      // The request was cleared when taken; without raising it again the next preparation would
      // skip the demosaic that failed.
      raiseRequest(p.imageInterpolationNeeded);
      return finish(status);
    }
  }
  if (prepCancelled()) return status_code(kProcessingCancelled);
  if (takeRequest(p.lensCorrectionChanged)) {
    // Nothing is raised again here because prepLensCorrections does that itself.
    if (const int32_t status = prepLensCorrections(); status != 0) return finish(status);
  }
  if (prepCancelled()) return status_code(kProcessingCancelled);
  if (takeRequest(p.whiteBalanceUpdateNeeded)) updateWhiteBalanceValues();
  // One lock spans both calls, so the transforms and the plan come from the same settings. A batch
  // processor has its settings changed on the worker that runs this, so it goes without.
  if (interactive_) {
    std::lock_guard lock(colorWorldMutex_);
    prepColorTransforms(flag);
    buildRenderPlan();
  } else {
    prepColorTransforms(flag);
    buildRenderPlan();
  }
  return finish(0);
}
