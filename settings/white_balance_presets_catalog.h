#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/property_list.h"

// The user's own white-balance presets per camera: one property-list file per camera
// identifier in the "White Balance Presets" folder, each read once and then kept. Callers are
// the settings panel and the processor's threads; one lock covers every operation.
class QVWBPresetsCatalog {
 public:
  static QVWBPresetsCatalog& sharedWBPresetsCatalog();

  // Presets kept in `folder` (created when missing, on the first save).
  explicit QVWBPresetsCatalog(std::filesystem::path folder);
  QVWBPresetsCatalog(const QVWBPresetsCatalog&) = delete;
  QVWBPresetsCatalog& operator=(const QVWBPresetsCatalog&) = delete;

  // True with the three multipliers written when the camera has the preset (codes 5 to 9
  // and 12); false with them untouched.
  bool loadPreset(int32_t preset, std::string_view cameraID, float* red, float* green, float* blue);
  // Stores the preset and rewrites the camera's file; false for a code that names no preset
  // or a failed write (the change stays in effect until the process ends).
  bool savePreset(int32_t preset, std::string_view cameraID, float red, float green, float blue);
  // Removes the preset and rewrites the file; true for a camera without presets.
  bool removePreset(int32_t preset, std::string_view cameraID);

 private:
  // The camera's table entry, read from its file on first use; null when it has none and
  // `create` is false.
  foundation::PlistDictionary* presetsFor(std::string_view cameraID, bool create);
  bool write(std::string_view cameraID, const foundation::PlistDictionary& presets) const;
  std::filesystem::path fileFor(std::string_view cameraID) const;

  const std::filesystem::path folder_;
  std::mutex catalogLock_;
  foundation::PlistDictionary catalog_;
};

inline constexpr std::string_view kWBPresetsSaveFailedTitle =
    "Unable to Save Camera White Balance Presets";
inline constexpr std::string_view kWBPresetsSaveFailedMessage =
    "The camera presets file failed to be saved to disk. The disk may be full or your "
    "Application Support folder may be locked.";
