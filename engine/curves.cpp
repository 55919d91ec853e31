// Curves, tone curves and adjustments: the settings' curves become curve records, stage
// profiles and the core kernel's tone tables.

#include <array>
#include <cmath>

#include "color/stage_profiles.h"
#include "engine/curve_records.h"
#include "engine/develop_stages.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "settings/qv_settings.h"

namespace {

std::optional<CurveRecord> recordOf(const SettingsCurve& knots, float gamma, bool smooth) {
  return gamma != 1.0f ? createTRCFromKnots(knots, smooth, gamma)
                       : createTRCFromKnots(knots, smooth);
}

// The curve stages' curves are not smoothed.
std::optional<CurveRecord> recordOf(const StageCurve& curve) {
  return recordOf(curve.knots, curve.gamma, false);
}

bool isFlatCurve(const SettingsCurve& knots) {
  return knots == SettingsCurve{0.0, 0.0, 255.0, 255.0};
}

// The hue angle in the Lab a*b* plane of the fully saturated, full-brightness colour of hue
// `degrees`.
float labHueAngle(int32_t degrees) {
  const double h = std::fmod(std::fmod(degrees / 360.0, 1.0) + 1.0, 1.0) * 6.0;
  const auto sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const std::array<std::array<double, 3>, 6> rgb = {
      {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}}};
  const LcmsProfileHandle srgb(cmsCreate_sRGBProfile());
  const LcmsProfileHandle lab(cmsCreateLab4Profile(nullptr));
  if (!srgb || !lab) return 0.0f;
  const LcmsTransformHandle toLab(cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(),
                                                     TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                                     cmsFLAGS_NOCACHE));
  if (!toLab) return 0.0f;
  cmsCIELab out{};
  cmsDoTransform(toLab.get(), rgb[static_cast<size_t>(sector)].data(), &out, 1);
  return static_cast<float>(std::atan2(out.b, out.a) * 57.2957763671875);
}

}  // namespace

template <typename Build>
void QVImageProcessor::rebuildStageProfile(IccProfileHandle& slot, bool wanted,
                                           std::string_view failure, Build&& build) {
  slot.reset();
  if (wanted) {
    IccProfileHandle profile;
    if (const int status = build(&profile); status != 0) {
      handleError(kImageProcessorErrorTitle, processorErrorMessage(failure, status));
      return;
    }
    slot = std::move(profile);
  }
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::setRGBCurves(const QVSettings& s) {
  const RGBCurvesStage row = RGBCurvesStage::from_settings(s);
  if (row == colors_.curveStages.rgb) return;
  colors_.curveStages.rgb = row;
  rebuildStageProfile(colors_.world.rgbCurvesProfile, row.applies, "RGB curves creation failed",
                      [&](IccProfileHandle* out) {
                        const auto master = recordOf(row.master);
                        const auto red = recordOf(row.red);
                        const auto green = recordOf(row.green);
                        const auto blue = recordOf(row.blue);
                        if (!master || !red || !green || !blue) return -1;
                        const CurveRecord r = composeCurveRecords(*red, *master);
                        const CurveRecord g = composeCurveRecords(*green, *master);
                        const CurveRecord b = composeCurveRecords(*blue, *master);
                        // Whatever the builder answers, this stage reports -1.
                        return create_devlink_curves_profile(out, &r, &g, &b) == 0 ? 0 : -1;
                      });
}

void QVImageProcessor::setLabCurves(const QVSettings& s) {
  const LabCurvesStage row = LabCurvesStage::from_settings(s);
  if (row == colors_.curveStages.lab) return;
  colors_.curveStages.lab = row;
  rebuildStageProfile(colors_.world.labCurvesProfile, row.applies, "Lab curves creation failed",
                      [&](IccProfileHandle* out) {
                        const auto lightness = recordOf(row.lightness);
                        const auto a = recordOf(row.a);
                        const auto b = recordOf(row.b);
                        if (!lightness || !a || !b) return -1;
                        return create_lab_curves_profile(out, &*lightness, &*a, &*b);
                      });
}

void QVImageProcessor::setChromaCurve(const QVSettings& s) {
  const ChromaCurveStage row = ChromaCurveStage::from_settings(s);
  if (row == colors_.curveStages.chroma) return;
  colors_.curveStages.chroma = row;
  rebuildStageProfile(colors_.world.chromaCurveProfile, row.applies,
                      "Chroma curves creation failed", [&](IccProfileHandle* out) {
                        const auto chroma = recordOf(row.chroma);
                        return chroma ? create_lab_chroma_curve_profile(out, &*chroma) : -1;
                      });
}

bool QVImageProcessor::buildCameraToneCurve() {
  const _QVImageInfo& info = imageDocumentInfo_;
  const auto knots =
      knotsFromCameraToneCurve(info.leaf.leaf_tone_curve_npts, info.leaf.leaf_tone_curve_in_pts,
                                   info.leaf.leaf_tone_curve_out_pts);
  if (!knots) return false;
  const auto record = createTRCFromKnots(*knots, true);
  if (!record) return false;
  colors_.toneTables.red = toneTableFromRecord(*record);
  return true;
}

void QVImageProcessor::buildSettingsToneCurves(const ToneCurvesStage& row) {
  if (!row.hasToneCurves) return;
  // The raw-channel mixers see linear channels; a gamma there would bend the mix.
  const auto record = [&](const StageCurve& curve) {
    return recordOf(curve.knots, row.linear ? 1.0f : curve.gamma, true);
  };
  const auto master = record(row.master);
  if (!master) return;
  bool rgbOnly = true;
  const auto channel = [&](const StageCurve& curve) {
    if ((!row.linear && curve.gamma != 1.0f) || !isFlatCurve(curve.knots)) rgbOnly = false;
    return record(curve);
  };
  const auto red = channel(row.red);
  const auto green = channel(row.green);
  const auto blue = channel(row.blue);
  if (!red || !green || !blue) return;
  params_.cameraCurveRGBOnly = rgbOnly;
  if (rgbOnly) {
    colors_.toneTables.red = toneTableFromRecord(*master);
    return;
  }
  colors_.toneTables.red = toneTableFromRecord(composeCurveRecords(*red, *master));
  colors_.toneTables.green = toneTableFromRecord(composeCurveRecords(*green, *master));
  colors_.toneTables.blue = toneTableFromRecord(composeCurveRecords(*blue, *master));
}

void QVImageProcessor::setToneCurves(const QVSettings& s) {
  ProcessingParameters& p = params_;
  const ToneCurvesStage row = ToneCurvesStage::from_settings(s);
  p.toneCurves = row;
  // The tables are made again on every call: the camera's curve comes with the image.
  colors_.toneTables = ToneCurveTables{};
  p.cameraCurveRGBOnly = true;
  if (row.fromCameraProfile) {
    if (!row.useEmbeddedToneCurve) buildSettingsToneCurves(row);
  } else if (row.useEmbeddedToneCurve && imageDocument_) {
    if (!buildCameraToneCurve()) buildSettingsToneCurves(row);
  } else {
    buildSettingsToneCurves(row);
  }
  p.toneCurvesChanged = true;
  p.colorMatchingChanged = true;
}

void QVImageProcessor::setAdjustments(const QVSettings& s) {
  ProcessingParameters& p = params_;
  setDevelopStages(p, s);
  const ToneStage tone = ToneStage::from_settings(s);
  const HueSaturationToningStage row = HueSaturationToningStage::from_settings(s);
  // Whether the develop stages run decides the colour chain, so the transforms are always
  // rebuilt; the adjustment profile only when its rows changed.
  if (tone == p.tone && row == p.hueSaturationToning) {
    p.colorMatchingChanged = true;
    return;
  }
  p.tone = tone;
  p.hueSaturationToning = row;

  LabClutParameters clut;
  clut.tintShadows = row.tintShadows;
  clut.tintMidtones = row.tintMidtones;
  clut.tintHighlights = row.tintHighlights;
  clut.toningType = row.toningType;
  if (row.toningType == kToningSplitTone || row.toningType == kToningMonotone) {
    clut.toningHue1 = labHueAngle(row.toningHue1);
    clut.toningSaturation1 = row.toningSaturation1;
  }
  if (row.toningType == kToningSplitTone) {
    clut.toningHue2 = labHueAngle(row.toningHue2);
    clut.toningSaturation2 = row.toningSaturation2;
    clut.splitBalance1 = row.splitBalance1;
    clut.splitBalance2 = row.splitBalance2;
    clut.splitBalanceFactor = row.splitBalanceFactor;
  }

  const bool brightness = toneByLabProfile(tone.brightnessType) &&
                          (tone.brightnessShadows != 0.0f || tone.brightnessMidtones != 0.0f ||
                           tone.brightnessHighlights != 0.0f);
  const bool contrast = toneByLabProfile(tone.contrastType) && tone.contrast != 0.0f;
  clut.contrastType = tone.contrastType;
  clut.saturationType = row.saturationType;
  clut.gridPoints =
      clut.toningType == kToningNone && tone.contrastType == 2 && row.saturationType == 2 ? 49 : 65;
  if (toneByLabProfile(tone.brightnessType)) {
    clut.brightnessShadows = tone.brightnessShadows;
    clut.brightnessMidtones = tone.brightnessMidtones;
    clut.brightnessHighlights = tone.brightnessHighlights;
  }
  clut.contrast = toneByLabProfile(tone.contrastType) ? tone.contrast : 0.0f;
  clut.hue = static_cast<float>(row.hue);
  clut.saturation = static_cast<float>(row.saturation);
  rebuildStageProfile(
      colors_.world.fxProfile,
      row.tones() || brightness || contrast || row.hue != 0 || row.saturation != 0 || row.tints(),
      "Abstract profile creation failed",
      [&](IccProfileHandle* out) { return create_lab_clut_abstract_profile(out, clut); });
}
