// Demosaicing quality on natural photographs. Each sample photograph is turned into linear
// light (16 bits), sampled through an RGGB filter and through the 6 x 6 X-Trans filter, and
// demosaiced by every method code of that sensor kind; the colour PSNR against the linear
// photograph, 8 pixels from each edge left out and each channel's gain fitted by least
// squares, is printed per photograph and as the mean, next to bilinear interpolation, with
// the time per megapixel (wall clock, and processor time over all threads). The methods
// that render grey (the monochrome and black-and-white codes of both sensor kinds) are
// measured on the green channel only, marked "(green)", next to bilinear green. The mosaics
// have no second frame, so the dual-pixel codes show their plain v4 methods.
// Usage: demosaic_quality_bench [PHOTO_FOLDER]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "bench/sample_photos.h"
#include "demosaic/demosaic_dispatch.h"
#include "tests/support/mosaic.h"
#include "tests/support/test_chart.h"

namespace {

using test_support::CfaLayout;
using test_support::RgbImage;

constexpr int kTrim = 2;    // the band drivers' smallest trim
constexpr int kBorder = 8;  // pixels left out at each edge of the photograph
constexpr uint16_t kWhite = 65535;

// Every method code of the demosaic menu, with the codes that fall to the default.
struct Code {
  int code;
  const char* title;
  bool green_only = false;  // a monochrome rendering, measured on green
};
constexpr Code kBayerCodes[] = {
    {0, "default (HiFi 26.5)"},
    {2500, "HiFi 26.5"},
    {200, "v2 Standard"},
    {210, "v2 Soft Look"},
    {300, "v3 Detail+"},
    {310, "v3 Standard"},
    {320, "v3 Smooth"},
    {330, "v3 Ultimate"},
    {350, "v4 Detail+"},
    {352, "v4 Detail+ Dual Pixel Half Pixel"},
    {353, "v4 Detail+ Dual Pixel Dynamic Range Ext"},
    {360, "v4 Smoother"},
    {362, "v4 Smoother Dual Pixel Half Pixel"},
    {363, "v4 Smoother Dual Pixel Dynamic Range Ext"},
    {400, "v3 Monochrome Detail+", true},
    {410, "v3 Monochrome", true},
    {420, "v3 Monochrome Smooth", true},
    {510, "HiFi 26.5 - B&W Red", true},
    {511, "HiFi 26.5 - B&W Green", true},
    {512, "HiFi 26.5 - B&W Blue", true},
    {513, "HiFi 26.5 - B&W Yellow", true},
    {514, "HiFi 26.5 - B&W Orange", true},
    {515, "HiFi 26.5 - B&W Flat HDR", true},
    {516, "HiFi 26.5 - B&W (516, no menu item)", true},
    {517, "HiFi 26.5 - B&W (517, no menu item)", true},
    {518, "HiFi 26.5 - B&W (518, no menu item)", true},
    {519, "HiFi 26.5 - B&W Neutral", true},
    {520, "HiFi 26.5 - B&W Sensor G", true},
    {521, "HiFi 26.5 - B&W IR", true},
    {522, "HiFi 26.5 - B&W Red Dark", true},
    {550, "None 26.10", true},
    {551, "NonePlus 26.10", true},
    {552, "Legato 26.10", true},
};
constexpr Code kXTransCodes[] = {
    {300, "v3 Detail+ X-Trans"},          {310, "v3 Standard X-Trans"},
    {320, "v3 Smooth X-Trans"},           {200, "v2 Standard X-Trans"},
    {210, "v2 Soft Look X-Trans"},        {400, "v3 Monochrome Detail+ X-Trans", true},
    {410, "v3 Monochrome X-Trans", true}, {420, "v3 Monochrome Smooth X-Trans", true},
};

double srgb_to_linear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

RgbImage linear_light(const RgbImage& photo) {
  RgbImage linear{photo.width, photo.height, kWhite, {}};
  linear.samples.reserve(photo.samples.size());
  for (uint16_t v : photo.samples) {
    const double unit = srgb_to_linear(double(v) / photo.max_value);
    linear.samples.push_back(static_cast<uint16_t>(std::lround(unit * kWhite)));
  }
  return linear;
}

// PSNR over the pixels `border` inside the edges after scaling each channel of `test` by the
// gain that brings it closest to `truth`; channels `first` to `last`.
double gain_fitted_psnr(const RgbImage& truth, const RgbImage& test, int border, int first,
                        int last) {
  const auto at = [](const RgbImage& image, int64_t y, int64_t x, int c) {
    return double(image.samples[size_t((y * image.width + x) * 3 + c)]);
  };
  double error = 0;
  int64_t count = 0;
  for (int c = first; c <= last; ++c) {
    double cross = 0, own = 0;
    for (int64_t y = border; y < truth.height - border; ++y) {
      for (int64_t x = border; x < truth.width - border; ++x) {
        cross += at(truth, y, x, c) * at(test, y, x, c);
        own += at(test, y, x, c) * at(test, y, x, c);
      }
    }
    const double gain = own > 0 ? cross / own : 1.0;
    for (int64_t y = border; y < truth.height - border; ++y) {
      for (int64_t x = border; x < truth.width - border; ++x, ++count) {
        const double d = at(truth, y, x, c) - gain * at(test, y, x, c);
        error += d * d;
      }
    }
  }
  const double mse = error / double(count);
  return mse > 0 ? 10.0 * std::log10(double(kWhite) * kWhite / mse) : INFINITY;
}

// Bilinear X-Trans demosaicing: each missing colour is the mean of that colour's samples in
// the 3 x 3 neighbourhood, or the 5 x 5 one when the smaller holds none.
RgbImage bilinear_xtrans(const std::vector<uint16_t>& cfa, int width, int height) {
  const auto colour = [](int64_t y, int64_t x) {
    return test_support::kXTransLayout[size_t(y % 6)][size_t(x % 6)];
  };
  RgbImage out{width - 2 * kTrim, height - 2 * kTrim, kWhite, {}};
  out.samples.resize(size_t(out.width) * size_t(out.height) * 3);
  for (int64_t y = kTrim; y < height - kTrim; ++y) {
    for (int64_t x = kTrim; x < width - kTrim; ++x) {
      uint16_t* pixel = &out.samples[size_t(((y - kTrim) * out.width + x - kTrim) * 3)];
      for (int c = 0; c < 3; ++c) {
        int64_t sum = 0, count = 0;
        for (int64_t radius = 1; radius <= 2 && count == 0; ++radius) {
          for (int64_t sy = std::max<int64_t>(y - radius, 0);
               sy <= std::min<int64_t>(y + radius, height - 1); ++sy) {
            for (int64_t sx = std::max<int64_t>(x - radius, 0);
                 sx <= std::min<int64_t>(x + radius, width - 1); ++sx) {
              if (colour(sy, sx) != c) continue;
              sum += cfa[size_t(sy * width + sx)];
              ++count;
            }
          }
        }
        pixel[c] =
            colour(y, x) == c ? cfa[size_t(y * width + x)] : uint16_t((sum + count / 2) / count);
      }
    }
  }
  return out;
}

RgbImage bilinear_bayer(const std::vector<uint16_t>& cfa, int width, int height) {
  return test_support::bilinear_demosaic(cfa, width, height, CfaLayout::rggb, kTrim);
}

std::vector<uint16_t> mosaic_bayer(const RgbImage& image) {
  return test_support::mosaic(image, CfaLayout::rggb);
}

std::vector<uint16_t> mosaic_xtrans(const RgbImage& image) {
  return test_support::mosaic_xtrans(image, test_support::kXTransLayout);
}

void describe_bayer(_QVImageInfo& info) {
  info.filters = test_support::bayer_filters(CfaLayout::rggb);
}

void describe_xtrans(_QVImageInfo& info) {
  info.filters = kFiltersXTrans;
  info.fuji.is_fuji_xtrans = true;
  for (size_t r = 0; r < 6; ++r) {
    for (size_t c = 0; c < 6; ++c) info.xtrans[r][c] = test_support::kXTransLayout[r][c];
  }
}

// A sensor kind: its filter, its method codes and its bilinear baseline.
struct Sensor {
  const char* name;
  std::span<const Code> codes;
  std::vector<uint16_t> (*mosaic)(const RgbImage&);
  void (*describe)(_QVImageInfo&);
  RgbImage (*bilinear)(const std::vector<uint16_t>&, int, int);
};

constexpr Sensor kSensors[] = {
    {"Bayer (RGGB)", kBayerCodes, mosaic_bayer, describe_bayer, bilinear_bayer},
    {"X-Trans", kXTransCodes, mosaic_xtrans, describe_xtrans, bilinear_xtrans},
};

// The photograph demosaiced by `code` from its mosaic; empty when the code does not run.
std::vector<uint16_t> demosaic(const Sensor& sensor, std::vector<uint16_t> cfa, int width,
                               int height, int code) {
  std::vector<uint16_t> out(size_t(width - 2 * kTrim) * size_t(height - 2 * kTrim) * 3);
  _QVImageInfo info{};
  info.geometry.width = width;
  info.geometry.height = height;
  info.geometry.left_trim = info.geometry.right_trim = info.geometry.top_trim =
      info.geometry.bottom_trim = kTrim;
  sensor.describe(info);
  info.colors = 3;
  info.use_bag_interpolation = 1;
  info.levels.final_maximum = kWhite;
  info.colour.camera_red = info.colour.camera_green = info.colour.camera_blue = 1.0f;
  info.cfa_pix = cfa.data();
  info.cfa_pix_size = cfa.size() * 2;
  info.img_pix = out.data();
  info.img_pix_size = out.size() * 2;
  if (demosaic_dispatch(&info, code) != 0) out.clear();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<RgbImage> photos;
  try {
    for (const RgbImage& photo : bench::read_sample_photos(argc, argv))
      photos.push_back(linear_light(photo));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  for (const Sensor& sensor : kSensors) {
    std::vector<RgbImage> truths;
    std::vector<std::vector<uint16_t>> mosaics;
    double megapixels = 0;
    for (const RgbImage& linear : photos) {
      mosaics.push_back(sensor.mosaic(linear));
      truths.push_back(test_support::crop(linear, kTrim, kTrim, linear.width - 2 * kTrim,
                                          linear.height - 2 * kTrim));
      megapixels += double(linear.width) * linear.height / 1e6;
    }
    std::printf("\n%s\n%-6s %-42s", sensor.name, "code", "method");
    for (const char* name : bench::kSamplePhotos) std::printf(" %10s", name);
    std::printf(" %10s %8s %8s\n", "mean dB", "ms/MP", "cpu ms/MP");

    const auto row = [&](const char* code, const char* title, bool green_only, const auto& run) {
      std::printf("%-6s %-42s", code, title);
      double sum = 0, seconds = 0, cpu_seconds = 0;
      for (size_t i = 0; i < truths.size(); ++i) {
        const RgbImage& truth = truths[i];
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpu_start = std::clock();
        const std::vector<uint16_t> out = run(i);
        cpu_seconds += double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (out.empty()) {
          std::printf(" %10s\n", "not built");
          return;
        }
        const int first = green_only ? 1 : 0, last = green_only ? 1 : 2;
        const double psnr = gain_fitted_psnr(
            truth, RgbImage{truth.width, truth.height, kWhite, out}, kBorder - kTrim, first, last);
        sum += psnr;
        std::printf(" %10.2f", psnr);
      }
      std::printf(" %10.2f %8.1f %8.1f\n", sum / double(truths.size()), 1000 * seconds / megapixels,
                  1000 * cpu_seconds / megapixels);
    };
    const auto bilinear = [&](size_t i) {
      const RgbImage& t = truths[i];
      return sensor.bilinear(mosaics[i], t.width + 2 * kTrim, t.height + 2 * kTrim).samples;
    };
    // One untimed run first, so that the first timed method does not pay for starting the
    // worker threads and their memory.
    demosaic(sensor, mosaics[0], truths[0].width + 2 * kTrim, truths[0].height + 2 * kTrim,
             sensor.codes[0].code);
    row("-", "bilinear", false, bilinear);
    if (std::any_of(sensor.codes.begin(), sensor.codes.end(),
                    [](const Code& c) { return c.green_only; })) {
      row("-", "bilinear (green)", true, bilinear);
    }
    for (const Code& c : sensor.codes) {
      const std::string title = c.green_only ? std::string(c.title) + " (green)" : c.title;
      row(std::to_string(c.code).c_str(), title.c_str(), c.green_only, [&](size_t i) {
        return demosaic(sensor, mosaics[i], truths[i].width + 2 * kTrim,
                        truths[i].height + 2 * kTrim, c.code);
      });
    }
  }
  return 0;
}
