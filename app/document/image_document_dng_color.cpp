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

// Each row names the three multiplier fields of one white balance by member pointer, with the
// temperature and tint they are computed from, so one loop can fill them all.
struct DngPreset {
  float ColourFields::*red;
  float ColourFields::*green;
  float ColourFields::*blue;
  double temperature, tint;
};

constexpr DngPreset kDngPresets[] = {
    {&ColourFields::daylight_red, &ColourFields::daylight_green, &ColourFields::daylight_blue, 5500,
     10},
    {&ColourFields::cloudy_red, &ColourFields::cloudy_green, &ColourFields::cloudy_blue, 6500, 10},
    {&ColourFields::shade_red, &ColourFields::shade_green, &ColourFields::shade_blue, 7500, 10},
    {&ColourFields::tungsten_red, &ColourFields::tungsten_green, &ColourFields::tungsten_blue, 2850,
     0},
    {&ColourFields::flourescent_red, &ColourFields::flourescent_green,
     &ColourFields::flourescent_blue, 3800, 21},
    {&ColourFields::flash_red, &ColourFields::flash_green, &ColourFields::flash_blue, 5500, 0},
};

}  // namespace

std::shared_ptr<QVDNGColorSpec> QVImageDocument::dngColorSpec() {
  // Held through the making as well, so two threads asking first cannot each make a specification.
  std::lock_guard guard(dngColorSpecLock_);
  if (!dngColorSpec_ && record().dng.dng_img_data)
    dngColorSpec_ = QVDNGColorSpec::initWithDNGImageData(
        record().dng.dng_img_data, record().samples_per_pixel, record().bits_per_sample);
  return dngColorSpec_;
}

std::shared_ptr<QVDNGCameraProfile> QVImageDocument::dngCameraProfile() {
  std::lock_guard guard(dngCameraProfileLock_);
  if (!dngCameraProfileRead_ && document_metadata::isDNG(record())) {
    // Set before the read, so a DNG whose tags make no profile is read once and null is the
    // lasting answer; testing the pointer instead would read the file again on each call.
    dngCameraProfileRead_ = true;
    dngCameraProfile_ = QVDNGCameraProfile::initWithFileAtPath(path_.c_str());
    // Done while the lock is still held, so no caller receives the profile before its map is
    // attached.
    attachGainTableMap();
  }
  return dngCameraProfile_;
}

// The image's ProfileGainTableMap goes with the profile read from the same file, with the
// image's baseline exposure.
void QVImageDocument::attachGainTableMap() {
  const _QVImageInfo& info = record();
  if (!dngCameraProfile_ || info.dng.dng_profile_gain_table_map == nullptr ||
      info.dng.dng_profile_gain_table_map_length == 0) {
    return;
  }
  double baseline = 0.0;
  // Without the tag the baseline stays 0. The cast keeps the fraction: 1 over 2 gives 0.5, where
  // integer division would give 0.
  if (info.dng.dng_img_data && rational_is_set(info.dng.dng_img_data->baseline_exposure))
    baseline = static_cast<double>(info.dng.dng_img_data->baseline_exposure.numerator) /
               info.dng.dng_img_data->baseline_exposure.denominator;
  // The map is handed over as the file's raw bytes, so the call also says whether they are
  // big-endian (Motorola order).
  dngCameraProfile_->setGainTableMapFromData(
      {info.dng.dng_profile_gain_table_map, info.dng.dng_profile_gain_table_map_length},
      info.order == kByteOrderMotorola, baseline);
}

// A DNG without maker presets gets them from its colour specification; multipliers are the
// reciprocals of the camera-neutral whites.
void QVImageDocument::takeDNGWhiteBalancePresets() {
  // Writes the record in place, so it belongs to the opening, before other threads read the
  // record. One non-zero red multiplier, daylight or tungsten, is enough to leave all presets
  // alone.
  _QVImageInfo& info = record();
  if (info.dng.is_dng == 0 || info.colour.daylight_red != 0 || info.colour.tungsten_red != 0)
    return;
  const std::shared_ptr<QVDNGColorSpec> spec = dngColorSpec();
  if (!spec) return;
  double r, g, b;
  for (const DngPreset& preset : kDngPresets) {
    // A preset whose white cannot be computed keeps its fields, and the rest are still filled.
    if (!spec->getWhiteRGBForTemp(preset.temperature, preset.tint, &r, &g, &b)) continue;
    // A neutral white of 0.5, 1.0, 0.8 gives multipliers 2.0, 1.0, 1.25: the weaker the channel,
    // the larger its multiplier.
    info.colour.*preset.red = static_cast<float>(1.0 / r);
    info.colour.*preset.green = static_cast<float>(1.0 / g);
    info.colour.*preset.blue = static_cast<float>(1.0 / b);
  }
  // These two repeat the temperatures of the daylight and tungsten rows in kDngPresets and have to
  // change with them.
  info.colour.daylight_temperature = 5500;
  info.colour.tungsten_temperature = 2850;
  // A specification is made only when dng_img_data is present, so the null check above covers this
  // dereference too.
  const _DNG_ImageData& data = *info.dng.dng_img_data;
  // Both coordinates are needed for a white point; with either missing the camera multipliers stay
  // as they were.
  if (!rational_is_set(data.as_shot_white_x) || !rational_is_set(data.as_shot_white_y)) return;
  const float x = rational_quotient(data.as_shot_white_x);
  const float y = rational_quotient(data.as_shot_white_y);
  if (!spec->getWhiteRGBFor_x(x, y, &r, &g, &b)) return;
  info.colour.camera_red = static_cast<float>(1.0 / r);
  info.colour.camera_green = static_cast<float>(1.0 / g);
  info.colour.camera_blue = static_cast<float>(1.0 / b);
}
