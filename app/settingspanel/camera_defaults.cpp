/*
 * Builds camera default file names from a model and an optional ISO speed, saves settings under
 * them and removes them again. The dialog's boxes become speeds through cameraDefaultIsoSeries,
 * and saving and resetting share cameraDefaultName, so both arrive at the same base names. Box i
 * stands for entry i of the series, so the length of the box array and the series must stay in
 * step.
 */
#include "app/settingspanel/camera_defaults.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/foundation/trash.h"
#include "settings/qv_settings.h"
#include "settings/settings_file_names.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUserDomain = 1;
constexpr int kLocalDomain = 2;
constexpr std::string_view kCameraDefaultExtension = ".qmsf";
constexpr int32_t kSelectAll = 1;
constexpr int32_t kSelectNone = 2;
constexpr int32_t kSelectImageIso = 3;

}  // namespace

std::optional<int32_t> cameraDefaultIsoBucket(std::optional<double> iso) {
  if (!iso) return std::nullopt;
  // The fraction is cut off before the lookup: 199.9 is looked up as 199.
  return cameraDefaultIsoStart(static_cast<int64_t>(*iso));
}

void selectCameraDefaultIsoBoxes(CameraDefaultIsoBoxes& boxes, int32_t tag,
                                 std::optional<int32_t> bucket) {
  if (tag == kSelectAll || tag == kSelectNone) {
    boxes.fill(tag == kSelectAll);
  } else if (tag == kSelectImageIso) {
    const auto series = cameraDefaultIsoSeries();
    // Without a bucket the && clears each box, so nothing stays on from an earlier selection.
    for (size_t i = 0; i < boxes.size(); ++i) boxes[i] = bucket && series[i] == *bucket;
  }
}

std::vector<int32_t> chosenCameraDefaultIsos(const CameraDefaultIsoBoxes& boxes) {
  std::vector<int32_t> chosen;
  const auto series = cameraDefaultIsoSeries();
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i]) chosen.push_back(series[i]);
  }
  return chosen;
}

std::string cameraDefaultName(std::string_view model, std::optional<int32_t> iso) {
  std::string name(model);
  if (iso) name += "_ISO" + std::to_string(*iso);
  return name;
}

std::vector<CameraDefaultSave> saveCameraDefaults(const QVSettings& settings,
                                                  std::string_view model,
                                                  std::span<const int32_t> chosenIsos) {
  std::vector<CameraDefaultSave> results;
  if (model.empty()) return results;
  std::vector<std::optional<int32_t>> names;
  // Walking the series instead of chosenIsos fixes the order, ignores repeats in the choice and
  // drops speeds the series lacks.
  for (const int32_t iso : cameraDefaultIsoSeries()) {
    if (std::find(chosenIsos.begin(), chosenIsos.end(), iso) != chosenIsos.end()) {
      names.emplace_back(iso);
    }
  }
  // Also reached when the chosen speeds all lie outside the series; the single nullopt then yields
  // the plain model name.
  if (names.empty()) names.emplace_back(std::nullopt);
  for (const std::optional<int32_t>& iso : names) {
    const std::string name = cameraDefaultName(model, iso);
    results.push_back({name, settings.saveSettingsToCameraDefaults(name)});
  }
  return results;
}

void resetCameraDefaults(std::string_view model) {
  if (model.empty()) return;
  std::vector<std::string> files{settingsNameComponent(cameraDefaultName(model, std::nullopt))};
  for (const int32_t iso : cameraDefaultIsoSeries()) {
    files.push_back(settingsNameComponent(cameraDefaultName(model, iso)));
  }
  for (const int domain : {kUserDomain, kLocalDomain}) {
    const auto folder = QVSettings::getSettingsFolderPathForDomain(domain, true, false);
    // A domain without a folder is passed over, and the other one is still handled.
    if (!folder) continue;
    for (const std::string& file : files) {
      const fs::path path = *folder / (file + std::string(kCameraDefaultExtension));
      std::error_code error;
      // symlink_status does not follow links, so a symbolic link is skipped just like a missing
      // file; the error_code overload reports a failed lookup without throwing.
      if (!fs::is_regular_file(fs::symlink_status(path, error))) continue;
      if (!foundation::move_to_trash(path)) fs::remove(path, error);
    }
  }
}
