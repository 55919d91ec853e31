#pragma once

#include <filesystem>

#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"

// Moves the support folder of the product's former name: when `support` holds no
// "Ostravel Rezaruvav" folder but a "Quillmark" one, the latter is copied whole. A failed copy
// is passed over.
void migrateSupportFolder(const std::filesystem::path& support);

// The 72 preference defaults every other part reads its preferences against.
foundation::PlistDictionary registeredPreferenceDefaults();

// A stored "ImageSettingsLocation" of 1 or 2 becomes "ImageSettingsLocationV3" 2 or 3 when
// that has no stored value; the former key stays.
void convertSettingsLocation(foundation::UserDefaults& defaults);

// The class-level start: folder migration, registered defaults, location conversion; then
// the per-run reset of the process-and-overwrite warning.
void runApplicationStartup(foundation::UserDefaults& defaults,
                           const std::filesystem::path& support);
