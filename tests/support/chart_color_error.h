#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace test_support {

// CIE Lab (D50) of the 24 patches of the colour checker chart as its maker publishes them, row
// by row from "dark skin" to "black".
using Lab = std::array<double, 3>;
extern const std::array<Lab, 24> kColorCheckerLabD50;
inline constexpr int kColorCheckerColumns = 6;
inline constexpr int kColorCheckerRows = 4;
// Patch 22, the middle grey ("neutral 5"): the patch a measurement balances on.
inline constexpr size_t kColorCheckerBalancePatch = 21;

// Where the patches lie in a developed image: the centre of the patch in row r and column c is
// (x + columnStep c, y + rowStep r); each is measured over a box of `box` x `box` pixels.
struct ChartLayout {
  int64_t x;
  int64_t y;
  int64_t columnStep;
  int64_t rowStep;
  int64_t box;
};

struct ChartError {
  std::array<double, 24> deltaE{};  // CIEDE2000 of each patch
  double mean = 0;
  double max = 0;
};

// How far the 16-bit sRGB image's patches lie from the chart's colours. Each patch's mean is
// taken in linear light over its box, the means are balanced so that the balance patch is
// neutral at its published lightness, and each is compared in Lab (D50, Bradford-adapted from
// the sRGB white) by CIEDE2000. Throws std::invalid_argument when a box leaves the image.
ChartError chart_color_error(const uint16_t* rgb, int64_t width, int64_t height,
                             const ChartLayout& layout);

// CIE XYZ (D50, white Y = 1) of a Lab colour, and linear sRGB (D65) of a D50 XYZ colour
// adapted to D65 (Bradford), for charts made from the published colours.
std::array<double, 3> lab_to_xyz_d50(const Lab& lab);
std::array<double, 3> xyz_d50_to_xyz_d65(const std::array<double, 3>& xyz);

}  // namespace test_support
