#pragma once

#include <array>
#include <optional>
#include <vector>

#include "color/camera_color_table.h"

// 3x3 matrices in double precision, row-major, acting on column vectors.
using ColorMatrix3 = std::array<double, 9>;

// The typical camera the raw input profiles describe: white-balanced camera RGB to linear sRGB
// (D65). For each three-colour camera of the table, camera-from-sRGB = XYZ-to-camera times
// sRGB-to-XYZ with each row divided by its sum (white-balanced white stays white), inverted;
// the result is the mean of these inverses. Cameras whose matrix cannot be balanced or
// inverted are left out; nullopt when none is left.
std::optional<ColorMatrix3> meanCameraToSrgb(const std::vector<CameraColorEntry>& table);

// Linear sRGB (D65) to CIE XYZ (D65), from the sRGB primaries and white.
ColorMatrix3 srgbToXyz();

// The camera-to-XYZ matrix with its colours pushed away from grey by `factor` (below 1: pulled
// towards it), keeping each colour's luminance and white's colour: m times
// (factor I + (1 - factor) 1 y), y being m's luminance row.
ColorMatrix3 scaleGamut(const ColorMatrix3& cameraToXyz, double factor);

ColorMatrix3 multiply(const ColorMatrix3& a, const ColorMatrix3& b);
std::optional<ColorMatrix3> invert(const ColorMatrix3& m);
