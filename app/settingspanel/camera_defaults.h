#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QVSettings;

// Camera defaults: settings files named after a camera model, for the whole model or for one
// speed of the ISO series, that images of that model start from.

// The speed of the series an image's ISO falls in; nothing without an ISO.
std::optional<int32_t> cameraDefaultIsoBucket(std::optional<double> iso);

// "<model>_ISO<iso>", or the plain model without an ISO.
std::string cameraDefaultName(std::string_view model, std::optional<int32_t> iso);

struct CameraDefaultSave {
  std::string name;
  bool saved = false;
};

// Saves the settings as the model's default for each chosen ISO, in the order of the series,
// or for the model as a whole when none is chosen; one result per file. Nothing for an empty
// model.
std::vector<CameraDefaultSave> saveCameraDefaults(const QVSettings& settings,
                                                  std::string_view model,
                                                  std::span<const int32_t> chosenIsos);

// Moves the model's plain and ISO defaults from the user's and the computer-wide folders to
// the trash, deleting those the trash refuses.
void resetCameraDefaults(std::string_view model);
