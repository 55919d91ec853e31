/*
 * Draws synthetic RGB charts, samples them through a colour filter pattern and measures how close
 * a reconstruction comes to the original. A chart from make_chart goes through mosaic or
 * mosaic_xtrans into a plane with one sample per pixel, and bilinear_demosaic turns a Bayer plane
 * back into RGB. That result loses its trim on each side, so the chart must be cropped by the same
 * amount before colour_psnr compares the two. RGB images are interleaved, three samples per pixel,
 * row after row.
 */
#include "tests/support/mosaic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace test_support {
namespace {

// The 64-bit row keeps the product from overflowing int. In an image 100 wide, row 2, column 3,
// channel 1 is sample (200 + 3) * 3 + 1 = 610.
size_t index_of(const RgbImage& image, int64_t row, int64_t col, int channel) {
  return static_cast<size_t>((row * image.width + col) * 3 + channel);
}

RgbImage blank(int width, int height, int max_value) {
  return RgbImage{width, height, max_value,
                  std::vector<uint16_t>(static_cast<size_t>(int64_t{width} * height * 3))};
}

// Clamps before scaling, so the result never exceeds white; 0.5 with white 1023 gives 511.5 and
// rounds to 512.
uint16_t to_sample(double value, uint16_t white) {
  return static_cast<uint16_t>(std::lround(std::clamp(value, 0.0, 1.0) * white));
}

// 24 patch colours, components in 0 .. 1.
constexpr double kPatchColours[24][3] = {
    {0.45, 0.32, 0.26}, {0.76, 0.58, 0.50}, {0.36, 0.48, 0.61}, {0.35, 0.42, 0.25},
    {0.51, 0.50, 0.69}, {0.38, 0.74, 0.67}, {0.85, 0.47, 0.18}, {0.29, 0.36, 0.65},
    {0.76, 0.33, 0.38}, {0.36, 0.24, 0.42}, {0.62, 0.73, 0.25}, {0.89, 0.63, 0.18},
    {0.17, 0.24, 0.58}, {0.27, 0.58, 0.29}, {0.69, 0.19, 0.22}, {0.93, 0.78, 0.13},
    {0.73, 0.33, 0.59}, {0.02, 0.52, 0.65}, {0.95, 0.95, 0.94}, {0.78, 0.79, 0.79},
    {0.63, 0.63, 0.63}, {0.48, 0.48, 0.48}, {0.33, 0.33, 0.34}, {0.20, 0.20, 0.20}};

// Separable Gaussian blur of a plane, edges extended.
void blur(std::vector<double>& plane, int64_t width, int64_t height, double sigma) {
  // Three sigma on each side: sigma 1.5 gives radius 5 and a kernel of 11 weights.
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
  double total = 0;
  for (int k = -radius; k <= radius; ++k) {
    total += kernel[static_cast<size_t>(k + radius)] = std::exp(-k * k / (2 * sigma * sigma));
  }
  // Weights that sum to 1 leave flat areas at their value.
  for (double& k : kernel) k /= total;
  // The passes need a second buffer, because writing in place would feed blurred samples into
  // their neighbours.
  std::vector<double> pass(plane.size());
  const auto run = [&](const std::vector<double>& in, std::vector<double>& out, bool across) {
    for (int64_t y = 0; y < height; ++y) {
      for (int64_t x = 0; x < width; ++x) {
        double sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          // Positions outside the plane repeat the nearest edge sample.
          const int64_t sx = across ? std::clamp<int64_t>(x + k, 0, width - 1) : x;
          const int64_t sy = across ? y : std::clamp<int64_t>(y + k, 0, height - 1);
          sum += kernel[static_cast<size_t>(k + radius)] * in[static_cast<size_t>(sy * width + sx)];
        }
        out[static_cast<size_t>(y * width + x)] = sum;
      }
    }
  };
  // Rows first into the buffer, then columns back into the plane.
  run(plane, pass, true);
  run(pass, plane, false);
}

RgbImage soft_patches(int width, int height, uint16_t white) {
  constexpr int64_t kPatch = 24;
  RgbImage image = blank(width, height, white);
  for (int ch = 0; ch < 3; ++ch) {
    std::vector<double> plane(static_cast<size_t>(int64_t{width} * height));
    for (int64_t y = 0; y < height; ++y) {
      for (int64_t x = 0; x < width; ++x) {
        // Each patch row starts 7 colours further on: row 30, column 50 lies in patch row 1,
        // column 2 and takes colour 7 + 2 = 9. The factor 0.9 keeps the brightest component at
        // 0.855, below white.
        plane[static_cast<size_t>(y * width + x)] =
            0.9 * kPatchColours[(y / kPatch * 7 + x / kPatch) % 24][ch];
      }
    }
    // Softens the patch edges; each channel is blurred on its own before it is interleaved.
    blur(plane, width, height, 1.5);
    for (size_t i = 0; i < plane.size(); ++i)
      image.samples[i * 3 + ch] = to_sample(plane[i], white);
  }
  return image;
}

RgbImage colour_waves(int width, int height, uint16_t white) {
  constexpr double kTurn = 2 * std::numbers::pi;
  RgbImage image = blank(width, height, white);
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      // Ranges from 0.12 to 0.88, as the two waves add at most 0.38 to the middle value.
      const double light = 0.5 + 0.28 * std::sin(kTurn * (x * 0.043 + y * 0.027)) +
                           0.1 * std::sin(kTurn * (x * 0.011 - y * 0.019));
      const double hue = kTurn * (0.7 * x / width + 0.5 * y / height);
      for (int ch = 0; ch < 3; ++ch) {
        // The channels lie a third of a turn apart, so the tint varies in colour. At most 0.8 *
        // 0.88 * 1.3 = 0.92 reaches to_sample, so nothing is clipped.
        const double tint = 1 + 0.3 * std::cos(hue + (ch - 1) * kTurn / 3);
        image.samples[index_of(image, y, x, ch)] = to_sample(0.8 * light * tint, white);
      }
    }
  }
  return image;
}

// Rings whose frequency rises to 0.2 cycles per pixel in the corners.
RgbImage zone_plate(int width, int height, uint16_t white) {
  constexpr double kTint[3][2] = {{0.85, 0.0}, {0.9, 0.0}, {0.6, 0.1}};  // gain, offset
  const double cx = (width - 1) / 2.0;
  const double cy = (height - 1) / 2.0;
  // A phase of pi * k * r^2 has a local frequency of k * r cycles per pixel, so dividing by the
  // centre-to-corner distance gives 0.2 there.
  const double k = 0.2 / std::hypot(cx, cy);
  RgbImage image = blank(width, height, white);
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      const double light = 0.5 + 0.35 * std::cos(std::numbers::pi * k * r2);
      for (int ch = 0; ch < 3; ++ch) {
        image.samples[index_of(image, y, x, ch)] =
            to_sample(kTint[ch][0] * light + kTint[ch][1], white);
      }
    }
  }
  return image;
}

// Each site keeps the sample of its filter's colour, colour_at(row, column).
template <class ColourAt>
std::vector<uint16_t> sample_through(const RgbImage& image, ColourAt colour_at) {
  // One sample per pixel, in the row order of the image.
  std::vector<uint16_t> plane(static_cast<size_t>(int64_t{image.width} * image.height));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      plane[static_cast<size_t>(int64_t{y} * image.width + x)] =
          image.samples[index_of(image, y, x, colour_at(y, x))];
    }
  }
  return plane;
}

}  // namespace

const char* cfa_layout_name(CfaLayout layout) {
  switch (layout) {
    case CfaLayout::rggb:
      return "rggb";
    case CfaLayout::bggr:
      return "bggr";
    case CfaLayout::grbg:
      return "grbg";
    case CfaLayout::gbrg:
      return "gbrg";
  }
  return "?";
}

uint32_t bayer_filters(CfaLayout layout) {
  // Two bits per site of the 2x2 block, the top-left site in the low bits; repeated.
  uint32_t code = 0;
  // Runs backwards so that site 0 is shifted least. If the sites have colours 0, 1, 1, 2, the byte
  // is 10 01 01 00 in binary, or 0x94.
  for (int site = 3; site >= 0; --site) {
    code = code << 2 | static_cast<uint32_t>(cfa_color(layout, site >> 1, site & 1));
  }
  // Copies the byte into all four bytes: 0x94 becomes 0x94949494.
  return code * 0x01010101u;
}

std::vector<uint16_t> mosaic(const RgbImage& image, CfaLayout layout) {
  return sample_through(image, [layout](int y, int x) { return cfa_color(layout, y, x); });
}

std::vector<uint16_t> mosaic_xtrans(const RgbImage& image, const XTransLayout& layout) {
  // The 6x6 pattern repeats from the top left corner of the image.
  return sample_through(
      image, [&layout](int y, int x) { return int{layout[size_t(y % 6)][size_t(x % 6)]}; });
}

RgbImage bilinear_demosaic(const std::vector<uint16_t>& cfa, int width, int height,
                           CfaLayout layout, int trim) {
  // At least one pixel must go on each side, or the 3x3 window below would read outside the plane.
  trim = std::max(trim, 1);
  // An image too small for the trim gives an empty result.
  RgbImage out = blank(std::max(0, width - 2 * trim), std::max(0, height - 2 * trim), 65535);
  for (int y = trim; y < height - trim; ++y) {
    for (int x = trim; x < width - trim; ++x) {
      int64_t sum[3] = {0, 0, 0};
      int64_t count[3] = {0, 0, 0};
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int colour = cfa_color(layout, y + dy, x + dx);
          sum[colour] += cfa[static_cast<size_t>(int64_t{y + dy} * width + x + dx)];
          ++count[colour];
        }
      }
      const int own = cfa_color(layout, y, x);
      for (int ch = 0; ch < 3; ++ch) {
        // The site's own colour is kept exactly; the other two are the rounded mean of their
        // samples in the window: 10 and 13 give (23 + 1) / 2 = 12. A 3x3 window on a Bayer pattern
        // holds every colour, so the count is not zero.
        const int64_t value = ch == own ? cfa[static_cast<size_t>(int64_t{y} * width + x)]
                                        : (sum[ch] + count[ch] / 2) / count[ch];
        out.samples[index_of(out, y - trim, x - trim, ch)] = static_cast<uint16_t>(value);
      }
    }
  }
  return out;
}

// The rectangle must lie inside the image, as nothing is checked here.
RgbImage crop(const RgbImage& image, int left, int top, int width, int height) {
  RgbImage out = blank(width, height, image.max_value);
  for (int y = 0; y < height; ++y) {
    std::copy_n(image.samples.begin() + static_cast<int64_t>(index_of(image, top + y, left, 0)),
                int64_t{width} * 3,
                out.samples.begin() + static_cast<int64_t>(index_of(out, y, 0, 0)));
  }
  return out;
}

RgbImage downscale_half(const RgbImage& image) {
  // An odd last row or column is dropped: a width of 5 becomes 2.
  RgbImage out = blank(image.width / 2, image.height / 2, image.max_value);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const int sum = image.samples[index_of(image, 2 * y, 2 * x, ch)] +
                        image.samples[index_of(image, 2 * y, 2 * x + 1, ch)] +
                        image.samples[index_of(image, 2 * y + 1, 2 * x, ch)] +
                        image.samples[index_of(image, 2 * y + 1, 2 * x + 1, ch)];
        // Adding 2 rounds to the nearest value: a sum of 10 gives 3.
        out.samples[index_of(out, y, x, ch)] = static_cast<uint16_t>((sum + 2) / 4);
      }
    }
  }
  return out;
}

// Loops over the size of truth, so test must be at least as large. The border is left out on all
// four sides.
double colour_psnr(const RgbImage& truth, const RgbImage& test, int border) {
  double squares = 0;
  int64_t count = 0;
  for (int y = border; y < truth.height - border; ++y) {
    for (int x = border; x < truth.width - border; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const double diff = double(truth.samples[index_of(truth, y, x, ch)]) -
                            double(test.samples[index_of(test, y, x, ch)]);
        squares += diff * diff;
        ++count;
      }
    }
  }
  // Identical images, or a border that leaves no pixels, give infinity rather than a division by
  // zero.
  if (count == 0 || squares == 0) return std::numeric_limits<double>::infinity();
  const double peak = truth.max_value;
  // The peak comes from truth alone: with a peak of 255 and a mean squared error of 1 the result
  // is about 48.1 dB.
  return 10 * std::log10(peak * peak / (squares / double(count)));
}

const char* chart_name(Chart chart) {
  switch (chart) {
    case Chart::kColourWaves:
      return "colour_waves";
    case Chart::kSoftPatches:
      return "soft_patches";
    case Chart::kZonePlate:
      return "zone_plate";
  }
  return "?";
}

RgbImage make_chart(Chart chart, int width, int height, uint16_t white) {
  switch (chart) {
    case Chart::kColourWaves:
      return colour_waves(width, height, white);
    case Chart::kSoftPatches:
      return soft_patches(width, height, white);
    case Chart::kZonePlate:
      return zone_plate(width, height, white);
  }
  // Reached only for a value outside the enumeration, which gives an all-zero image.
  return blank(width, height, white);
}

}  // namespace test_support
