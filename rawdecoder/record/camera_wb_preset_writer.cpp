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
  if (preset.tungsten_temperature != 0)
    info->colour.tungsten_temperature = preset.tungsten_temperature;
  if (preset.daylight_temperature != 0)
    info->colour.daylight_temperature = preset.daylight_temperature;
  write_multipliers(preset.tungsten, info->colour.tungsten_red, info->colour.tungsten_green,
                    info->colour.tungsten_blue);
  write_multipliers(preset.daylight, info->colour.daylight_red, info->colour.daylight_green,
                    info->colour.daylight_blue);
  write_multipliers(preset.cloudy, info->colour.cloudy_red, info->colour.cloudy_green,
                    info->colour.cloudy_blue);
  write_multipliers(preset.fluorescent, info->colour.flourescent_red,
                    info->colour.flourescent_green, info->colour.flourescent_blue);
  write_multipliers(preset.flash, info->colour.flash_red, info->colour.flash_green,
                    info->colour.flash_blue);
  write_multipliers(preset.shade, info->colour.shade_red, info->colour.shade_green,
                    info->colour.shade_blue);
}
