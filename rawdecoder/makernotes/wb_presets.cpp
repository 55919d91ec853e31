#include "rawdecoder/makernotes/wb_presets.h"

#include "rawdecoder/record/image_info.h"

WbPresetFields wb_preset_fields(_QVImageInfo* info, WbPreset preset) {
  switch (preset) {
    case WbPreset::kAsShot:
      return {&info->camera_red, &info->camera_green, &info->camera_blue};
    case WbPreset::kAuto:
      return {&info->auto_red, &info->auto_green, &info->auto_blue};
    case WbPreset::kDaylight:
      return {&info->daylight_red, &info->daylight_green, &info->daylight_blue};
    case WbPreset::kShade:
      return {&info->shade_red, &info->shade_green, &info->shade_blue};
    case WbPreset::kCloudy:
      return {&info->cloudy_red, &info->cloudy_green, &info->cloudy_blue};
    case WbPreset::kTungsten:
      return {&info->tungsten_red, &info->tungsten_green, &info->tungsten_blue};
    case WbPreset::kFluorescent:
      return {&info->flourescent_red, &info->flourescent_green, &info->flourescent_blue};
    case WbPreset::kFlash:
      return {&info->flash_red, &info->flash_green, &info->flash_blue};
    case WbPreset::kCustom:
      return {&info->custom_red, &info->custom_green, &info->custom_blue};
    case WbPreset::kBlackAndWhite:
      return {&info->bw_red, &info->bw_green, &info->bw_blue};
    case WbPreset::kColourTemperature:
      break;
  }
  return {&info->temperature_red, &info->temperature_green, &info->temperature_blue};
}

bool store_wb_ratios(_QVImageInfo* info, WbPreset preset, float red_level, float red_divisor,
                     float blue_level, float blue_divisor) {
  if (red_divisor == 0.0f || blue_divisor == 0.0f) return false;
  const WbPresetFields fields = wb_preset_fields(info, preset);
  *fields.red = red_level / red_divisor;
  *fields.green = 1.0f;
  *fields.blue = blue_level / blue_divisor;
  return true;
}

void copy_wb_preset(_QVImageInfo* info, WbPreset from, WbPreset to) {
  const WbPresetFields source = wb_preset_fields(info, from);
  const WbPresetFields target = wb_preset_fields(info, to);
  *target.red = *source.red;
  *target.green = *source.green;
  *target.blue = *source.blue;
}
