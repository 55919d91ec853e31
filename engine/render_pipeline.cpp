// The render: a short runner over the steps the prepared plan gives. Statuses and failures are
// settled step by step; the pixel stages, which all work pixel by pixel, are then fused into
// one pass over cache-sized bands.

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "color/transform_plan.h"
#include "denoise/noise_reduction_blur.h"
#include "denoise/noise_reduction_chroma.h"
#include "denoise/noise_reduction_chroma_difference.h"
#include "denoise/noise_reduction_luma.h"
#include "denoise/noise_reduction_median.h"
#include "denoise/noise_reduction_opponent.h"
#include "denoise/noise_reduction_rgb.h"
#include "denoise/tv_restoration.h"
#include "engine/clarity.h"
#include "engine/develop_stages.h"
#include "engine/highlight_shadow.h"
#include "engine/hot_dead_pixels.h"
#include "engine/monochrome_mixer.h"
#include "engine/noise_reduction_stage.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "engine/render_bands.h"
#include "engine/sharpening.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

// The scale that gates and scales the detail stages: none without them, the view's scale for
// an interactive render of a reduced view, else 1.
double render_detail_scale(bool applySharpNR, bool interactive, float viewScale) {
  if (!applySharpNR) return 0.0;
  return interactive && viewScale > 0 && viewScale < 1 ? viewScale : 1.0;
}

// Each pixel becomes the mean of its largest and smallest sample, rounded down.
void grey_lightness(const uint16_t* in, uint16_t* out, uint64_t pixels) {
  for (uint64_t i = 0; i < pixels; ++i, in += 3, out += 3) {
    const auto [low, high] = std::minmax({in[0], in[1], in[2]});
    out[0] = out[1] = out[2] = static_cast<uint16_t>((uint32_t{low} + high) / 2);
  }
}

ImageBuffer to_image_buffer(const QVBitmap& image) {
  return ImageBuffer{image.data, static_cast<int64_t>(image.height),
                     static_cast<int64_t>(image.width), static_cast<int64_t>(image.rowBytes)};
}

// Planes A and B of the noise stages, three packed float planes of the image's size each, and
// after them the room for a restoration's Bregman planes that a stage asks for, in the
// processor's scratch block, which grows when an image needs more and is kept between renders.
// Descriptors without data when memory runs out (the filters then make their own).
struct NoisePlanes {
  ImageBuffer a, b, bregman;
  float* plane_a() const { return static_cast<float*>(a.data); }
  float* plane_b() const { return static_cast<float*>(b.data); }
  // One plane of each set, as the integer planes of the chroma passes.
  ImageBuffer first_a() const { return {a.data, a.height / 3, a.width, a.row_bytes}; }
  ImageBuffer first_b() const { return {b.data, b.height / 3, b.width, b.row_bytes}; }
};

NoisePlanes noise_planes(ProcessingScratch& scratch, const QVBitmap& image,
                         int64_t bregman_planes) {
  const uint64_t plane_floats = image.width * image.height;
  const uint64_t set_floats = 3 * plane_floats;
  const uint64_t bytes =
      (2 * set_floats + static_cast<uint64_t>(bregman_planes) * plane_floats) * sizeof(float);
  if (!scratch.block || scratch.block->size() < bytes) {
    scratch.release();
    scratch.block = PixelBlock::allocate(bytes);
    if (!scratch.block) return {};
  }
  auto* a = static_cast<float*>(scratch.block->data());
  const auto w = static_cast<int64_t>(image.width), h = static_cast<int64_t>(image.height);
  const int64_t row_bytes = w * static_cast<int64_t>(sizeof(float));
  return {{a, 3 * h, w, row_bytes},
          {a + set_floats, 3 * h, w, row_bytes},
          {a + 2 * set_floats, bregman_planes * h, w, row_bytes}};
}

// The chroma passes of older settings: the smoothing modes for each chroma level.
std::vector<int32_t> chroma_pass_modes(int32_t level) {
  static const std::vector<int32_t> kModes[] = {
      {0}, {0, 1}, {0, 2}, {0, 2, 1}, {0, 2, 2}, {0, 2, 2, 1}, {0, 2, 2, 2}, {0, 2, 2, 2, 1}};
  return level >= 1 && level <= 8 ? kModes[level - 1] : std::vector<int32_t>{0};
}

BandStage transform_stage(const ColorTransform* transform) {
  return [transform](const uint16_t* in, uint16_t* out, uint64_t pixels) {
    const uint64_t bytes = pixels * 6;
    transform->convert(in, bytes, out, bytes, static_cast<uint32_t>(pixels), 1);
  };
}

}  // namespace

// One step of a render, in order: a status to show, a failure that ends the render (reported
// when it has a message), a whole-image stage to run at once, or a pixel stage for the fused
// pass.
struct QVImageProcessor::RenderStep {
  std::string_view status;
  double progress = 0;
  std::string failure;
  int32_t failureCode = kProcessingOK;
  std::function<int32_t()> wholeImage;
  BandStage pixels;
};

std::vector<QVImageProcessor::RenderStep> QVImageProcessor::renderSteps(const RenderPlan& plan,
                                                                        const QVBitmap& source,
                                                                        const QVBitmap& destination,
                                                                        bool applySharpNR) {
  const ProcessingParameters& p = params_;
  const _QVImageInfo& info = imageDocumentInfo_;
  const double detailScale = render_detail_scale(applySharpNR, interactive_, imageView_.scale);
  bool window = false;
  {
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_ != nullptr;
  }
  const double viewFactor = noise_view_factor(window, detailScale, imageView_.backingScale);
  const int32_t bwType = colorWorld_.bwType;
  std::vector<RenderStep> steps;
  auto status = [&](std::string_view text, double progress) {
    RenderStep& step = steps.emplace_back();
    step.status = text;
    step.progress = progress;
  };
  auto fail = [&](std::string failure, int32_t code) {
    RenderStep& step = steps.emplace_back();
    step.failure = std::move(failure);
    step.failureCode = code;
  };
  auto pixels = [&](BandStage stage) { steps.emplace_back().pixels = std::move(stage); };
  // A whole-image stage over the render's output; a non-zero result fails the render with
  // `failure` and the code.
  auto inPlace = [&](std::string_view failure, std::function<int64_t(const ImageBuffer&)> stage) {
    steps.emplace_back().wholeImage = [this, failure, stage = std::move(stage), &destination] {
      const ImageBuffer image{destination.data, static_cast<int64_t>(destination.height),
                              static_cast<int64_t>(destination.width),
                              static_cast<int64_t>(destination.rowBytes)};
      const auto result = static_cast<int32_t>(stage(image));
      if (result != kProcessingOK)
        handleError(kImageProcessorErrorTitle, processor_error_message(failure, result));
      return result;
    };
  };
  // A missing transform is passed over unless `required`.
  auto transform = [&](const ColorTransformHandle& handle, std::string_view failure,
                       bool required = false) {
    if (handle)
      pixels(transform_stage(handle.get()));
    else if (required)
      fail(processor_error_message(failure, kProcessingFailed), kProcessingFailed);
  };

  status("Core processing...", 12);
  if (plan.coreStatus != kProcessingOK) {
    fail(plan.coreFailure, plan.coreStatus);
  } else if (plan.core == CoreRoute::CameraProfile) {
    steps.emplace_back().wholeImage = [this, &plan, &source, &destination] {
      return cameraProfileCore(source, destination, plan.coreSettings, plan.white, plan.black);
    };
  } else {
    const CoreKernelPlan* kernel = &*plan.kernel;
    pixels([kernel](const uint16_t* in, uint16_t* out, uint64_t count) {
      kernel->run(in, out, count);
    });
  }

  // Stages between core processing and colour matching.
  if (detailScale >= 0.5 && (info.use_bag_interpolation == 0 || info.filters == kFiltersXTrans) &&
      !info.sigma.is_foveon && p.noiseReduction.nrHotDeadFilterEnabled &&
      (p.noiseReduction.nrHotThreshold < 7 || p.noiseReduction.nrDeadThreshold < 7))
    steps.emplace_back().wholeImage = [&destination, hot = p.noiseReduction.nrHotThreshold,
                                       dead = p.noiseReduction.nrDeadThreshold] {
      auto* samples = static_cast<uint16_t*>(destination.data);
      rgb_hot_dead_filter(static_cast<int32_t>(destination.width),
                          static_cast<int32_t>(destination.height), samples, samples, hot, dead);
      return kProcessingOK;
    };
  if (p.tone.shadows != 0 || p.tone.highlights != 0)
    inPlace("Highlights and shadows failed",
            [amounts = highlight_shadow_amounts(p.tone.highlights, p.tone.shadows)](
                const ImageBuffer& image) { return apply_highlight_shadow(image, amounts); });
  const bool foveon = imageDocument_ && info.sigma.is_foveon;
  // Like every caller of the noise filters, the render goes on whatever they answer: a
  // failure leaves the pixels as they were.
  auto noise = [&](std::function<void(const ImageBuffer&, const NoisePlanes&)> stage,
                   int64_t bregman_planes = 0) {
    steps.emplace_back().wholeImage = [this, &destination, stage = std::move(stage),
                                       bregman_planes] {
      stage(to_image_buffer(destination),
            noise_planes(processingScratch_, destination, bregman_planes));
      return kProcessingOK;
    };
  };
  if (detailScale >= 0.5 && p.noiseReduction.nrVersion == kNoiseReductionOriginal &&
      p.noiseReduction.nrChromalogic > 0)
    noise([modes = chroma_pass_modes(p.noiseReduction.nrChromalogic)](const ImageBuffer& image,
                                                                      const NoisePlanes& planes) {
      for (const int32_t mode : modes)
        chroma_difference_smoothing(image, planes.first_a(), planes.first_b(), mode);
    });
  if (detailScale >= 0.5 && p.noiseReduction.nrVersion == kNoiseReductionOriginal &&
      p.noiseReduction.nrEarlyStage > 0 && !foveon)
    noise([s = p.noiseReduction.nrEarlyStage / 50.0f](const ImageBuffer& image,
                                                      const NoisePlanes& planes) {
      const float t = std::min(8.0f * s, 0.8f);
      dispatch::parallel_bands(3, [&](int64_t channel) {
        median_blend_channel(image, static_cast<int32_t>(channel), t);
      });
      if (s > 0.1f)
        for (const auto& [channel, sigma] : {std::pair{0, 1.25f * s}, {1, s}, {2, 1.6f * s}})
          gaussian_blur_channel(image, channel, planes.plane_a(), planes.plane_b(), sigma);
    });
  if (const OpponentNoiseReduction nr =
          opponent_noise_reduction(p, info, detailScale, viewFactor, bwType);
      nr.any())
    noise(
        [nr](const ImageBuffer& image, const NoisePlanes& planes) {
          denoise_opponent_rgb16(image, nr.level, planes.a, planes.b, planes.bregman, nr.early,
                                 nr.luma, nr.chroma, nr.mono);
        },
        kOpponentBregmanPlanes);
  if (const OlderEarlyNoiseReduction nr = older_early_noise_reduction(p, info, detailScale, foveon);
      nr.any())
    noise([nr](const ImageBuffer& image, const NoisePlanes& planes) {
      tv_denoise_rgb16(image, TV_NOISE_L1, planes.a, planes.b, kOlderEarlyGammaMode, false,
                       nr.strength, nr.wavelet);
    });
  status("Color matching...", 36);

  auto blackAndWhite = [&](std::string_view text, double progress) {
    if (bwType == kBwColour) return;
    status(text, progress);
    if (bwType == kBwGreyLightness)
      pixels(grey_lightness);
    else if (bw_runs_mixer(bwType))
      inPlace("Converting to monochrome failed",
              [&p, bwType, detailScale,
               lab = plan.kind == PipelineKind::InternalRGBLab](const ImageBuffer& image) {
                return run_monochrome_mixer(image, bwType, p, static_cast<float>(detailScale), lab);
              });
  };
  auto developStages = [&] {
    for (BandStage& stage : develop_stage_passes(p)) pixels(std::move(stage));
  };
  // The stages that work on Lab pixels.
  auto labStages = [&] {
    if (const OlderLabNoiseReduction nr = older_lab_noise_reduction(p, info, detailScale);
        nr.chroma) {
      status("Noise reduction...", 56);
      if (p.noiseReduction.nrVersion <= kNoiseReductionOriginal)
        noise(
            [a = p.noiseReduction.nrARadius](const ImageBuffer& image, const NoisePlanes& planes) {
              gaussian_blur_channel(image, 1, planes.plane_a(), planes.plane_b(), 2.0f * a);
              gaussian_blur_channel(image, 2, planes.plane_a(), planes.plane_b(), 2.2f * a);
            });
      else
        noise([nr](const ImageBuffer& image, const NoisePlanes& planes) {
          tv_denoise_chroma_rgb16(image, TV_NOISE_L2, nr.level, planes.a, planes.b, nr.lambda);
        });
    }
    if (detailScale >= 0.5 && p.noiseReduction.nrVersion < kNoiseReductionOpponent &&
        p.noiseReduction.nrBRadius > 0) {
      status("Noise reduction...", 64);
      noise([b = p.noiseReduction.nrBRadius](const ImageBuffer& image, const NoisePlanes& planes) {
        median_blend_luminance(image, std::min(b, 0.8f));
        if (b / 5.0f > 0.1f)
          gaussian_blur_channel(image, 0, planes.plane_a(), planes.plane_b(), b / 5.0f);
      });
    }
    if (detailScale <= 0) return;
    if (!sharpen_type_known(p.sharpening.sharpenType)) {
      fail(processor_error_message("Sharpening failed", kSharpenTypeInvalid), kSharpenTypeInvalid);
      return;
    }
    // Only a window posts a backing scale, so above 1 it is a high-density display's.
    const SharpeningStage sharpening =
        preview_sharpening(p.sharpening, detailScale, imageView_.backingScale > 1);
    const auto previewScale = static_cast<float>(detailScale);
    const SharpenView view{previewScale,
                           interactive_ && services_->settingsController() &&
                               services_->settingsController()->sharpeningMonoPreviewEnabled()};
    if (sharpening_runs(sharpening))
      inPlace("Sharpening failed", [sharpening, view](const ImageBuffer& image) {
        return sharpen_lightness(image, sharpening, view);
      });
    else if (p.sharpening.clarityAmount != 0)
      inPlace("Clarity failed", [&clarity = p.sharpening, previewScale](const ImageBuffer& image) {
        return apply_clarity_stage(image, clarity.clarityType, clarity.clarityAmount, previewScale);
      });
    if (const LightnessNoiseReduction nr =
            lightness_noise_reduction(p, info, detailScale, viewFactor, bwType);
        nr.any()) {
      status("Noise reduction...", 68);
      noise([nr](const ImageBuffer& image, const NoisePlanes& planes) {
        tv_denoise_luma_rgb16(image, TV_NOISE_L2, nr.level, planes.a, planes.b, nr.strength,
                              nr.guide_strength);
      });
    }
  };
  auto output = [&](double progress) {
    status("Color matching...", progress);
    transform(outColorTransform_, "Output color matching failed");
  };

  switch (plan.kind) {
    case PipelineKind::WholeChain:
      status("Color matching...", 50);
      transform(outColorTransform_, "Color matching failed");
      break;
    case PipelineKind::InternalRGB:
      transform(inColorTransform_, "Input color matching failed", true);
      blackAndWhite("Converting to B&W...", 56);
      developStages();
      output(80);
      break;
    case PipelineKind::Lab:
      transform(inColorTransform_, "Input color matching failed");
      labStages();
      output(80);
      break;
    case PipelineKind::InternalRGBLab:
      transform(inColorTransform_, "Input color matching failed", true);
      if (bwType != kBwColour) {
        blackAndWhite("Converting to monochrome...", 42);
        transform(interColorTransform_, "Color matching failed");
      }
      labStages();
      if (interColorTransform2_) {
        status("Color matching...", 82);
        transform(interColorTransform2_, "Color matching failed");
        developStages();
      }
      output(86);
      break;
    case PipelineKind::None:
      break;
  }
  return steps;
}

int32_t QVImageProcessor::processImage(const QVBitmap& source, const QVBitmap& destination,
                                       bool applySharpNR, bool doStatus) {
  // The exposure of this render; the next preparation reads it.
  params_.useLuminanceForExposure = false;
  params_.exposure = exposure_factor(params_);
  if (source.data == nullptr || destination.data == nullptr) return kProcessingOK;
  auto finish = [&](int32_t status) {
    return processingCancelled() ? kProcessingCancelled : status;
  };
  if (source.width != destination.width || source.height != destination.height ||
      source.rowBytes != source.width * 6 || destination.rowBytes != destination.width * 6)
    return finish(kProcessingFailed);
  if (processingCancelled()) return kProcessingCancelled;
  if (!renderPlan_) buildRenderPlan();
  const std::shared_ptr<const RenderPlan> plan = renderPlan_;

  std::vector<BandStage> pass;
  const QVBitmap* passInput = &source;
  auto runPass = [&] {
    run_band_pass(source.width, source.height, static_cast<const uint16_t*>(passInput->data),
                  static_cast<uint16_t*>(destination.data), pass,
                  [this] { return !processingCancelled(); });
    pass.clear();
    passInput = &destination;
  };
  for (const RenderStep& step : renderSteps(*plan, source, destination, applySharpNR)) {
    if (doStatus && !step.status.empty()) updateStatus(step.status, step.progress);
    if (step.failureCode != kProcessingOK) {
      if (!step.failure.empty()) handleError(kImageProcessorErrorTitle, step.failure);
      return finish(step.failureCode);
    }
    if (step.wholeImage) {
      // The pixel stages before a whole-image stage run first.
      if (!pass.empty()) {
        runPass();
        if (processingCancelled()) return kProcessingCancelled;
      }
      if (const int32_t status = step.wholeImage(); status != kProcessingOK) return finish(status);
      if (processingCancelled()) return kProcessingCancelled;
      passInput = &destination;
    }
    if (step.pixels) pass.push_back(step.pixels);
  }
  runPass();
  return finish(kProcessingOK);
}
