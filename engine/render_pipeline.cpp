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
#include "develop/noise/noise_reduction_calls.h"
#include "develop/render_stages.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "engine/render_bands.h"
#include "settings/black_and_white_types.h"

namespace {

// The progress (per cent) the render's own status lines show; the stages name theirs.
constexpr double kCoreProgress = 12;
constexpr double kColorMatchingProgress = 36;
constexpr double kWholeChainProgress = 50;
constexpr double kBackToRGBProgress = 82;  // after the Lab stages, before the finishing ones
constexpr double kOutputProgress = 80;
constexpr double kOutputAfterLabProgress = 86;

// The detail scale of a render at full size, and of one without detail stages.
constexpr double kFullDetailScale = 1.0;
constexpr double kNoDetailScale = 0.0;

// The scale that gates and scales the detail stages: none without them, the view's scale for
// an interactive render of a reduced view, else full.
double renderDetailScale(bool applySharpNR, bool interactive, float viewScale) {
  if (!applySharpNR) return kNoDetailScale;
  return interactive && viewScale > 0 && viewScale < kFullDetailScale ? viewScale
                                                                      : kFullDetailScale;
}

ImageBuffer toImageBuffer(const QVBitmap& image) {
  return ImageBuffer{image.data, static_cast<int64_t>(image.height),
                     static_cast<int64_t>(image.width), static_cast<int64_t>(image.rowBytes)};
}

// The noise stages' scratch: the float planes of sets A and B, three each, and a restoration's.
constexpr uint64_t kNoiseSetPlanes = 3;
uint64_t noiseScratchBytes(uint64_t planePixels, int64_t bregmanPlanes) {
  return (2 * kNoiseSetPlanes + static_cast<uint64_t>(bregmanPlanes)) * planePixels * sizeof(float);
}

// The noise stages' planes in the processor's scratch block, which grows when an image needs
// more and is kept between renders; descriptors without data when memory runs out.
NoisePlanes noisePlanes(ProcessingScratch& scratch, const QVBitmap& image,
                         int64_t bregman_planes) {
  const uint64_t plane_floats = image.width * image.height;
  const uint64_t set_floats = kNoiseSetPlanes * plane_floats;
  const uint64_t bytes = noiseScratchBytes(plane_floats, bregman_planes);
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

BandStage transformStage(const ColorTransform* transform) {
  return [transform](const uint16_t* in, uint16_t* out, uint64_t pixels) {
    const uint64_t bytes = pixels * 6;
    transform->convert(in, bytes, out, bytes, static_cast<uint32_t>(pixels), 1);
  };
}

// What the stages of a render ask of the processor's scratch, without running anything.
class ScratchCount final : public RenderSteps {
 public:
  void status(std::string_view, double) override {}
  void fail(std::string_view, int32_t) override {}
  void pixels(PixelPass) override {}
  void inPlace(std::string_view, std::function<int64_t(const ImageBuffer&)>) override {}
  void noise(std::function<void(const ImageBuffer&, const NoisePlanes&)>,
             int64_t bregman_planes) override {
    bytesPerPixel_ = std::max(bytesPerPixel_, noiseScratchBytes(1, bregman_planes));
  }
  uint64_t bytesPerPixel() const { return bytesPerPixel_; }

 private:
  uint64_t bytesPerPixel_ = 0;
};

}  // namespace

// One step of a render, in order: a status to show, a failure that ends the render (reported
// when it has a message), a whole-image stage to run at once, or a pixel stage for the fused
// pass.
struct QVImageProcessor::RenderStep {
  std::string_view status;
  double progress = 0;
  std::string failure;
  int32_t failureCode = status_code(kProcessingOK);
  std::function<int32_t()> wholeImage;
  BandStage pixels;
};

// The steps of one render over `destination`, as the stages and the colour chain add them.
class QVImageProcessor::RenderStepList final : public RenderSteps {
 public:
  RenderStepList(QVImageProcessor& processor, const QVBitmap& destination)
      : processor_(processor), destination_(destination) {}

  void status(std::string_view text, double progress) override {
    RenderStep& step = steps_.emplace_back();
    step.status = text;
    step.progress = progress;
  }
  void fail(std::string_view failure, int32_t code) override {
    failWith(processorErrorMessage(failure, code), code);
  }
  // A failure whose message is made already (or none).
  void failWith(std::string failure, int32_t code) {
    RenderStep& step = steps_.emplace_back();
    step.failure = std::move(failure);
    step.failureCode = code;
  }
  void pixels(PixelPass pass) override { steps_.emplace_back().pixels = std::move(pass); }
  void inPlace(std::string_view failure,
               std::function<int64_t(const ImageBuffer&)> stage) override {
    steps_.emplace_back().wholeImage = [&processor = processor_, &destination = destination_,
                                        failure, stage = std::move(stage)] {
      const auto result = static_cast<int32_t>(stage(toImageBuffer(destination)));
      if (result != kProcessingOK)
        processor.handleError(kImageProcessorErrorTitle,
                              processorErrorMessage(failure, result));
      return result;
    };
  }
  void noise(std::function<void(const ImageBuffer&, const NoisePlanes&)> stage,
             int64_t bregman_planes) override {
    steps_.emplace_back().wholeImage = [&processor = processor_, &destination = destination_,
                                        stage = std::move(stage), bregman_planes] {
      stage(toImageBuffer(destination),
            noisePlanes(processor.processingScratch_, destination, bregman_planes));
      return status_code(kProcessingOK);
    };
  }
  void wholeImage(std::function<int32_t()> stage) {
    steps_.emplace_back().wholeImage = std::move(stage);
  }
  // A colour transform as a pixel stage; a missing one is passed over unless `required`.
  void transform(const ColorTransformHandle& handle, std::string_view failure,
                 bool required = false) {
    if (handle)
      pixels(transformStage(handle.get()));
    else if (required)
      fail(failure, status_code(kProcessingFailed));
  }
  std::vector<RenderStep> take() { return std::move(steps_); }

 private:
  QVImageProcessor& processor_;
  const QVBitmap& destination_;
  std::vector<RenderStep> steps_;
};

uint64_t QVImageProcessor::renderScratchPerPixel() const {
  std::lock_guard lock(colorWorldMutex_);
  // A full-size render with its detail stages, as an export makes it.
  RenderFacts facts;
  facts.info = &imageDocumentInfo_;
  facts.detailScale = kFullDetailScale;
  facts.bwType = colors_.world.bwType;
  facts.foveon = imageDocumentInfo_.sigma.is_foveon;
  ScratchCount count;
  for (const RenderPlace place :
       {RenderPlace::Scene, RenderPlace::Monochrome, RenderPlace::Lab, RenderPlace::Finishing})
    add_render_stages(place, params_, facts, count);
  return count.bytesPerPixel();
}

RenderFacts QVImageProcessor::renderFacts(const RenderPlan& plan, bool applySharpNR,
                                          int32_t bwType) const {
  RenderFacts facts;
  facts.info = &imageDocumentInfo_;
  const PostedViewState& view = imageView_.adopted();
  facts.detailScale = renderDetailScale(applySharpNR, interactive_, view.scale);
  bool window = false;
  {
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_ != nullptr;
  }
  facts.viewFactor = noise_view_factor(window, facts.detailScale, view.backingScale);
  facts.bwType = bwType;
  facts.foveon = imageDocument_ && imageDocumentInfo_.sigma.is_foveon;
  facts.monochromeOrder = plan.kind == PipelineKind::InternalRGBLab;
  // Only a window posts a backing scale, so above 1 it is a high-density display's.
  facts.highDensityDisplay = view.backingScale > 1;
  facts.monoSharpenPreview = interactive_ && services_->settingsController() &&
                             services_->settingsController()->sharpeningMonoPreviewEnabled();
  return facts;
}

void QVImageProcessor::addCoreSteps(RenderStepList& steps, const RenderPlan& plan,
                                    const ProcessingParameters& params, const QVBitmap& source,
                                    const QVBitmap& destination) {
  steps.status("Core processing...", kCoreProgress);
  if (plan.coreStatus != kProcessingOK) {
    steps.failWith(plan.coreFailure, plan.coreStatus);
  } else if (plan.core == CoreRoute::CameraProfile) {
    steps.wholeImage([this, &plan, &params, &source, &destination] {
      return cameraProfileCore(source, destination, params, plan.coreSettings, plan.white,
                               plan.black);
    });
  } else {
    steps.pixels([kernel = &*plan.kernel](const uint16_t* in, uint16_t* out, uint64_t count) {
      kernel->run(in, out, count);
    });
  }
}

void QVImageProcessor::addColorChainSteps(RenderStepList& steps, const RenderPlan& plan,
                                          const RenderFacts& facts,
                                          const ProcessingParameters& params) {
  const auto stages = [&](RenderPlace place) { add_render_stages(place, params, facts, steps); };
  const auto output = [&](double progress) {
    steps.status("Color matching...", progress);
    steps.transform(colors_.outColorTransform, "Output color matching failed");
  };
  switch (plan.kind) {
    case PipelineKind::WholeChain:
      steps.status("Color matching...", kWholeChainProgress);
      steps.transform(colors_.outColorTransform, "Color matching failed");
      break;
    case PipelineKind::InternalRGB:
      steps.transform(colors_.inColorTransform, "Input color matching failed", true);
      stages(RenderPlace::Monochrome);
      stages(RenderPlace::Finishing);
      output(kOutputProgress);
      break;
    case PipelineKind::Lab:
      steps.transform(colors_.inColorTransform, "Input color matching failed");
      stages(RenderPlace::Lab);
      output(kOutputProgress);
      break;
    case PipelineKind::InternalRGBLab:
      steps.transform(colors_.inColorTransform, "Input color matching failed", true);
      if (facts.bwType != kBwColour) {
        stages(RenderPlace::Monochrome);
        steps.transform(colors_.interColorTransform, "Color matching failed");
      }
      stages(RenderPlace::Lab);
      if (colors_.interColorTransform2) {
        steps.status("Color matching...", kBackToRGBProgress);
        steps.transform(colors_.interColorTransform2, "Color matching failed");
        stages(RenderPlace::Finishing);
      }
      output(kOutputAfterLabProgress);
      break;
    case PipelineKind::None:
      break;
  }
}

std::vector<QVImageProcessor::RenderStep> QVImageProcessor::renderSteps(
    const RenderPlan& plan, const RenderSettings& settings, const QVBitmap& source,
    const QVBitmap& destination, bool applySharpNR) {
  RenderStepList steps(*this, destination);
  const RenderFacts facts = renderFacts(plan, applySharpNR, settings.bwType);
  addCoreSteps(steps, plan, settings.params, source, destination);
  add_render_stages(RenderPlace::Scene, settings.params, facts, steps);
  steps.status("Color matching...", kColorMatchingProgress);
  addColorChainSteps(steps, plan, facts, settings.params);
  return steps.take();
}

int32_t QVImageProcessor::processImage(const QVBitmap& source, const QVBitmap& destination,
                                       bool applySharpNR, bool doStatus) {
  // The settings' thread may change the parameters meanwhile: the render reads one copy of
  // them, taken with its exposure, which the next preparation reads.
  RenderSettings settings;
  {
    std::lock_guard lock(colorWorldMutex_);
    params_.useLuminanceForExposure = false;
    params_.exposure = exposureFactor(params_);
    settings.params = params_;
    settings.bwType = colors_.world.bwType;
  }
  if (source.data == nullptr || destination.data == nullptr) return status_code(kProcessingOK);
  auto finish = [&](int32_t status) {
    return processingCancelled() ? status_code(kProcessingCancelled) : status;
  };
  if (source.width != destination.width || source.height != destination.height ||
      source.rowBytes != source.width * 6 || destination.rowBytes != destination.width * 6)
    return finish(status_code(kProcessingFailed));
  if (processingCancelled()) return status_code(kProcessingCancelled);
  if (!renderPlan_) {
    std::lock_guard lock(colorWorldMutex_);
    buildRenderPlan();
  }
  const std::shared_ptr<const RenderPlan> plan = renderPlan_;

  std::vector<BandStage> pass;
  const QVBitmap* passInput = &source;
  auto runPass = [&] {
    runBandPass(source.width, source.height, static_cast<const uint16_t*>(passInput->data),
                  static_cast<uint16_t*>(destination.data), pass,
                  [this] { return !processingCancelled(); });
    pass.clear();
    passInput = &destination;
  };
  for (const RenderStep& step : renderSteps(*plan, settings, source, destination, applySharpNR)) {
    if (doStatus && !step.status.empty()) updateStatus(step.status, step.progress);
    if (step.failureCode != kProcessingOK) {
      if (!step.failure.empty()) handleError(kImageProcessorErrorTitle, step.failure);
      return finish(step.failureCode);
    }
    if (step.wholeImage) {
      // The pixel stages before a whole-image stage run first.
      if (!pass.empty()) {
        runPass();
        if (processingCancelled()) return status_code(kProcessingCancelled);
      }
      if (const int32_t status = step.wholeImage(); status != kProcessingOK) return finish(status);
      if (processingCancelled()) return status_code(kProcessingCancelled);
      passInput = &destination;
    }
    if (step.pixels) pass.push_back(step.pixels);
  }
  runPass();
  return finish(status_code(kProcessingOK));
}
