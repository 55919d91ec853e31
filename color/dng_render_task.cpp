/*
 * Turns three-plane camera RGB floats into linear ProPhoto rows, tile by tile. The constructor
 * settles what depends on the profile and the white: the tone function, the shadows value and the
 * camera matrix. Start builds the lookup tables from those values and sizes one work row per
 * thread, so it has to run before ProcessArea. RenderToExposure carries a row through the stages
 * that both render classes share; the full render goes on through ramp, look table and tone curve,
 * while the pre-exposure render ends at the ramp.
 */
#include "color/dng_render_task.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dng/dng_color_conversion.h"
#include "platform/dng/dng_color_space.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_gain_table_map.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_reference.h"

namespace {

constexpr uint32_t kMaxThreads = 128;
constexpr int32_t kMaxTile = 256;
// Black levels at most this fraction of the white, so the ramp keeps a slope.
constexpr double kMaxBlackOfWhite = 0.99;
constexpr double kShadowsToBlack = 0.001;

}  // namespace

qv_dng_render_task::qv_dng_render_task(const dng_image& srcImage, dng_image& dstImage,
                                       const dng_camera_profile& profile,
                                       const dng_vector_3& analogBalance,
                                       const dng_xy_coord& whiteXY, double exposure,
                                       double shadows, double baselineExposure, double stage3Gain,
                                       double shadowScale, const dng_vector_3& whiteRGB,
                                       uint32_t colorimetricReference, bool applyToneCurve,
                                       const dng_gain_table_map* gainTableMap)
    : dng_filter_task("qv_dng_render_task", srcImage, dstImage),
      fShadowScale(shadowScale),
      fBaselineExposure(baselineExposure),
      fStage3Gain(stage3Gain),
      fProfile(profile),
      fApplyToneCurve(applyToneCurve),
      fExposure(exposure),
      fShadows(shadows),
      fToneFunction(&dng_default_tone_curve::Get()),
      fGainTableMap(gainTableMap) {
  fMaxThreads = kMaxThreads;
  fUnitCell = dng_point{1, 1};
  fMaxTileSize = dng_point{kMaxTile, kMaxTile};
  if (!profile.IsValid(3)) ThrowBadFormat("Camera profile is not valid for three channels");
  if (srcImage.Planes() != 3 || dstImage.Planes() != 3)
    ThrowProgramError("Camera profile render needs RGB images");
  // The validity check above comes first because the specification is built from the profile's
  // matrices.
  dng_color_spec spec(3, analogBalance, profile);
  // A non-zero reference drops the default look: no shadows and an identity tone function. A tone
  // curve in the profile still replaces the identity below.
  if (colorimetricReference != 0) {
    fShadows = 0.0;
    fToneFunction = &dng_1d_identity::Get();
  }
  if (profile.HasValidToneCurve()) {
    fProfileToneSpline = std::make_unique<dng_spline_solver>();
    const std::vector<float>& curve = profile.ToneCurve();
    // The curve is a flat list of input and output pairs: {0, 0, 0.5, 0.6, 1, 1} adds three
    // points. The `i + 1` bound leaves out an unpaired last value.
    for (size_t i = 0; i + 1 < curve.size(); i += 2) fProfileToneSpline->Add(curve[i], curve[i + 1]);
    fProfileToneSpline->Solve();
    // Borrowed from the member that owns the spline, because Start still evaluates it after the
    // constructor has returned.
    fToneFunction = fProfileToneSpline.get();
  }
  if (profile.DefaultBlackRender() == defaultBlackRender_None) fShadows = 0.0;
  // Both coordinates must be positive for the given white to count; (0, 0) makes the specification
  // solve the white from the camera neutral instead. Either way the white has to be set before the
  // three reads below, which depend on it.
  if (whiteXY.x > 0 && whiteXY.y > 0) {
    spec.SetWhiteXY(whiteXY);
  } else {
    spec.SetWhiteXY(spec.NeutralToXY(whiteRGB));
  }
  fCameraWhite = spec.CameraWhite();
  fWhiteXY = spec.WhiteXY();
  // The right-hand matrix applies first: camera to XYZ D50, then D50 to ProPhoto.
  fCameraToProPhoto = dng_space_ProPhoto::Get().MatrixFromPCS() * spec.CameraToPCS();
}

void qv_dng_render_task::Start(uint32_t threadCount, const dng_rect& dstArea,
                               const dng_point& tileSize, dng_memory_allocator* allocator,
                               dng_abort_sniffer* sniffer) {
  dng_filter_task::Start(threadCount, dstArea, tileSize, allocator, sniffer);
  // The map belongs to the white found in the constructor. A null pointer marks a profile without
  // one, and RenderToExposure then skips the stage.
  dng_hue_sat_map map = fProfile.HueSatMapForWhite(fWhiteXY);
  fHueSatMap = map.IsValid() ? std::make_unique<dng_hue_sat_map>(std::move(map)) : nullptr;
  fLookTable = fProfile.LookTable().IsValid()
                   ? std::make_unique<dng_hue_sat_map>(fProfile.LookTable())
                   : nullptr;
  BuildHueSatMapEncodingTable(fProfile.HueSatMapEncoding(), fHueSatMapEncode, fHueSatMapDecode);
  BuildHueSatMapEncodingTable(fProfile.LookTableEncoding(), fLookTableEncode, fLookTableDecode);

  // Dividing by minus ln 2 gives minus log2 of the gain, so a stage 3 gain of 2 contributes -1
  // stop. The gain must be positive to have a finite logarithm.
  fExposureAdjustment = fProfile.BaselineExposureOffset() + fBaselineExposure +
                        std::log(fStage3Gain) / -0.6931471805599453;
  const double totalExposure = fExposureAdjustment + fExposure;
  if (totalExposure == 0.0 && fShadows == 0.0) {
    // The ramp table is not filled on this path, so users of it have to test fExposureRampOn
    // first.
    fExposureRampOn = false;
    fToneTable.Initialize(*fToneFunction);
  } else {
    fExposureRampOn = true;
    // A total of +1 stop gives a white of 0.5, so inputs from 0.5 up reach full output. A negative
    // total leaves the white at 1, and the darkening sits in exposureTone, inside the tone table.
    const double white = 1.0 / std::pow(2.0, std::max(0.0, totalExposure));
    // Shadows of 5 with scale and gain 1 give a black of 0.005. At +1 stop the limit is 0.495,
    // just under the white.
    const double black =
        std::min(fShadows * fShadowScale * fStage3Gain * kShadowsToBlack, kMaxBlackOfWhite * white);
    fExposureRampTable.Initialize(dng_function_exposure_ramp(white, black));
    const dng_function_exposure_tone exposureTone(totalExposure);
    // The exposure tone runs first and feeds its result to the tone function.
    fToneTable.Initialize(dng_1d_concatenate(exposureTone, *fToneFunction));
  }
  fWorkRows.assign(threadCount, std::vector<float>(size_t(tileSize.h) * 3));
}

float* qv_dng_render_task::RenderToExposure(uint32_t threadIndex,
                                            const dng_pixel_buffer& srcBuffer, int32_t row,
                                            int32_t col, uint32_t count) {
  // Catches a call before Start, and also a thread index or row width beyond what Start allocated.
  if (threadIndex >= fWorkRows.size() || fWorkRows[threadIndex].size() < size_t{count} * 3)
    ThrowProgramError("Render task not started");
  float* r = fWorkRows[threadIndex].data();
  // The runs are packed by `count`, not by tile width: for 200 pixels green starts at 200 and blue
  // at 400. Callers work out the same offsets.
  float* g = r + count;
  float* b = g + count;
  RefBaselineABCtoRGB(srcBuffer.ConstPixel_T<float>(row, col, 0),
                      srcBuffer.ConstPixel_T<float>(row, col, 1),
                      srcBuffer.ConstPixel_T<float>(row, col, 2), r, g, b, count, fCameraWhite,
                      fCameraToProPhoto);
  if (fHueSatMap)
    RefBaselineHueSatMap(r, g, b, r, g, b, count, *fHueSatMap, fHueSatMapEncode.get(),
                         fHueSatMapDecode.get());
  if (fGainTableMap) {
    // With the ramp off the total exposure is 0, so the weight is 1 either way.
    const auto exponent = static_cast<float>(fExposure + fExposureAdjustment);
    // Stops become a linear factor: -1 gives 0.5 and +2 gives 4.
    const auto weight = static_cast<float>(std::pow(2.0, static_cast<double>(exponent)));
    fGainTableMap->Apply(r, g, b, count, row, col, fSrcImage.Bounds(), weight);
  }
  return r;
}

void qv_dng_render_task::ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                                     dng_pixel_buffer& dstBuffer) {
  const dng_rect& area = dstBuffer.fArea;
  const uint32_t count = area.W();
  for (int32_t row = area.t; row < area.b; ++row) {
    float* r = RenderToExposure(threadIndex, srcBuffer, row, area.l, count);
    float* g = r + count;
    float* b = g + count;
    if (fExposureRampOn) {
      fExposureRampTable.Process(r, count);
      fExposureRampTable.Process(g, count);
      fExposureRampTable.Process(b, count);
    }
    float* dR = dstBuffer.DirtyPixel_T<float>(row, area.l, 0);
    float* dG = dstBuffer.DirtyPixel_T<float>(row, area.l, 1);
    float* dB = dstBuffer.DirtyPixel_T<float>(row, area.l, 2);
    if (fLookTable) {
      // When the tone stage follows, the look table works in place on the work row; otherwise it
      // is the last stage and writes to the destination itself.
      if (fApplyToneCurve) {
        RefBaselineHueSatMap(r, g, b, r, g, b, count, *fLookTable, fLookTableEncode.get(),
                             fLookTableDecode.get());
        RefBaselineRGBTone(r, g, b, dR, dG, dB, count, fToneTable);
      } else {
        RefBaselineHueSatMap(r, g, b, dR, dG, dB, count, *fLookTable, fLookTableEncode.get(),
                             fLookTableDecode.get());
      }
    } else if (fApplyToneCurve) {
      RefBaselineRGBTone(r, g, b, dR, dG, dB, count, fToneTable);
    } else {
      std::memcpy(dR, r, count * sizeof(float));
      std::memcpy(dG, g, count * sizeof(float));
      std::memcpy(dB, b, count * sizeof(float));
    }
  }
}

void qv_dng_render_task_pre_exp::ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                                             dng_pixel_buffer& dstBuffer) {
  const dng_rect& area = dstBuffer.fArea;
  const uint32_t count = area.W();
  for (int32_t row = area.t; row < area.b; ++row) {
    const float* r = RenderToExposure(threadIndex, srcBuffer, row, area.l, count);
    const float* runs[3] = {r, r + count, r + 2 * count};
    for (uint32_t plane = 0; plane < 3; ++plane) {
      float* d = dstBuffer.DirtyPixel_T<float>(row, area.l, plane);
      if (fExposureRampOn) {
        for (uint32_t i = 0; i < count; ++i) d[i] = fExposureRampTable.Interpolate(runs[plane][i]);
      } else {
        std::memcpy(d, runs[plane], count * sizeof(float));
      }
    }
  }
}
