#include "app/settingspanel/white_balance_presets.h"

#include "rawdecoder/record/image_info.h"
#include "settings/settings_codes.h"
#include "settings/white_balance_presets_catalog.h"

namespace {

struct FilePreset {
  int32_t preset;
  float _QVImageInfo::*red;
  float _QVImageInfo::*green;
  float _QVImageInfo::*blue;
};

constexpr FilePreset kFilePresets[] = {
    {kWhiteBalanceDaylight, &_QVImageInfo::daylight_red, &_QVImageInfo::daylight_green,
     &_QVImageInfo::daylight_blue},
    {kWhiteBalanceCloudy, &_QVImageInfo::cloudy_red, &_QVImageInfo::cloudy_green,
     &_QVImageInfo::cloudy_blue},
    {kWhiteBalanceTungsten, &_QVImageInfo::tungsten_red, &_QVImageInfo::tungsten_green,
     &_QVImageInfo::tungsten_blue},
    {kWhiteBalanceFluorescent, &_QVImageInfo::flourescent_red, &_QVImageInfo::flourescent_green,
     &_QVImageInfo::flourescent_blue},
    {kWhiteBalanceFlash, &_QVImageInfo::flash_red, &_QVImageInfo::flash_green,
     &_QVImageInfo::flash_blue},
    {kWhiteBalanceShade, &_QVImageInfo::shade_red, &_QVImageInfo::shade_green,
     &_QVImageInfo::shade_blue},
};

}  // namespace

std::optional<WBTriple> fileWBPreset(const _QVImageInfo& info, int32_t preset) {
  for (const FilePreset& entry : kFilePresets) {
    if (entry.preset != preset) continue;
    WBTriple triple{info.*entry.red, info.*entry.green, info.*entry.blue};
    if (triple[0] == 0.0 || triple[1] == 0.0 || triple[2] == 0.0) return std::nullopt;
    // Foveon triples are relative to daylight.
    if (info.foveon_matrix_sunlight != nullptr && info.daylight_red != 0.0f &&
        info.daylight_green != 0.0f && info.daylight_blue != 0.0f) {
      triple[0] /= info.daylight_red;
      triple[1] /= info.daylight_green;
      triple[2] /= info.daylight_blue;
    }
    return triple;
  }
  return std::nullopt;
}

int32_t fileWBPresetTemperature(const _QVImageInfo& info, int32_t preset) {
  if (preset == kWhiteBalanceDaylight) return static_cast<int32_t>(info.daylight_temperature);
  if (preset == kWhiteBalanceTungsten) return static_cast<int32_t>(info.tungsten_temperature);
  return 0;
}

std::array<float, 3> fileAnalogBalance(const _QVImageInfo& info) {
  const std::array<float, 3> balance{info.camera_analog_balance_red,
                                     info.camera_analog_balance_green,
                                     info.camera_analog_balance_blue};
  if (balance[0] > 0.0f && balance[1] > 0.0f && balance[2] > 0.0f) return balance;
  return {1.0f, 1.0f, 1.0f};
}

std::optional<WBTriple> cameraWBPreset(QVWBPresetsCatalog& catalog, std::string_view cameraID,
                                       const _QVImageInfo& info, int32_t preset) {
  float r = 0.0f, g = 0.0f, b = 0.0f;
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
