/*
 * Decides the file names that settings are looked up and saved under. Saving passes a path through
 * settingsFilePath, camera text is cleaned by settingsNameComponent before it joins a folder, and
 * the ISO and fallback functions supply the search order for camera defaults. The functions keep
 * no state and touch no disk.
 */
#include "settings/settings_file_names.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr int32_t kIsoSeries[] = {50,  100, 125, 160,  200,  250,  320, 400,
                                  500, 640, 800, 1000, 1250, 1600, 3200};

// From this ISO on the search starts at 3200 rather than 1600.
constexpr int64_t kIsoStepTo3200 = 2000;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

bool hasSettingsExtension(const std::filesystem::path& path) {
  const std::string extension = lower(path.extension().string());
  return extension == ".kwpre" || extension == ".kwsf" || extension == ".qmsf";
}

std::filesystem::path settingsFilePath(const std::filesystem::path& path, bool whole_settings) {
  if (hasSettingsExtension(path)) return path;
  // The extension is appended, not swapped, so "look.v2" becomes "look.v2.kwsf" and keeps its own
  // dot.
  std::filesystem::path extended = path;
  extended += whole_settings ? ".kwsf" : ".kwpre";
  return extended;
}

std::string settingsNameComponent(std::string_view text) {
  std::string name(text);
  for (char& c : name) {
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  }
  // The loop stops at the first character that is not a dot: "..a.b" becomes "__a.b".
  for (char& c : name) {
    if (c != '.') break;
    c = '_';
  }
  return name;
}

std::span<const int32_t> cameraDefaultIsoSeries() { return kIsoSeries; }

// An ISO of 1999 starts at 1600 and 2000 starts at 3200; anything below 50 starts at 50.
int32_t cameraDefaultIsoStart(int64_t iso) {
  if (iso >= kIsoStepTo3200) return 3200;
  int32_t start = kIsoSeries[0];
  for (const int32_t value : kIsoSeries) {
    if (iso >= value) start = value;
  }
  return start;
}

std::string_view cameraDefaultFallbackName(std::string_view make, std::string_view model) {
  std::string_view name = "Generic";
  if (model.find(" (DNG-Linear)") != std::string_view::npos) {
    name = "GenericDNG_Linear";
  } else if (model.find(" (DNG-RAW)") != std::string_view::npos) {
    name = "GenericDNG_RAW";
  }
  // The make is tested after the DNG suffixes, so a matching make replaces a generic DNG name.
  if (make == "Canon" && model.size() >= 6 &&
      (model.substr(0, 6) == "EOS-1D" || model.substr(0, 6) == "EOS D2")) {
    name = "Canon1Dx";
  } else if (make == "Imacon") {
    name = "ImaconDefault";
  } else if (make == "Leaf") {
    name = "LeafDefault";
  } else if (make == "Sinar AG" || make == "Sinar") {
    name = "SinarDefault";
  }
  return name;
}
