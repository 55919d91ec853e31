#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// Names of settings files: extensions, camera-default names and the ISO series.

// The folder beside images that holds their settings files when settings are kept there.
inline constexpr const char* kSettingsSubfolderName = "Ostravel Rezaruvav Settings";

// True when the name's extension, in lower case, is "kwpre", "kwsf" or "qmsf".
bool hasSettingsExtension(const std::filesystem::path& path);

// The path a settings file is written to: unchanged with a settings extension, else with
// ".kwsf" (whole settings) or ".kwpre" (a partial preset) appended.
std::filesystem::path settingsFilePath(const std::filesystem::path& path, bool whole_settings);

// A camera model or other text from image metadata made safe as one file-name component:
// "/", NUL and other control characters become "_", and so do leading dots, so the name
// cannot climb out of its folder or hide itself. An empty text stays empty.
std::string settingsNameComponent(std::string_view text);

// The ISO values camera defaults are made for, ascending.
std::span<const int32_t> cameraDefaultIsoSeries();

// Where an image's ISO starts the search down the series.
int32_t cameraDefaultIsoStart(int64_t iso);

// The shipped default used when none is named after the model.
std::string_view cameraDefaultFallbackName(std::string_view make, std::string_view model);
