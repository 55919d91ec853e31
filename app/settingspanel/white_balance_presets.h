#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/settingspanel/color_temperature_model.h"

struct _QVImageInfo;
class QVWBPresetsCatalog;

// The white-balance presets an image offers: the user's for its camera first, else the ones
// the file carries.

// The camera identifier the catalogue uses while no image is open.
inline constexpr std::string_view kNoCameraSelected = "NoCameraSelected";

// The file's own preset (5 to 9, 12), normalised to daylight for Foveon files; nothing for
// another index or when a value is 0.
std::optional<WBTriple> fileWBPreset(const _QVImageInfo& info, int32_t preset);

// The file's temperature of the daylight (5) or tungsten (7) preset; 0 for others or none.
int32_t fileWBPresetTemperature(const _QVImageInfo& info, int32_t preset);

// The file's analog balance when all three values are above 0, else 1, 1, 1.
std::array<float, 3> fileAnalogBalance(const _QVImageInfo& info);

// The catalogue's preset for the camera, else the file's.
std::optional<WBTriple> cameraWBPreset(QVWBPresetsCatalog& catalog, std::string_view cameraID,
                                       const _QVImageInfo& info, int32_t preset);

// The tungsten and daylight presets with their temperatures, as the temperature model reads
// them.
TemperaturePresets temperaturePresets(QVWBPresetsCatalog& catalog, std::string_view cameraID,
                                      const _QVImageInfo& info);
