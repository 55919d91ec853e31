#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/color_strips.h"
#include "engine/processor.h"

namespace {

constexpr int32_t kCancelled = -9999;
constexpr int32_t kSharpenTypeInvalid = -21773;

// The black-and-white types that run a mixer stage on the pixels.
bool mixer_stage(int32_t bwType) {
  return bwType == 2 || bwType == 4 || bwType == 6 || bwType == 7 || bwType == 9 || bwType == 10;
}

// Each pixel becomes the mean of its largest and smallest sample, rounded down.
void grey_lightness(uint16_t* samples, uint64_t pixels) {
  for (uint64_t i = 0; i < pixels; ++i, samples += 3) {
    const auto [low, high] = std::minmax({samples[0], samples[1], samples[2]});
    samples[0] = samples[1] = samples[2] = static_cast<uint16_t>((uint32_t{low} + high) / 2);
  }
}

CoreCurve curve_of(const std::vector<float>& table) {
  if (table.empty()) return {};
  return {table.size() - 1, table.data()};
}

}  // namespace

int32_t QVImageProcessor::applyTransform(const ColorTransformHandle& transform,
                                         const QVBitmap& image) {
  if (!transform) return 0;
  return color_transform_strips(transform.get(), image, image);
}

int32_t QVImageProcessor::processImage(const QVBitmap& source, const QVBitmap& destination,
                                       bool applySharpNR, bool doStatus) {
  ProcessingParameters& p = params_;
  const _QVImageInfo& info = imageDocumentInfo_;
  const double detailScale = applySharpNR ? 1.0 : 0.0;
  p.useLuminanceForExposure = false;
  const float baseline = p.override_camera_baseline_exp_comp >= -1.0f
                             ? p.override_camera_baseline_exp_comp
                             : p.camera_baseline_exp_comp;
  const float cameraCompensation = baseline + p.camera_iso_exp_comp + p.camera_edr_exp_comp;
  p.exposure = static_cast<float>(
      std::exp2(static_cast<double>(p.set_exp_comp) + static_cast<double>(cameraCompensation)));
  if (source.data == nullptr || destination.data == nullptr) return 0;
  auto cancelled = [&] {
    int32_t expected = 1;
    return cancelProcessing_.compare_exchange_strong(expected, 1);
  };
  auto finish = [&](int32_t status) { return cancelled() ? kCancelled : status; };
  if (source.width != destination.width || source.height != destination.height ||
      source.rowBytes != source.width * 6 || destination.rowBytes != destination.width * 6)
    return finish(-1);
  if (cancelled()) return kCancelled;
  if (doStatus) updateStatus("Core processing...", 12);

  // Core processing: the Foveon matrix comes later; until then the camera matrix stands in
  // and the status says so.
  const bool foveon = imageDocument_ && info.is_foveon;
  const bool dngColorSpec = dngColorSpec_ && !p.processingDisabled;
  const bool cameraProfile = !dngColorSpec && dngCameraProfile_ && !p.processingDisabled;
  if (!dngColorSpec && !cameraProfile && foveon) noteSkipped(SkippedStage::FoveonColorMatrix);
  core_strip_job job;
  job.black = p.blackSubtractedForVignette ? 0.0f : p.black;
  float white = p.blackSubtractedForVignette ? p.src_max - p.black : p.src_max;
  job.signedWhite = p.invertNegative ? -white : white;
  job.multipliers[0] = p.redMultiplier;
  job.multipliers[1] = p.greenMultiplier;
  job.multipliers[2] = p.blueMultiplier;
  job.matrix = p.usingEmbeddedProfile ? p.embeddedColorMatrix : p.colorMatrix;
  if (dngColorSpec) {
    // The kernel multiplies first, so the matrix divides the multipliers out again: the
    // specification's matrix already balances the camera's neutral.
    double m[3][3];
    if (!dngColorSpec_->getCameraToRIMM(m, 1.0 / p.redMultiplier, 1.0 / p.greenMultiplier,
                                        1.0 / p.blueMultiplier)) {
      handleError(kImageProcessorErrorTitle,
                  processor_error_message("DNG color specification failed", -1));
      return finish(-1);
    }
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j)
        job.matrix[static_cast<size_t>(k * 3 + j)] =
            static_cast<float>(m[j][k] / job.multipliers[k]);
  }
  job.cameraCompensation = cameraCompensation;
  job.userCompensation = p.set_exp_comp;
  job.highlightRecovery = p.highlightRecovery;
  job.highlightCorrection = p.highlightCorrection;
  job.shadowFineTune = p.shadowFineTune;
  job.shadowCorrection = p.shadowCorrection;
  job.red = curve_of(toneTables_.red);
  job.green = curve_of(toneTables_.green);
  job.blue = curve_of(toneTables_.blue);
  job.brightnessShadows = p.brightnessShadows;
  job.brightnessMidtones = p.brightnessMidtones;
  job.brightnessHighlights = p.brightnessHighlights;
  job.contrastType = p.contrastType;
  job.contrast = p.contrast;
  job.fillLight = p.fillLight + p.fillLightBoost;
  if (cameraProfile) {
    const int32_t status = cameraProfileCore(source, destination, job, white, job.black);
    if (status != 0) return finish(status);
  } else {
    const int64_t core = core_processing_strips(
        source.width, source.height, static_cast<const uint16_t*>(source.data),
        static_cast<uint16_t*>(destination.data), job, p.brightnessType);
    if (core != 0) return finish(static_cast<int32_t>(core));
  }
  if (cancelled()) return kCancelled;

  // Stages between core processing and colour matching.
  if (detailScale >= 0.5 && (info.use_bag_interpolation == 0 || info.filters == 9) &&
      !info.is_foveon && p.nrHotDeadFilterEnabled &&
      (p.nrHotThreshold < 7 || p.nrDeadThreshold < 7))
    noteSkipped(SkippedStage::RgbHotDeadFilter);
  if (p.shadows != 0 || p.highlights != 0) noteSkipped(SkippedStage::HighlightShadowFilter);
  const bool earlyNoise =
      (detailScale >= 0.5 && p.nrVersion == 0 && (p.nrChromalogic > 0 || p.nrEarlyStage > 0)) ||
      (detailScale > 0 && p.nrVersion >= 30 &&
       (p.nrEarlyStage > 0 || p.nrARadius > 0 || p.nrBRadius > 0 || p.nrChromalogic > 0)) ||
      (detailScale >= 0.5 && p.nrVersion >= 1 && p.nrVersion <= 29 && p.nrEarlyStage > 0 &&
       !foveon);
  if (earlyNoise) noteSkipped(SkippedStage::NoiseReduction);
  if (cancelled()) return kCancelled;
  if (doStatus) updateStatus("Color matching...", 36);

  // Applies `transform` in place; a missing one is skipped unless `required`, and a failure
  // is reported with `failure`.
  auto apply = [&](const ColorTransformHandle& transform, std::string_view failure,
                   bool required = false) {
    const int32_t status = !transform && required ? -1 : applyTransform(transform, destination);
    if (status != 0)
      handleError(kImageProcessorErrorTitle, processor_error_message(failure, status));
    return status;
  };
  auto blackAndWhite = [&](std::string_view text, double progress) {
    if (colorWorld_.bwType == 0) return;
    if (doStatus) updateStatus(text, progress);
    if (colorWorld_.bwType == 3) {
      grey_lightness(static_cast<uint16_t*>(destination.data),
                     destination.width * destination.height);
    } else if (mixer_stage(colorWorld_.bwType)) {
      noteSkipped(SkippedStage::MonochromeMixer);
    }
  };
  auto vibrance = [&] {
    if (p.vibrance != 0) noteSkipped(SkippedStage::Vibrance);
  };
  // The stages that work on Lab pixels.
  auto labStages = [&] {
    const bool labNoise =
        detailScale >= 0.5 && p.nrVersion < 30 &&
        ((p.nrVersion > 0 && p.nrChromalogic > 0) || p.nrARadius > 0 || (p.nrBRadius > 0));
    const bool lateNoise =
        detailScale > 0 && p.nrVersion >= 30 &&
        (p.nrEarlyStage > 0 || p.nrBRadius > 0 || p.nrChromalogic > 0 || p.nrARadius > 0);
    if (labNoise || lateNoise) noteSkipped(SkippedStage::NoiseReduction);
    if (detailScale <= 0) return 0;
    if (p.sharpenType < 0 || p.sharpenType > 6) {
      handleError(kImageProcessorErrorTitle,
                  processor_error_message("Sharpening failed", kSharpenTypeInvalid));
      return kSharpenTypeInvalid;
    }
    if (p.sharpenType != 0) noteSkipped(SkippedStage::Sharpening);
    if (p.clarityAmount != 0) noteSkipped(SkippedStage::Clarity);
    return 0;
  };
  auto output = [&](double progress) {
    if (doStatus) updateStatus("Color matching...", progress);
    return apply(outColorTransform_, "Output color matching failed");
  };

  switch (pipelineType_) {
    case 1:
      if (doStatus) updateStatus("Color matching...", 50);
      if (const int32_t status = apply(outColorTransform_, "Color matching failed"); status != 0)
        return finish(status);
      break;
    case 2:
      if (const int32_t status = apply(inColorTransform_, "Input color matching failed", true);
          status != 0)
        return finish(status);
      if (cancelled()) return kCancelled;
      blackAndWhite("Converting to B&W...", 56);
      if (cancelled()) return kCancelled;
      vibrance();
      if (const int32_t status = output(80); status != 0) return finish(status);
      break;
    case 3:
      if (const int32_t status = apply(inColorTransform_, "Input color matching failed");
          status != 0)
        return finish(status);
      if (cancelled()) return kCancelled;
      if (const int32_t status = labStages(); status != 0) return finish(status);
      if (const int32_t status = output(80); status != 0) return finish(status);
      break;
    case 4:
      if (const int32_t status = apply(inColorTransform_, "Input color matching failed", true);
          status != 0)
        return finish(status);
      if (cancelled()) return kCancelled;
      if (colorWorld_.bwType != 0) {
        blackAndWhite("Converting to monochrome...", 42);
        if (const int32_t status = apply(interColorTransform_, "Color matching failed");
            status != 0)
          return finish(status);
      }
      if (cancelled()) return kCancelled;
      if (const int32_t status = labStages(); status != 0) return finish(status);
      if (interColorTransform2_) {
        if (doStatus) updateStatus("Color matching...", 82);
        if (const int32_t status = apply(interColorTransform2_, "Color matching failed");
            status != 0)
          return finish(status);
        if (cancelled()) return kCancelled;
        vibrance();
      }
      if (const int32_t status = output(86); status != 0) return finish(status);
      break;
    default:
      break;
  }
  return finish(0);
}
