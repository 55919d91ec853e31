#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/synthetic_dng.h"
#include "tests/support/test_chart.h"

// The demosaic quality harness: RGB ground truth, sampled through a colour filter as it
// stands (no tone or level change), then compared with what a method makes of the samples.
namespace test_support {

inline constexpr std::array<CfaLayout, 4> kBayerLayouts = {CfaLayout::rggb, CfaLayout::bggr,
                                                           CfaLayout::grbg, CfaLayout::gbrg};
const char* cfa_layout_name(CfaLayout layout);  // "rggb", ...

// The decoder's CFA pattern code of a layout.
uint32_t bayer_filters(CfaLayout layout);

// The plane a sensor behind the filter would record: each site keeps its own colour's sample.
std::vector<uint16_t> mosaic(const RgbImage& image, CfaLayout layout);

// A 6 x 6 X-Trans layout as the cameras have it (0 red, 1 green, 2 blue): greens on two of
// every three sites of each row and column, isolated greens on rows and columns 1 and 4.
using XTransLayout = std::array<std::array<int8_t, 6>, 6>;
inline constexpr XTransLayout kXTransLayout = {{{1, 2, 1, 1, 0, 1},
                                                {0, 1, 0, 2, 1, 2},
                                                {1, 2, 1, 1, 0, 1},
                                                {1, 0, 1, 1, 2, 1},
                                                {2, 1, 2, 0, 1, 0},
                                                {1, 0, 1, 1, 2, 1}}};

// The plane behind an X-Trans filter whose layout starts at the image's top-left site.
std::vector<uint16_t> mosaic_xtrans(const RgbImage& image, const XTransLayout& layout);

// Bilinear demosaicing, the baseline: each missing colour is the mean of that colour's
// samples among the eight neighbours. Returns the image `trim` (at least 1) inside each edge.
RgbImage bilinear_demosaic(const std::vector<uint16_t>& cfa, int width, int height,
                           CfaLayout layout, int trim);

RgbImage crop(const RgbImage& image, int left, int top, int width, int height);

// Halves each side by averaging 2x2 blocks (a smaller stand-in for a large photograph).
RgbImage downscale_half(const RgbImage& image);

// The peak signal-to-noise ratio in dB of `test` against `truth` (same size) over all three
// channels of the pixels at least `border` inside the edges, with the truth's max_value as
// the peak; infinity when they agree.
double colour_psnr(const RgbImage& truth, const RgbImage& test, int border);

// Smooth synthetic ground truth with values up to `white`.
enum class Chart {
  kColourWaves,  // plane waves of brightness under slowly turning hues
  kSoftPatches,  // a grid of colour patches with soft edges
  kZonePlate,    // tinted rings of rising frequency
};
inline constexpr std::array<Chart, 3> kCharts = {Chart::kColourWaves, Chart::kSoftPatches,
                                                 Chart::kZonePlate};
const char* chart_name(Chart chart);
RgbImage make_chart(Chart chart, int width, int height, uint16_t white);

}  // namespace test_support
