// The processor's pixel probes: they gather the preview sources and levels the render uses
// and ask engine/pixel_probe.h. They read between passes, when no render writes the sources
// or the parameters.
#include "engine/dng_color_model_matrix.h"
#include "engine/pixel_probe.h"
#include "engine/processor.h"

namespace {

ProbeImage probeImage(const std::shared_ptr<PixelBlock>& block, const QVBitmap& bitmap) {
  if (!block || bitmap.data == nullptr) return {};
  // A descriptor that claims more than its block holds is not read.
  if (bitmap.rowBytes * bitmap.height > block->size()) return {};
  return {static_cast<const uint16_t*>(bitmap.data), static_cast<int64_t>(bitmap.width),
          static_cast<int64_t>(bitmap.height), static_cast<int64_t>(bitmap.rowBytes)};
}

}  // namespace

std::optional<ProbePoint> QVImageProcessor::probePoint(double x, double y, double backingScale,
                                                       ProbeRatioPrecision precision) const {
  ProbeSources sources;
  const PreviewBuffers& previews = previewBuffers_;
  sources.visible = probeImage(previews.visibleSourceBlock(), previews.visibleSource());
  sources.visible_origin_x = previews.visibleOriginX();
  sources.visible_origin_y = previews.visibleOriginY();
  sources.view_scale = imageView_.adopted().scale;
  sources.preview = probeImage(previews.wholeSourceBlock(), previews.wholeSource());
  sources.source_width = static_cast<int64_t>(srcQVBitmap_.width);
  sources.source_height = static_cast<int64_t>(srcQVBitmap_.height);
  return locateProbePoint(sources, x, y, backingScale, precision);
}

float QVImageProcessor::probeBlack() const {
  return params_.blackSubtractedForVignette ? 0.0f : params_.black;
}

std::optional<core_strip_job> QVImageProcessor::probeCoreSettings(
    const ToneCurveTables& curves) const {
  const ProcessingParameters& p = params_;
  core_strip_job job = coreSettingsFromParameters(p, curves);
  if (p.processingDisabled) return job;
  if (colors_.dngColorSpec) {
    if (!applyDngColorModelMatrix(job, *colors_.dngColorSpec, p)) return std::nullopt;
  } else if (colors_.dngCameraProfile) {
    return std::nullopt;
  }
  return job;
}

void QVImageProcessor::getSourcePixelWBValuesAtX(double x, double y, int32_t sampleSize, float* red,
                                                 float* green, float* blue,
                                                 double backingScaleFactor) const {
  WhiteBalanceAnswer answer;
  readBetweenPasses([&] {
    const std::optional<ProbePoint> point =
        probePoint(x, y, backingScaleFactor, ProbeRatioPrecision::Double);
    if (point) answer = sampledWhiteBalance(*point, sampleSize, probeBlack());
  });
  *red = answer.red;
  *green = answer.green;
  *blue = answer.blue;
}

void QVImageProcessor::getSourcePixelWBValuesAtX(double x, double y, float* red, float* green,
                                                 float* blue, double backingScaleFactor) const {
  WhiteBalanceAnswer answer;
  readBetweenPasses([&] {
    const std::optional<ProbePoint> point =
        probePoint(x, y, backingScaleFactor, ProbeRatioPrecision::Single);
    if (point) answer = pixelWhiteBalance(*point, probeBlack());
  });
  *red = answer.red;
  *green = answer.green;
  *blue = answer.blue;
}

int32_t QVImageProcessor::getSourcePixelToneCurveValuesAtX(double x, double y, uint16_t* red,
                                                           uint16_t* green, uint16_t* blue,
                                                           double backingScaleFactor) const {
  std::optional<std::array<uint16_t, 3>> values;
  readBetweenPasses([&] {
    const std::optional<ProbePoint> point =
        probePoint(x, y, backingScaleFactor, ProbeRatioPrecision::Single);
    const ToneCurveTables noCurves;
    const std::optional<core_strip_job> core = probeCoreSettings(noCurves);
    if (!point || !core) return;
    const ToneProbeLevels levels{exposureFactor(params_),
                                 params_.src_max,
                                 probeBlack(),
                                 {core->multipliers[0], core->multipliers[1], core->multipliers[2]},
                                 core->matrix};
    values = toneCurveValues(*point, levels);
  });
  if (!values) return status_code(kProcessingFailed);
  *red = (*values)[0];
  *green = (*values)[1];
  *blue = (*values)[2];
  return status_code(kProcessingOK);
}
