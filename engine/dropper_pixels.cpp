/*
 * Runs one source pixel through the core kernel with curves and tone left out, giving its colour
 * before those steps. The bitmap and position are checked first, then a job is built from the
 * processor's current parameters, and a step that fails yields no value.
 */
#include "engine/dropper_pixels.h"

#include "color/dng_camera_color_model.h"
#include "engine/processor.h"
#include "engine/render_plan.h"

namespace {

constexpr uint64_t kChannels = 3;
constexpr uint32_t kSixteenBits = 16;

}  // namespace

bool apply_color_spec_matrix(core_strip_job& job, const DngColorSpecModel& spec,
                             const ProcessingParameters& p) {
  double m[3][3];
  if (!spec.getCameraToRIMM(m, 1.0 / p.redMultiplier, 1.0 / p.greenMultiplier,
                            1.0 / p.blueMultiplier)) {
    return false;
  }
  // Row and column swap here: m[j][k] goes to index k * 3 + j, divided by camera channel k's
  // multiplier.
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      job.matrix[static_cast<size_t>(k * 3 + j)] = static_cast<float>(m[j][k] / job.multipliers[k]);
  return true;
}

std::optional<std::array<uint16_t, 3>> source_pixel_tone_curve_values(
    const QVImageProcessor& processor, int64_t x, int64_t y) {
  const QVBitmap& source = processor.sourceBitmap();
  if (source.data == nullptr || source.componentsPerPixel != kChannels ||
      source.bitsPerComponent != kSixteenBits || source.isFloat) {
    return std::nullopt;
  }
  // Negative positions are refused before the unsigned casts could wrap them. A 100-pixel row
  // needs at least 600 rowBytes.
  if (x < 0 || y < 0 || static_cast<uint64_t>(x) >= source.width ||
      static_cast<uint64_t>(y) >= source.height ||
      source.rowBytes / (kChannels * sizeof(uint16_t)) < source.width) {
    return std::nullopt;
  }
  const ProcessingParameters& p = processor.parameters();
  const bool colorSpec = processor.dngColorSpec() && !p.processingDisabled;
  // A camera profile without a colour spec gives no value, unless processing is disabled.
  if (!colorSpec && processor.dngCameraProfile() && !p.processingDisabled) return std::nullopt;

  // The core without its curves and the tone it does itself.
  const ToneCurveTables noCurves;
  core_strip_job job = core_settings_from_parameters(p, noCurves);
  job.brightnessShadows = job.brightnessMidtones = job.brightnessHighlights = 0.0f;
  job.contrast = 0.0f;
  job.fillLight = 0.0f;
  // Needs the job's multipliers already filled in, and must come before the plan is made from the
  // job.
  if (colorSpec && !apply_color_spec_matrix(job, *processor.dngColorSpec(), p)) return std::nullopt;
  const CoreKernelPlan plan(job);
  if (!plan.ready()) return std::nullopt;
  const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(source.data) +
                                                      static_cast<uint64_t>(y) * source.rowBytes);
  std::array<uint16_t, 3> pixel{};
  plan.run(row + static_cast<uint64_t>(x) * kChannels, pixel.data(), 1);
  return pixel;
}
