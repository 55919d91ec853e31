#pragma once

#include <filesystem>
#include <vector>

#include "color/camera_color_table.h"

// Writes the application's "DNG Color Defaults" into `folder`: for each three-colour camera of
// the table, "<maker> <model>.plist" holding its name as the unique camera model, its XYZ to
// camera matrix as colour matrix 1 under D65, and the table's black and white levels
// ("BlackLevel", "WhiteLevel") where it gives them. Four-colour cameras are left out: the
// colour specification holds three-colour matrices only. False when a file cannot be written.
bool writeDngColorDefaults(const std::filesystem::path& folder,
                              const std::vector<CameraColorEntry>& table);
