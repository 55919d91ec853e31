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
  resolveLevels();
  ProcessingParameters& p = params_;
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

  // A white level at or below the black level leaves no range; one level keeps it finite.
  p.baseMultiplier = 65535.0f / std::max(p.src_max - p.black, 1.0f);
  p.redMultiplier = r;
  p.greenMultiplier = g;
  p.blueMultiplier = b;
  if (p.demosaic.demosaicType >= 400 && p.demosaic.demosaicType <= 999) {
    p.redMultiplier = p.greenMultiplier = p.blueMultiplier = 1.0f;
  }
  p.exposure = std::exp2(info.levels.camera_base_exp + p.exposureControls.set_exp_comp);
  p.camera_baseline_exp_comp = info.levels.camera_base_exp;
  p.camera_iso_exp_comp = info.levels.camera_iso_exp;
  p.camera_edr_exp_comp = info.levels.camera_edr_exp;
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

void QVImageProcessor::grayWorldBalanceWithMinVal(uint16_t minVal, uint16_t maxVal, float* redScale,
                                                  float* greenScale, float* blueScale) {
  ProcessingParameters& p = params_;
  const auto source = sourceImage();
  if (!source || !imageDocument_) return;
  if (p.grayWorldRed != kNotMeasured) {
    *redScale = p.grayWorldRed;
    *greenScale = p.grayWorldGreen;
    *blueScale = p.grayWorldBlue;
    return;
  }
  const int64_t b0 = measurementBlack();
  if (minVal == 0 && maxVal == 0) {
    minVal = bound(static_cast<double>(b0) * 1.02 + 0.5);
    maxVal = bound((p.src_max - std::trunc(p.black)) * 0.98 + 0.5);
  }
  const auto lower =
      static_cast<uint16_t>(std::clamp<int64_t>(std::max<int64_t>(minVal, b0), 0, 65535));
  const WhiteBalanceScales scales = grayWorldScales(*source, b0, lower, maxVal);
  p.grayWorldRed = *redScale = scales.red;
  p.grayWorldGreen = *greenScale = scales.green;
  p.grayWorldBlue = *blueScale = scales.blue;
}

void QVImageProcessor::whitePatchBalanceWithMaxVal(double maxVal, float* redScale,
                                                   float* greenScale, float* blueScale) {
  ProcessingParameters& p = params_;
  const auto source = sourceImage();
  if (!source) return;
  if (p.whitePatchRed != kNotMeasured) {
    *redScale = p.whitePatchRed;
    *greenScale = p.whitePatchGreen;
    *blueScale = p.whitePatchBlue;
    return;
  }
  // No qualifying pixel: the outputs stay, so the as-shot chain decides.
  const auto scales = whitePatchScales(*source, measurementBlack(), maxVal);
  if (!scales) return;
  p.whitePatchRed = *redScale = scales->red;
  p.whitePatchGreen = *greenScale = scales->green;
  p.whitePatchBlue = *blueScale = scales->blue;
}
