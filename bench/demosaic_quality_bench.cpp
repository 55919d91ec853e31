// Demosaicing quality on natural photographs. Each sample photograph is turned into linear
// light (16 bits), sampled through an RGGB filter and demosaiced by every Bayer method code;
// the colour PSNR against the linear photograph, 8 pixels from each edge left out and each
// channel's gain fitted by least squares, is printed per photograph and as the mean, next to
// bilinear interpolation. Usage: demosaic_quality_bench [PHOTO_FOLDER]
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "tests/support/mosaic.h"
#include "tests/support/test_chart.h"

namespace {

using test_support::CfaLayout;
using test_support::RgbImage;

constexpr int kTrim = 2;     // the band drivers' smallest trim
constexpr int kBorder = 8;   // pixels left out at each edge of the photograph
constexpr uint16_t kWhite = 65535;
constexpr const char* kPhotos[] = {"astronaut", "chelsea", "coffee", "rocket"};

// Every Bayer method code of the demosaic menu, with the codes that fall to the default.
struct Code {
  int code;
  const char* title;
};
constexpr Code kCodes[] = {
    {2500, "HiFi 26.5"},      {200, "v2 Standard"},    {210, "v2 Soft Look"},
    {300, "v3 Detail+"},      {310, "v3 Standard"},    {320, "v3 Smooth"},
    {330, "v3 Ultimate"},     {350, "v4 Detail+"},     {352, "v4 Detail+ Dual Pixel Half Pixel"},
    {353, "v4 Detail+ Dual Pixel Dynamic Range Ext"},  {360, "v4 Smoother"},
    {362, "v4 Smoother Dual Pixel Half Pixel"},        {363, "v4 Smoother Dual Pixel Dynamic Range Ext"},
    {400, "v3 Monochrome Detail+"},                    {410, "v3 Monochrome"},
    {420, "v3 Monochrome Smooth"},                     {510, "HiFi 26.5 - B&W Red"},
    {550, "None 26.10"},      {551, "NonePlus 26.10"}, {552, "Legato 26.10"},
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
// gain that brings it closest to `truth`.
double gain_fitted_psnr(const RgbImage& truth, const RgbImage& test, int border) {
  const auto at = [](const RgbImage& image, int64_t y, int64_t x, int c) {
    return double(image.samples[size_t((y * image.width + x) * 3 + c)]);
  };
  double error = 0;
  int64_t count = 0;
  for (int c = 0; c < 3; ++c) {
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

// The photograph demosaiced by `code` from its mosaic; empty when the code does not run.
std::vector<uint16_t> demosaic(std::vector<uint16_t> cfa, int width, int height, int code,
                               int* status) {
  std::vector<uint16_t> out(size_t(width - 2 * kTrim) * size_t(height - 2 * kTrim) * 3);
  _QVImageInfo info{};
  info.width = width;
  info.height = height;
  info.left_trim = info.right_trim = info.top_trim = info.bottom_trim = kTrim;
  info.filters = test_support::bayer_filters(CfaLayout::rggb);
  info.colors = 3;
  info.use_bag_interpolation = 1;
  info.final_maximum = kWhite;
  info.cfa_pix = cfa.data();
  info.cfa_pix_size = cfa.size() * 2;
  info.img_pix = out.data();
  info.img_pix_size = out.size() * 2;
  *status = demosaic_dispatch(&info, code);
  if (*status != 0) out.clear();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(OR_SAMPLES_DIR) / "photos";
  std::vector<RgbImage> truths;
  std::vector<std::vector<uint16_t>> mosaics;
  try {
    for (const char* name : kPhotos) {
      const RgbImage linear = linear_light(test_support::read_test_chart(folder / (std::string(name) + ".png")));
      mosaics.push_back(test_support::mosaic(linear, CfaLayout::rggb));
      truths.push_back(test_support::crop(linear, kTrim, kTrim, linear.width - 2 * kTrim,
                                          linear.height - 2 * kTrim));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("%-6s %-42s", "code", "method");
  for (const char* name : kPhotos) std::printf(" %10s", name);
  std::printf(" %10s\n", "mean dB");

  const auto row = [&](const char* code, const char* title, const auto& run) {
    std::printf("%-6s %-42s", code, title);
    double sum = 0;
    for (size_t i = 0; i < truths.size(); ++i) {
      const RgbImage& truth = truths[i];
      const std::vector<uint16_t> out = run(i);
      if (out.empty()) {
        std::printf(" %10s\n", "not built");
        return;
      }
      const double psnr = gain_fitted_psnr(
          truth, RgbImage{truth.width, truth.height, kWhite, out}, kBorder - kTrim);
      sum += psnr;
      std::printf(" %10.2f", psnr);
    }
    std::printf(" %10.2f\n", sum / double(truths.size()));
  };
  row("-", "bilinear", [&](size_t i) {
    const RgbImage& t = truths[i];
    return test_support::bilinear_demosaic(mosaics[i], t.width + 2 * kTrim, t.height + 2 * kTrim,
                                           CfaLayout::rggb, kTrim)
        .samples;
  });
  for (const Code& c : kCodes) {
    row(std::to_string(c.code).c_str(), c.title, [&](size_t i) {
      int status = 0;
      return demosaic(mosaics[i], truths[i].width + 2 * kTrim, truths[i].height + 2 * kTrim,
                      c.code, &status);
    });
  }
  return 0;
}
