// The document's DNG colour specification and camera profile, and the white-balance presets
// made from that colour specification.

#include "app/document/image_document.h"
#include "app/metadata/document_metadata.h"
#include "color/dng_camera_color.h"
#include "color/dng_camera_profile.h"
#include "platform/codec/byte_order.h"
#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/tiff_rational.h"

namespace {

struct DngPreset {
  float _QVImageInfo::*red;
  float _QVImageInfo::*green;
  float _QVImageInfo::*blue;
  double temperature, tint;
};

constexpr DngPreset kDngPresets[] = {
    {&_QVImageInfo::daylight_red, &_QVImageInfo::daylight_green, &_QVImageInfo::daylight_blue, 5500,
     10},
    {&_QVImageInfo::cloudy_red, &_QVImageInfo::cloudy_green, &_QVImageInfo::cloudy_blue, 6500, 10},
    {&_QVImageInfo::shade_red, &_QVImageInfo::shade_green, &_QVImageInfo::shade_blue, 7500, 10},
    {&_QVImageInfo::tungsten_red, &_QVImageInfo::tungsten_green, &_QVImageInfo::tungsten_blue, 2850,
     0},
    {&_QVImageInfo::flourescent_red, &_QVImageInfo::flourescent_green,
     &_QVImageInfo::flourescent_blue, 3800, 21},
    {&_QVImageInfo::flash_red, &_QVImageInfo::flash_green, &_QVImageInfo::flash_blue, 5500, 0},
};

}  // namespace

std::shared_ptr<QVDNGColorSpec> QVImageDocument::dngColorSpec() {
  std::lock_guard guard(dngColorSpecLock_);
  if (!dngColorSpec_ && info_->dng_img_data)
    dngColorSpec_ = QVDNGColorSpec::initWithDNGImageData(
        info_->dng_img_data, info_->samples_per_pixel, info_->bits_per_sample);
  return dngColorSpec_;
}

std::shared_ptr<QVDNGCameraProfile> QVImageDocument::dngCameraProfile() {
  std::lock_guard guard(dngCameraProfileLock_);
  if (!dngCameraProfileRead_ && document_metadata::isDNG(*info_)) {
    dngCameraProfileRead_ = true;
    dngCameraProfile_ = QVDNGCameraProfile::initWithFileAtPath(path_.c_str());
    attachGainTableMap();
  }
  return dngCameraProfile_;
}

// The image's ProfileGainTableMap goes with the profile read from the same file, with the
// image's baseline exposure.
void QVImageDocument::attachGainTableMap() {
  const _QVImageInfo& info = *info_;
  if (!dngCameraProfile_ || info.dng_profile_gain_table_map == nullptr ||
      info.dng_profile_gain_table_map_length == 0) {
    return;
  }
  double baseline = 0.0;
  if (info.dng_img_data && rational_is_set(info.dng_img_data->baseline_exposure))
    baseline = static_cast<double>(info.dng_img_data->baseline_exposure.numerator) /
               info.dng_img_data->baseline_exposure.denominator;
  dngCameraProfile_->setGainTableMapFromData(
      {info.dng_profile_gain_table_map, info.dng_profile_gain_table_map_length},
      info.order == kByteOrderMotorola, baseline);
}

// A DNG without maker presets gets them from its colour specification; multipliers are the
// reciprocals of the camera-neutral whites.
void QVImageDocument::takeDNGWhiteBalancePresets() {
  _QVImageInfo& info = *info_;
  if (info.is_dng == 0 || info.daylight_red != 0 || info.tungsten_red != 0) return;
  const std::shared_ptr<QVDNGColorSpec> spec = dngColorSpec();
  if (!spec) return;
  double r, g, b;
  for (const DngPreset& preset : kDngPresets) {
    if (!spec->getWhiteRGBForTemp(preset.temperature, preset.tint, &r, &g, &b)) continue;
    info.*preset.red = static_cast<float>(1.0 / r);
    info.*preset.green = static_cast<float>(1.0 / g);
    info.*preset.blue = static_cast<float>(1.0 / b);
  }
  info.daylight_temperature = 5500;
  info.tungsten_temperature = 2850;
  const _DNG_ImageData& data = *info.dng_img_data;
  if (!rational_is_set(data.as_shot_white_x) || !rational_is_set(data.as_shot_white_y)) return;
  const float x = rational_quotient(data.as_shot_white_x);
  const float y = rational_quotient(data.as_shot_white_y);
  if (!spec->getWhiteRGBFor_x(x, y, &r, &g, &b)) return;
  info.camera_red = static_cast<float>(1.0 / r);
  info.camera_green = static_cast<float>(1.0 / g);
  info.camera_blue = static_cast<float>(1.0 / b);
}
