// The processor's white balance: where the channel multipliers come from for each mode of the
// develop settings, and the cached measurements on the demosaiced source.

#include <algorithm>
#include <cmath>

#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "engine/white_balance.h"
#include "settings/qv_settings.h"

namespace {

constexpr float kNotMeasured = -99.0f;

// A level as a 16-bit measurement bound.
uint16_t bound(double value) {
  const double whole = std::trunc(value);
  if (!(whole > 0.0)) return 0;
  return whole >= 65535.0 ? 65535 : static_cast<uint16_t>(whole);
}

void giveScales(const WhiteBalanceScales& scales, float* red, float* green, float* blue) {
  *red = scales.red;
  *green = scales.green;
  *blue = scales.blue;
}

// A multiplier the kernel can use: positive and finite, else no change of the channel.
float usableMultiplier(float value) { return value > 0.0f && std::isfinite(value) ? value : 1.0f; }

}  // namespace

void QVImageProcessor::setWhiteBalance(const QVSettings& s) {
  const WhiteBalanceStage choice = WhiteBalanceStage::from_settings(s);
  if (choice == params_.whiteBalance) return;
  params_.whiteBalance = choice;
  params_.whiteBalanceUpdateNeeded = true;
}

void QVImageProcessor::foveonAdjust(float* r, float* g, float* b) const {
  const _QVImageInfo& info = imageDocumentInfo_;
  if (info.sigma.foveon_matrix_sunlight == nullptr) return;
  // Foveon triples are relative to daylight, so the daylight preset gives 1, 1, 1.
  if (info.colour.daylight_red == 0.0f || info.colour.daylight_green == 0.0f ||
      info.colour.daylight_blue == 0.0f) {
    return;
  }
  *r /= info.colour.daylight_red;
  *g /= info.colour.daylight_green;
  *b /= info.colour.daylight_blue;
}

bool QVImageProcessor::recordTriple(float red, float green, float blue, float* r, float* g,
                                    float* b) const {
  if (red == 0.0f) return false;
  *r = red;
  *g = green;
  *b = blue;
  foveonAdjust(r, g, b);
  return true;
}

bool QVImageProcessor::presetMultipliers(int32_t preset, float* r, float* g, float* b) {
  if (imageDocument_ && services_->loadWBPreset(preset, imageDocument_->cameraID(), r, g, b)) {
    return true;
  }
  const _QVImageInfo& info = imageDocumentInfo_;
  switch (preset) {
    case kWhiteBalanceDaylight:
      return recordTriple(info.colour.daylight_red, info.colour.daylight_green,
                          info.colour.daylight_blue, r, g, b);
    case kWhiteBalanceCloudy:
      return recordTriple(info.colour.cloudy_red, info.colour.cloudy_green, info.colour.cloudy_blue,
                          r, g, b);
    case kWhiteBalanceTungsten:
      return recordTriple(info.colour.tungsten_red, info.colour.tungsten_green,
                          info.colour.tungsten_blue, r, g, b);
    case kWhiteBalanceFluorescent:
      return recordTriple(info.colour.flourescent_red, info.colour.flourescent_green,
                          info.colour.flourescent_blue, r, g, b);
    case kWhiteBalanceFlash:
      return recordTriple(info.colour.flash_red, info.colour.flash_green, info.colour.flash_blue, r,
                          g, b);
    case kWhiteBalanceShade:
      return recordTriple(info.colour.shade_red, info.colour.shade_green, info.colour.shade_blue, r,
                          g, b);
    default:
      return false;
  }
}

void QVImageProcessor::updateWhiteBalanceValues() {
  if (!imageDocument_) return;
  // The balance is worked out from one copy of the parameters, which the settings' thread may
  // change meanwhile, and stored under their lock.
  ProcessingParameters p;
  {
    std::lock_guard lock(colorWorldMutex_);
    resolveLevels();
    p = params_;
  }
  const _QVImageInfo& info = imageDocumentInfo_;
  float r = 0.0f, g = 0.0f, b = 0.0f;
  const uint16_t lo = bound(p.black * 1.02 + 0.5);
  const uint16_t hi = bound((p.src_max - p.black) * 0.98 + 0.5);

  switch (p.whiteBalance.whiteBalanceType) {
    case kWhiteBalanceAutomatic:
      if (!recordTriple(info.colour.auto_red, info.colour.auto_green, info.colour.auto_blue, &r, &g,
                        &b)) {
        grayWorldBalanceWithMinVal(lo, hi, &r, &g, &b);
      }
      break;
    case kWhiteBalanceWhitePatch:
      whitePatchBalanceWithMaxVal(hi, &r, &g, &b);
      break;
    case kWhiteBalanceCustom:
    case kWhiteBalanceCustomClick:
    case kWhiteBalanceTemperatureTint:
      if (p.whiteBalance.wbRedMultiplier != 0.0f) {
        r = p.whiteBalance.wbRedMultiplier;
        g = p.whiteBalance.wbGreenMultiplier;
        b = p.whiteBalance.wbBlueMultiplier;
      }
      break;
    case kWhiteBalanceDaylight:
    case kWhiteBalanceCloudy:
    case kWhiteBalanceTungsten:
    case kWhiteBalanceFluorescent:
    case kWhiteBalanceFlash:
    case kWhiteBalanceShade:
      presetMultipliers(p.whiteBalance.whiteBalanceType, &r, &g, &b);
      break;
    default:
      break;
  }
  if (g == 0.0f) g = 1.0f;

  // As shot: the record's white patch, else the camera's multipliers, else the gray world.
  if (r == 0.0f || b == 0.0f) {
    const bool cameraValues = info.colour.camera_red != 0.0f && info.colour.camera_blue != 0.0f;
    bool settled = false;
    if (info.colour.has_white_patch) {
      if (const auto patch = recordWhitePatchScales(info)) {
        r = patch->red;
        g = 1.0f;
        b = patch->blue;
        settled = true;
      } else if (cameraValues) {
        r = info.colour.camera_red;
        g = 1.0f;
        b = info.colour.camera_blue;
        foveonAdjust(&r, &g, &b);
        settled = true;
      }
    }
    // A white patch without usable samples is passed over like a missing one.
    if (!settled && cameraValues) {
      r = info.colour.camera_red;
      if (info.colour.camera_green != 0.0f) g = info.colour.camera_green;
      b = info.colour.camera_blue;
      foveonAdjust(&r, &g, &b);
    } else if (!settled) {
      grayWorldBalanceWithMinVal(lo, hi, &r, &g, &b);
    }
  }
  r = usableMultiplier(r);
  g = usableMultiplier(g);
  b = usableMultiplier(b);

  bool hasWindow = false;
  {
    std::lock_guard lock(linksMutex_);
    hasWindow = imageWindowController_ != nullptr;
  }
  if (hasWindow && !whiteBalanceCustom(p.whiteBalance.whiteBalanceType)) {
    if (ProcessorSettingsPanel* panel = services_->settingsController()) {
      panel->setWBValues(r, g, b, false);
    }
  }

  if (p.demosaic.demosaicType >= 400 && p.demosaic.demosaicType <= 999) r = g = b = 1.0f;
  std::lock_guard lock(colorWorldMutex_);
  ProcessingParameters& stored = params_;
  // A white level at or below the black level leaves no range; one level keeps it finite.
  stored.baseMultiplier = 65535.0f / std::max(p.src_max - p.black, 1.0f);
  stored.redMultiplier = r;
  stored.greenMultiplier = g;
  stored.blueMultiplier = b;
  stored.exposure =
      std::exp2(info.levels.camera_base_exp + stored.exposureControls.set_exp_comp);
  stored.camera_baseline_exp_comp = info.levels.camera_base_exp;
  stored.camera_iso_exp_comp = info.levels.camera_iso_exp;
  stored.camera_edr_exp_comp = info.levels.camera_edr_exp;
}

std::optional<ImageBuffer> QVImageProcessor::sourceImage() const {
  const QVBitmap& bitmap = srcQVBitmap_;
  if (!srcBuffer_ || bitmap.data == nullptr || bitmap.width == 0 || bitmap.height == 0) {
    return std::nullopt;
  }
  const uint64_t end =
      static_cast<uint8_t*>(bitmap.data) - static_cast<uint8_t*>(srcBuffer_->data());
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (bitmap.width > limit / 6 || bitmap.rowBytes < bitmap.width * 6 || bitmap.rowBytes > limit ||
      bitmap.height > srcBuffer_->size() / bitmap.rowBytes ||
      end > srcBuffer_->size() - bitmap.height * bitmap.rowBytes) {
    return std::nullopt;
  }
  return ImageBuffer{bitmap.data, static_cast<int64_t>(bitmap.height),
                     static_cast<int64_t>(bitmap.width), static_cast<int64_t>(bitmap.rowBytes)};
}

int64_t QVImageProcessor::measurementBlack() const {
  return params_.blackSubtractedForVignette ? 0 : static_cast<int64_t>(params_.black);
}

void QVImageProcessor::forgetWhiteMeasurements() {
  params_.grayWorldRed = params_.grayWorldBlue = kNotMeasured;
  params_.whitePatchRed = params_.whitePatchBlue = kNotMeasured;
  ++whiteMeasurementGeneration_;
}

QVImageProcessor::WhiteMeasurementStart QVImageProcessor::startWhiteMeasurement(
    WhiteMeasurement kind) const {
  std::lock_guard lock(colorWorldMutex_);
  const ProcessingParameters& p = params_;
  WhiteMeasurementStart start;
  if (kind == WhiteMeasurement::GrayWorld && p.grayWorldRed != kNotMeasured)
    start.kept = WhiteBalanceScales{p.grayWorldRed, p.grayWorldGreen, p.grayWorldBlue};
  if (kind == WhiteMeasurement::WhitePatch && p.whitePatchRed != kNotMeasured)
    start.kept = WhiteBalanceScales{p.whitePatchRed, p.whitePatchGreen, p.whitePatchBlue};
  start.generation = whiteMeasurementGeneration_;
  start.measurementBlack = measurementBlack();
  start.black = p.black;
  start.white = p.src_max;
  return start;
}

void QVImageProcessor::keepWhiteMeasurement(uint64_t generation, const WhiteBalanceScales& scales,
                                            WhiteMeasurement kind) {
  if (whiteMeasured_) whiteMeasured_();
  std::lock_guard lock(colorWorldMutex_);
  // Settings changed meanwhile forgot the measurements: this one is of the settings before.
  if (generation != whiteMeasurementGeneration_) return;
  ProcessingParameters& p = params_;
  if (kind == WhiteMeasurement::GrayWorld) {
    p.grayWorldRed = scales.red;
    p.grayWorldGreen = scales.green;
    p.grayWorldBlue = scales.blue;
  } else {
    p.whitePatchRed = scales.red;
    p.whitePatchGreen = scales.green;
    p.whitePatchBlue = scales.blue;
  }
}

void QVImageProcessor::grayWorldBalanceWithMinVal(uint16_t minVal, uint16_t maxVal, float* redScale,
                                                  float* greenScale, float* blueScale) {
  const auto source = sourceImage();
  if (!source || !imageDocument_) return;
  const WhiteMeasurementStart start = startWhiteMeasurement(WhiteMeasurement::GrayWorld);
  if (start.kept) return giveScales(*start.kept, redScale, greenScale, blueScale);
  const int64_t b0 = start.measurementBlack;
  if (minVal == 0 && maxVal == 0) {
    minVal = bound(static_cast<double>(b0) * 1.02 + 0.5);
    maxVal = bound((start.white - std::trunc(start.black)) * 0.98 + 0.5);
  }
  const auto lower =
      static_cast<uint16_t>(std::clamp<int64_t>(std::max<int64_t>(minVal, b0), 0, 65535));
  const WhiteBalanceScales scales = grayWorldScales(*source, b0, lower, maxVal);
  giveScales(scales, redScale, greenScale, blueScale);
  keepWhiteMeasurement(start.generation, scales, WhiteMeasurement::GrayWorld);
}

void QVImageProcessor::whitePatchBalanceWithMaxVal(double maxVal, float* redScale,
                                                   float* greenScale, float* blueScale) {
  const auto source = sourceImage();
  if (!source) return;
  const WhiteMeasurementStart start = startWhiteMeasurement(WhiteMeasurement::WhitePatch);
  if (start.kept) return giveScales(*start.kept, redScale, greenScale, blueScale);
  // No qualifying pixel: the outputs stay, so the as-shot chain decides.
  const auto scales = whitePatchScales(*source, start.measurementBlack, maxVal);
  if (!scales) return;
  giveScales(*scales, redScale, greenScale, blueScale);
  keepWhiteMeasurement(start.generation, *scales, WhiteMeasurement::WhitePatch);
}
