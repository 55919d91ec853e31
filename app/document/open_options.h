#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/prompt_port.h"

namespace foundation {
class UserDefaults;
}

// How raw files are cropped when read: the raw-size popup's tag and the four trims the user
// types (pixels, in the order left, right, top, bottom).
struct RawSizeOptions {
  int64_t tag = 0;
  std::array<int64_t, 4> trims{};
  bool operator==(const RawSizeOptions&) const = default;
};

// The popup's tags with a meaning of their own.
inline constexpr int64_t kRawSizeCameraCrop = 0;
inline constexpr int64_t kRawSizeWholeSensor = 10;
inline constexpr int64_t kRawSizeUserTrims = 20;

// Which of the raw-size controls a popup tag shows: the trim fields with their labels, and the
// warning about the whole sensor.
struct RawSizeVisibility {
  bool trims = false;
  bool warning = false;
  bool operator==(const RawSizeVisibility&) const = default;
};
RawSizeVisibility rawSizeVisibility(int64_t tag);

// The open panel's options view as the preferences keep it.
struct OpenOptions {
  bool recursive = false;
  bool rawImagesOnly = false;
  // The box says "do not combine": on when pixel-shift images are not combined.
  bool dontCombinePixelShift = true;
  bool teleconverterCrop = false;
  int64_t appleRawTag = 0;
  bool disclosed = true;
  RawSizeOptions rawSize;
  bool operator==(const OpenOptions&) const = default;
};
// File ▸ Open's panel or the batch window's Choose Files: each keeps whether its options are
// shown under a preference of its own.
enum class OpenPanelKind { Documents, Batch };
OpenOptions readOpenOptions(const foundation::UserDefaults& defaults,
                            OpenPanelKind kind = OpenPanelKind::Documents);
void storeOpenOptions(foundation::UserDefaults& defaults, const OpenOptions& options,
                      OpenPanelKind kind = OpenPanelKind::Documents);
// Whether the options are shown, alone: the batch window's panel keeps its options only on OK.
void storeOpenOptionsDisclosed(foundation::UserDefaults& defaults, bool disclosed,
                               OpenPanelKind kind);

// The folder the open panel starts in: the last one opened from, while it still exists.
std::optional<std::filesystem::path> openPanelStartFolder(const foundation::UserDefaults& defaults);
// After opening: the last chosen path (a folder) or its folder (a file) is where the next
// panel starts; a last path that no longer exists changes nothing.
void rememberOpenFolder(foundation::UserDefaults& defaults, const std::vector<std::string>& chosen);

// Sending opened files to the batch window instead of the image window: turning it on asks
// first (after `beep`), turning it off removes the preference.
void sendOpenFileEventsTo(bool toBatch, foundation::UserDefaults& defaults, PromptPort& prompt,
                          const std::function<void()>& beep);
// Whether open requests go to the batch window: only while the preference says YES, as the
// menu's mark shows it.
bool opensIntoBatchWindow(const foundation::UserDefaults& defaults);
