#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/settingspanel/curve_controls.h"

// Reading curve files into a curve family and writing a family as a curves file, as the open
// and save panels of the curves and tone-curve editors do once a file is chosen. `tone` names
// the tone-curve family, else the RGB and Lab curves.

inline constexpr const char* kLastCurvesDirKey = "lastCurvesDir";
inline constexpr const char* kLastToneCurvesDirKey = "lastToneCurvesDir";
inline constexpr const char* kCurvesFileProposedName = "MyCurves";

// The file extensions each open panel offers.
std::vector<std::string> curve_file_extensions(bool tone);

// Remembers the file's folder, then reads the file by its type into the family: a damaged file
// changes nothing (with an alert for curves and transfer-function files).
void load_curves_file(CurveControls& controls, const std::filesystem::path& path, bool tone);

// Writes the family as a curves file (".acv" added when missing), replacing a file at the path
// only once the new one is complete. False, after an alert, when nothing was written.
bool save_curves_file(CurveControls& controls, std::filesystem::path path, bool tone);
