#pragma once

#include <filesystem>

#include "color/raw_camera_model.h"

// Writes the application's own profiles, built from their primaries, whites and tone curves,
// into `icc_folder`: "BasicProfiles" (sRGB, Display P3, Adobe RGB (1998), ProPhoto RGB) and
// "OutputProfiles" (ProPhoto primaries with the sRGB curve, and the internal RGB space with
// the sRGB curve) as the catalogue and the application look for them. False when a profile
// cannot be built or written.
bool writeApplicationProfiles(const std::filesystem::path& icc_folder);

// Writes the fourteen raw input profiles the settings know by description ("Generic RAW",
// "Generic RAW Ext Gamut" and "RAW Small|Medium|Wide Gamut - Gamma 1.0|1.4|1.8|2.2") into
// `icc_folder`'s "InputProfiles": matrix profiles of the white-balanced camera RGB that
// `cameraToSrgb` turns into linear sRGB. False when a profile cannot be built or written.
bool writeRawInputProfiles(const std::filesystem::path& icc_folder,
                              const ColorMatrix3& cameraToSrgb);
