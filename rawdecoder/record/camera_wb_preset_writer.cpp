#include "rawdecoder/record/camera_wb_preset_writer.h"

namespace {

void write_multipliers(const WbMultipliers& from, float& red, float& green, float& blue) {
  if (from.red == 0) return;
  red = from.red;
  green = from.green;
  blue = from.blue;
}

}  // namespace

void write_camera_wb_preset(const CameraWbPreset& preset, _QVImageInfo* info) {
  if (preset.tungsten_temperature != 0) info->tungsten_temperature = preset.tungsten_temperature;
  if (preset.daylight_temperature != 0) info->daylight_temperature = preset.daylight_temperature;
  write_multipliers(preset.tungsten, info->tungsten_red, info->tungsten_green, info->tungsten_blue);
  write_multipliers(preset.daylight, info->daylight_red, info->daylight_green, info->daylight_blue);
  write_multipliers(preset.cloudy, info->cloudy_red, info->cloudy_green, info->cloudy_blue);
  write_multipliers(preset.fluorescent, info->flourescent_red, info->flourescent_green,
                    info->flourescent_blue);
  write_multipliers(preset.flash, info->flash_red, info->flash_green, info->flash_blue);
  write_multipliers(preset.shade, info->shade_red, info->shade_green, info->shade_blue);
}
