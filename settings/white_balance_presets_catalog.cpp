/*
 * Stores a red, green and blue value per white-balance preset and camera, in one property-list
 * file for each camera. A camera's file is read on first request and its dictionary is then kept
 * in memory, where later loads, saves and removals find it. Saving and removing change that
 * dictionary and write it out whole, so the camera's other presets stay in the file. The public
 * calls hold one lock throughout, covering both the dictionaries and the files.
 */
#include "settings/white_balance_presets_catalog.h"

#include <array>
#include <system_error>

#include "platform/foundation/folders.h"
#include "settings/settings_file_names.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPresetFileExtension = ".qmwbc";

struct PresetKeys {
  int32_t code;
  std::array<std::string_view, 3> keys;
};

// The codes are those of the white-balance modes with fixed lighting; as shot, automatic and the
// custom forms have no row and so cannot be stored. Keys are matched letter for letter,
// "Flourescent" included, so respelling one would lose sight of values already saved.
constexpr PresetKeys kPresetKeys[] = {
    {5, {"DaylightRed", "DaylightGreen", "DaylightBlue"}},
    {6, {"CloudyRed", "CloudyGreen", "CloudyBlue"}},
    {7, {"TungstenRed", "TungstenGreen", "TungstenBlue"}},
    {8, {"FlourescentRed", "FlourescentGreen", "FlourescentBlue"}},
    {9, {"FlashRed", "FlashGreen", "FlashBlue"}},
    {12, {"ShadeRed", "ShadeGreen", "ShadeBlue"}},
};

const PresetKeys* keysFor(int32_t code) {
  for (const PresetKeys& keys : kPresetKeys) {
    if (keys.code == code) return &keys;
  }
  return nullptr;
}

}  // namespace

QVWBPresetsCatalog& QVWBPresetsCatalog::sharedWBPresetsCatalog() {
  static QVWBPresetsCatalog catalog(
      foundation::support_folder(foundation::SupportFolder::WhiteBalancePresets));
  return catalog;
}

QVWBPresetsCatalog::QVWBPresetsCatalog(fs::path folder) : folder_(std::move(folder)) {}

fs::path QVWBPresetsCatalog::fileFor(std::string_view cameraID) const {
  // The identifier comes from the image file: it names one file inside the folder.
  return folder_ / (settingsNameComponent(cameraID) + std::string(kPresetFileExtension));
}

// Call with catalogLock_ held, and use the returned pointer only while holding it, since it points
// into the shared catalogue. Null means that the identifier gives no file name or, without
// `create`, that there is no readable dictionary.
foundation::PlistDictionary* QVWBPresetsCatalog::presetsFor(std::string_view cameraID,
                                                            bool create) {
  if (settingsNameComponent(cameraID).empty()) return nullptr;
  const auto found = catalog_.find(cameraID);
  if (found != catalog_.end()) return found->second.as_dictionary();
  std::error_code error;
  const fs::path file = fileFor(cameraID);
  std::optional<foundation::PlistValue> read;
  if (fs::is_regular_file(file, error)) read = foundation::read_property_list(file);
  if (!read || !read->as_dictionary()) {
    // Nothing is remembered about a failed lookup, so the next call tries the file again.
    if (!create) return nullptr;
    read = foundation::PlistDictionary{};
  }
  return catalog_.insert_or_assign(std::string(cameraID), std::move(*read))
      .first->second.as_dictionary();
}

bool QVWBPresetsCatalog::write(std::string_view cameraID,
                               const foundation::PlistDictionary& presets) const {
  std::error_code error;
  fs::create_directories(folder_, error);
  return foundation::write_property_list(fileFor(cameraID), presets);
}

bool QVWBPresetsCatalog::loadPreset(int32_t preset, std::string_view cameraID, float* red,
                                    float* green, float* blue) {
  const PresetKeys* keys = keysFor(preset);
  if (!keys) return false;
  std::lock_guard lock(catalogLock_);
  const foundation::PlistDictionary* presets = presetsFor(cameraID, false);
  if (!presets) return false;
  // Collected here first, so that a missing or non-numeric component returns false with the
  // caller's three outputs untouched.
  std::array<double, 3> values{};
  for (size_t i = 0; i < 3; ++i) {
    const auto found = presets->find(keys->keys[i]);
    if (found == presets->end()) return false;
    const std::optional<double> value = found->second.to_real();
    if (!value) return false;
    values[i] = *value;
  }
  *red = static_cast<float>(values[0]);
  *green = static_cast<float>(values[1]);
  *blue = static_cast<float>(values[2]);
  return true;
}

bool QVWBPresetsCatalog::savePreset(int32_t preset, std::string_view cameraID, float red,
                                    float green, float blue) {
  const PresetKeys* keys = keysFor(preset);
  if (!keys) return false;
  std::lock_guard lock(catalogLock_);
  // With `create`, a camera that has no file yet starts from an empty dictionary, and the write
  // below makes its file.
  foundation::PlistDictionary* presets = presetsFor(cameraID, true);
  if (!presets) return false;
  const std::array<float, 3> values{red, green, blue};
  for (size_t i = 0; i < 3; ++i) {
    presets->insert_or_assign(std::string(keys->keys[i]), static_cast<double>(values[i]));
  }
  return write(cameraID, *presets);
}

bool QVWBPresetsCatalog::removePreset(int32_t preset, std::string_view cameraID) {
  const PresetKeys* keys = keysFor(preset);
  std::lock_guard lock(catalogLock_);
  foundation::PlistDictionary* presets = presetsFor(cameraID, false);
  // A camera with nothing stored counts as success, whatever the preset code; this comes before
  // the check for an unknown code.
  if (!presets) return true;
  if (!keys) return false;
  for (const std::string_view key : keys->keys) {
    const auto found = presets->find(key);
    // A key that is absent is passed over, so a partly stored preset can be removed too.
    if (found != presets->end()) presets->erase(found);
  }
  return write(cameraID, *presets);
}
