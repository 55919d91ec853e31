#pragma once

#include <array>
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

// One box per speed of the ISO series, in its order.
using CameraDefaultIsoBoxes = std::array<bool, 15>;

// The ISO dialog's selection buttons: 1 every box on, 2 every box off, 3 only the box of the
// image's bucket (none without one); other tags change nothing.
void selectCameraDefaultIsoBoxes(CameraDefaultIsoBoxes& boxes, int32_t tag,
                                 std::optional<int32_t> bucket);

// The chosen speeds of the boxes, in the order of the series.
std::vector<int32_t> chosenCameraDefaultIsos(const CameraDefaultIsoBoxes& boxes);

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
