#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Profile kinds as the settings record derives them from a profile's description, and the
// names under which settings files ask the profile list for a profile of a kind.

inline constexpr std::string_view kSettingsVersion = "1.1.0";
inline constexpr std::string_view kGenericRawProfileName = "Generic RAW";
inline constexpr std::string_view kNoDescription = "No Description";

inline constexpr int32_t kNoInputProfileKind = 0;
inline constexpr int32_t kSRGBProfileKind = 5;      // output kind without an output profile
inline constexpr int32_t kWorkingIsOutputKind = 6;  // the output profile serves as working one

// 1 to 14 from the exact description; 0 for any other.
int32_t inputProfileKind(std::string_view description);
// Working and output kinds 1 to 4 from the exact description, 5 for one that begins with
// "sRGB IEC61966-2.1"; 0 for any other.
int32_t rgbProfileKind(std::string_view description);
// "BestRGB", ..., "sRGB" for kinds 1 to 5, "None" for the others.
std::string_view rgbProfileKindName(int32_t kind);

// The profile-list names of input kinds 1 to 14 and of working or output kinds 1 to 4.
std::optional<std::string_view> inputProfileName(int32_t kind);
std::optional<std::string_view> rgbProfileName(int32_t kind);
