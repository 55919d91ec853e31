/*
 * Maps each white-balance preset to its three multipliers in the image record, and stores or
 * copies them through that mapping. Keeping the choice of fields in wb_preset_fields lets the
 * other two functions work on any preset without knowing the record's layout.
 */
#include "rawdecoder/makernotes/wb_presets.h"

#include "rawdecoder/record/image_info.h"

// The pointers lead into the record itself, so writing through them changes it, and they are valid
// only as long as it is.
WbPresetFields wb_preset_fields(_QVImageInfo* info, WbPreset preset) {
  switch (preset) {
    case WbPreset::kAsShot:
      return {&info->colour.camera_red, &info->colour.camera_green, &info->colour.camera_blue};
    case WbPreset::kAuto:
      return {&info->colour.auto_red, &info->colour.auto_green, &info->colour.auto_blue};
    case WbPreset::kDaylight:
      return {&info->colour.daylight_red, &info->colour.daylight_green,
              &info->colour.daylight_blue};
    case WbPreset::kShade:
      return {&info->colour.shade_red, &info->colour.shade_green, &info->colour.shade_blue};
    case WbPreset::kCloudy:
      return {&info->colour.cloudy_red, &info->colour.cloudy_green, &info->colour.cloudy_blue};
    case WbPreset::kTungsten:
      return {&info->colour.tungsten_red, &info->colour.tungsten_green,
              &info->colour.tungsten_blue};
    case WbPreset::kFluorescent:
      return {&info->colour.flourescent_red, &info->colour.flourescent_green,
              &info->colour.flourescent_blue};
    case WbPreset::kFlash:
      return {&info->colour.flash_red, &info->colour.flash_green, &info->colour.flash_blue};
    case WbPreset::kCustom:
      return {&info->colour.custom_red, &info->colour.custom_green, &info->colour.custom_blue};
    case WbPreset::kBlackAndWhite:
      return {&info->colour.bw_red, &info->colour.bw_green, &info->colour.bw_blue};
    // Leaves the switch for the return below, which also catches a value outside the enumerators,
    // so the pointers are never null.
    case WbPreset::kColourTemperature:
      break;
  }
  return {&info->colour.temperature_red, &info->colour.temperature_green,
          &info->colour.temperature_blue};
}

bool store_wb_ratios(_QVImageInfo* info, WbPreset preset, float red_level, float red_divisor,
                     float blue_level, float blue_divisor) {
  // Both divisors are checked before the first write, so a preset is stored whole or not at all.
  if (red_divisor == 0.0f || blue_divisor == 0.0f) return false;
  const WbPresetFields fields = wb_preset_fields(info, preset);
  *fields.red = red_level / red_divisor;
  *fields.green = 1.0f;
  *fields.blue = blue_level / blue_divisor;
  return true;
}

// Copies the values as they are, zeros included; the source keeps its own.
void copy_wb_preset(_QVImageInfo* info, WbPreset from, WbPreset to) {
  const WbPresetFields source = wb_preset_fields(info, from);
  const WbPresetFields target = wb_preset_fields(info, to);
  *target.red = *source.red;
  *target.green = *source.green;
  *target.blue = *source.blue;
}
