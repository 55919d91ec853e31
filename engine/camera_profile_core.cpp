// Core processing through a DNG camera profile: the source levels are spread over 0..65535,
// the core kernel applies white balance and tone without a matrix and leaves camera RGB
// unbalanced, and the profile renders that into linear ProPhoto RGB in the destination.

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/color_strips.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/tiff_rational.h"
#include "settings/settings_services.h"

namespace {

constexpr float kMaxShadowScale = 4.0f;
// The profile render's black setting at shadow fine tune 0, and its change per step.
constexpr double kProfileShadows = 5.0;
constexpr double kShadowFineTuneStep = 20.0;

}  // namespace

// Three passes share two buffers: the spread levels go into the destination, the kernel reads them
// there and writes `work`, and the profile renders `work` back over the destination. A run that
// stops midway can therefore leave intermediate data in the destination. Samples are indexed
// without row padding, so rows must be packed.
int32_t QVImageProcessor::cameraProfileCore(const QVBitmap& source, const QVBitmap& destination,
                                            const ProcessingParameters& p, core_strip_job job,
                                            float white, float black) {
  const uint64_t width = source.width;
  const uint64_t height = source.height;
  auto failed = [&] {
    handleError(kImageProcessorErrorTitle,
                processorErrorMessage("DNG Camera Profile processing failed", -1));
    return -1;
  };
  // Reads the flag without changing it: the exchange succeeds only when the flag is 1, and then
  // stores 1 again.
  auto cancelled = [&] {
    int32_t expected = 1;
    return cancelProcessing_.compare_exchange_strong(expected, 1);
  };

  std::vector<uint16_t> work;
  try {
    work.resize(width * height * 3);
  } catch (const std::bad_alloc&) {
    return failed();
  }

  const float r = p.redMultiplier, g = p.greenMultiplier, b = p.blueMultiplier;
  DngProfileRenderInputs inputs;
  // The camera's neutral is the inverse of the multipliers, which must not be 0: 2, 1 and 1.6 give
  // 0.5, 1 and 0.625.
  inputs.whiteRGB = {1.0f / r, 1.0f / g, 1.0f / b};
  if (const _DNG_ImageData* dng = imageDocumentInfo_.dng.dng_img_data) {
    if (dng->analog_balance) {
      for (size_t c = 0; c < 3; ++c)
        if (rational_is_set(dng->analog_balance[c]))
          inputs.analogBalance[c] = rational_quotient(dng->analog_balance[c]);
    }
    const WhiteBalanceStage& wb = p.whiteBalance;
    if (wb.whiteBalanceType == kWhiteBalanceTemperatureTint && wb.dngTemp != 0) {
      // whiteRGB is cleared wherever whiteXY is filled, here and for the as-shot white, so the
      // inputs never carry two competing whites.
      inputs.whiteRGB = {0.0f, 0.0f, 0.0f};
      const std::array<double, 2> xy =
          colors_.dngCameraProfile->getXYforTemperature(wb.dngTemp, wb.dngTint);
      inputs.whiteXY = {static_cast<float>(xy[0]), static_cast<float>(xy[1])};
    } else if (wb.whiteBalanceType == kWhiteBalanceAsShot &&
               rational_is_set(dng->as_shot_white_x) && rational_is_set(dng->as_shot_white_y)) {
      inputs.whiteRGB = {0.0f, 0.0f, 0.0f};
      inputs.whiteXY = {rational_quotient(dng->as_shot_white_x),
                        rational_quotient(dng->as_shot_white_y)};
    }
    if (rational_is_set(dng->shadow_scale)) {
      const float scale = rational_quotient(dng->shadow_scale);
      // A scale above the limit is dropped, not clamped: 5 becomes 1, while 3 stays 3.
      inputs.shadowScale = scale > kMaxShadowScale ? 1.0 : scale;
    }
    inputs.colorimetricReference = dng->colorimetric_reference;
  }

  // Spread black..white over the full 16-bit range, row by row into the destination.
  const float range = white - black;
  const auto* in = static_cast<const uint16_t*>(source.data);
  auto* out = static_cast<uint16_t*>(destination.data);
  for (uint64_t i = 0; i < width * height * 3; ++i) {
    const float v = (static_cast<float>(in[i]) - black) / range;
    out[i] = static_cast<uint16_t>(std::lround(std::clamp(v * 65535.0f, 0.0f, 65535.0f)));
  }
  if (cancelled()) return status_code(kProcessingCancelled);

  // A look table or gain table map also selects the full profile transform, even when the embedded
  // curve is not asked for.
  const bool profileTone = p.toneCurves.useDNGCameraProfileToneCurve() ||
                           colors_.dngCameraProfile->hasLookTable() ||
                           colors_.dngCameraProfile->hasGainTableMap();
  // Both values are saved before the job changes. When the profile does the tone, the kernel gets
  // 0 for them and the profile receives them instead, so neither is applied twice.
  const float cameraCompensation = job.cameraCompensation;
  const int32_t shadowFineTune = job.shadowFineTune;
  job.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  job.black = 0.0f;
  // The sign carries the inversion: the kernel treats a negative white level as a request to
  // invert, and uses its magnitude as the level.
  job.signedWhite = p.exposureControls.invertNegative ? -65535.0f : 65535.0f;
  // The kernel still works on balanced values, then divides each channel by its multiplier on
  // output; the profile gets the white separately through `inputs`.
  job.unbalancedOutput = true;
  if (profileTone) {
    job.cameraCompensation = 0.0f;
    job.shadowFineTune = 0;
  }
  const int64_t core = core_processing_strips(width, height, out, work.data(), job);
  if (core != 0) return static_cast<int32_t>(core);
  if (cancelled()) return status_code(kProcessingCancelled);

  if (profileTone) {
    // Negative fine tune counts double: 50 gives 5 - 50 / 20 = 2.5, while -50 gives 5 + 100 / 20 =
    // 10.
    const double s = shadowFineTune < 0 ? 2.0 * shadowFineTune : shadowFineTune;
    inputs.shadows = kProfileShadows - s / kShadowFineTuneStep;
    inputs.baselineExposure = cameraCompensation;
    colors_.dngCameraProfile->colorTransformImageBuffer(work.data(), out, width, height, inputs,
                                                        p.toneCurves.useDNGCameraProfileToneCurve(),
                                                        &cancelProcessing_);
  } else {
    colors_.dngCameraProfile->colorTransformPreExposureImageBuffer(work.data(), out, width, height,
                                                                   inputs, &cancelProcessing_);
  }
  // The profile render is handed the flag too, so it is read once more before the result counts as
  // complete.
  return cancelled() ? status_code(kProcessingCancelled) : status_code(kProcessingOK);
}
