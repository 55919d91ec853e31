#pragma once

#include <filesystem>

// Writes the application's own profiles, built from their primaries, whites and tone curves,
// into `icc_folder`: "BasicProfiles" (sRGB, Display P3, Adobe RGB (1998), ProPhoto RGB) and
// "OutputProfiles" (ProPhoto primaries with the sRGB curve, and the internal RGB space with
// the sRGB curve) as the catalogue and the application look for them. False when a profile
// cannot be built or written.
bool write_application_profiles(const std::filesystem::path& icc_folder);
