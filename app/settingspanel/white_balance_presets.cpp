/*
 * Finds the multipliers and temperatures behind the camera's white-balance presets. A lookup asks
 * the catalog first, by preset and camera ID, and falls back to the image's own colour fields,
 * which a table of member pointers ties to the preset codes. Temperatures come from the image
 * alone, so a preset can have a triple while its kelvin value is 0, or the reverse.
 */
#include "app/settingspanel/white_balance_presets.h"

#include "rawdecoder/record/image_info.h"
#include "settings/settings_codes.h"
#include "settings/white_balance_presets_catalog.h"

namespace {

struct FilePreset {
  int32_t preset;
  float ColourFields::*red;
  float ColourFields::*green;
  float ColourFields::*blue;
};

constexpr FilePreset kFilePresets[] = {
    {kWhiteBalanceDaylight, &ColourFields::daylight_red, &ColourFields::daylight_green,
     &ColourFields::daylight_blue},
    {kWhiteBalanceCloudy, &ColourFields::cloudy_red, &ColourFields::cloudy_green,
     &ColourFields::cloudy_blue},
    {kWhiteBalanceTungsten, &ColourFields::tungsten_red, &ColourFields::tungsten_green,
     &ColourFields::tungsten_blue},
    {kWhiteBalanceFluorescent, &ColourFields::flourescent_red, &ColourFields::flourescent_green,
     &ColourFields::flourescent_blue},
    {kWhiteBalanceFlash, &ColourFields::flash_red, &ColourFields::flash_green,
     &ColourFields::flash_blue},
    {kWhiteBalanceShade, &ColourFields::shade_red, &ColourFields::shade_green,
     &ColourFields::shade_blue},
};

}  // namespace

std::optional<WBTriple> fileWBPreset(const _QVImageInfo& info, int32_t preset) {
  for (const FilePreset& entry : kFilePresets) {
    if (entry.preset != preset) continue;
    WBTriple triple{info.colour.*entry.red, info.colour.*entry.green, info.colour.*entry.blue};
    // One zero channel rejects the whole triple: {2.0, 0.0, 1.5} gives nullopt, which also covers
    // fields left at zero.
    if (triple[0] == 0.0 || triple[1] == 0.0 || triple[2] == 0.0) return std::nullopt;
    // Foveon triples are relative to daylight.
    if (info.sigma.foveon_matrix_sunlight != nullptr && info.colour.daylight_red != 0.0f &&
        info.colour.daylight_green != 0.0f && info.colour.daylight_blue != 0.0f) {
      // With daylight {2, 1, 1.5}, a triple {1, 1, 3} becomes {0.5, 1, 2}, and daylight itself
      // becomes {1, 1, 1}. If a daylight channel is zero, the triple stays undivided.
      triple[0] /= info.colour.daylight_red;
      triple[1] /= info.colour.daylight_green;
      triple[2] /= info.colour.daylight_blue;
    }
    return triple;
  }
  return std::nullopt;
}

// The cast drops the fraction, so 5503.7 gives 5503; presets other than daylight and tungsten give
// 0.
int32_t fileWBPresetTemperature(const _QVImageInfo& info, int32_t preset) {
  if (preset == kWhiteBalanceDaylight)
    return static_cast<int32_t>(info.colour.daylight_temperature);
  if (preset == kWhiteBalanceTungsten)
    return static_cast<int32_t>(info.colour.tungsten_temperature);
  return 0;
}

std::array<float, 3> fileAnalogBalance(const _QVImageInfo& info) {
  const std::array<float, 3> balance{info.colour.camera_analog_balance_red,
                                     info.colour.camera_analog_balance_green,
                                     info.colour.camera_analog_balance_blue};
  // The balance is kept or replaced as a whole: {2, 0, 1.5} becomes {1, 1, 1}, so no channel of a
  // partial record survives.
  if (balance[0] > 0.0f && balance[1] > 0.0f && balance[2] > 0.0f) return balance;
  return {1.0f, 1.0f, 1.0f};
}

std::optional<WBTriple> cameraWBPreset(QVWBPresetsCatalog& catalog, std::string_view cameraID,
                                       const _QVImageInfo& info, int32_t preset) {
  float r = 0.0f, g = 0.0f, b = 0.0f;
  // A catalog hit is returned as loaded; the zero test and the Foveon division apply to the file's
  // triple alone.
  if (catalog.loadPreset(preset, cameraID, &r, &g, &b)) return WBTriple{r, g, b};
  return fileWBPreset(info, preset);
}

TemperaturePresets temperaturePresets(QVWBPresetsCatalog& catalog, std::string_view cameraID,
                                      const _QVImageInfo& info) {
  TemperaturePresets presets;
  presets.tungsten = cameraWBPreset(catalog, cameraID, info, kWhiteBalanceTungsten);
  presets.daylight = cameraWBPreset(catalog, cameraID, info, kWhiteBalanceDaylight);
  presets.tungstenKelvin = fileWBPresetTemperature(info, kWhiteBalanceTungsten);
  presets.daylightKelvin = fileWBPresetTemperature(info, kWhiteBalanceDaylight);
  return presets;
}
