#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Keys and conditions shared by the settings-file reader and writer.

inline constexpr std::string_view kVersionKey = "kvtQuillmarkSettingsVersion";
inline constexpr std::string_view kNameKey = "name";
inline constexpr size_t kColorMatrixBytes = 36;

inline constexpr std::array<std::string_view, 4> kCropRectKeys = {
    "cropRectX", "cropRectY", "cropRectWidth", "cropRectHeight"};

// Input kinds whose profile the file carries itself (0, and 15 to 21 set by callers).
inline bool isEmbeddedInputKind(int32_t kind) { return kind == 0 || (kind >= 15 && kind <= 21); }
