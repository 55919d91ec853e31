// qv_demosaic: samples an RGB image through a Bayer filter, demosaics it by a method code and
// writes the result, to look at what a method makes of a known picture.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "tests/support/mosaic.h"
#include "tests/support/temp_file.h"
#include "tools/tool_main.h"

namespace {

constexpr const char* kUsage =
    "usage: qv_demosaic --code N --pattern rggb|bggr|grbg|gbrg IN.(ppm|png) OUT.ppm\n"
    "  The input is mosaicked through the pattern at its own maximum value and demosaicked by\n"
    "  method N (0 or 2500: HiFi). OUT is the image two pixels inside each edge, as binary\n"
    "  PPM with the input's maximum value.\n";

// The band drivers keep two samples clear of every edge.
constexpr int kTrim = 2;

using tool_support::UsageError;

struct Arguments {
  int code = 0;
  test_support::CfaLayout layout = test_support::CfaLayout::rggb;
  std::filesystem::path input;
  std::filesystem::path output;
};

Arguments parse(int argc, char** argv) {
  Arguments a;
  bool have_code = false;
  bool have_pattern = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      paths.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) throw UsageError(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--code") {
      a.code = tool_support::number<int>(value, arg);
      have_code = true;
    } else if (arg == "--pattern") {
      const auto layout = test_support::parse_cfa_layout(value);
      if (!layout) throw UsageError("--pattern: unknown pattern " + value);
      a.layout = *layout;
      have_pattern = true;
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  if (!have_code || !have_pattern) throw UsageError("--code and --pattern are required");
  if (paths.size() != 2) throw UsageError("expected an input and an output file");
  a.input = paths[0];
  a.output = paths[1];
  return a;
}

std::string status_text(int status) {
  if (status == kStatusUnusableInput) return "the image is too small to demosaic";
  return "demosaicing failed with status " + std::to_string(status);
}

std::vector<uint8_t> ppm_bytes(const std::vector<uint16_t>& samples, int width, int height,
                               int max_value) {
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                             std::to_string(max_value) + "\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (uint16_t v : samples) {
    if (max_value > 255) bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  return tool_support::run_tool("qv_demosaic", kUsage, argc, argv, [&] {
    const Arguments a = parse(argc, argv);
    const test_support::RgbImage image = test_support::read_test_chart(a.input);
    std::vector<uint16_t> plane = test_support::mosaic(image, a.layout);
    const int width = image.width - 2 * kTrim;
    const int height = image.height - 2 * kTrim;
    if (width < 1 || height < 1)
      throw std::runtime_error(status_text(status_code(kStatusUnusableInput)));
    std::vector<uint16_t> out(size_t(width) * size_t(height) * 3);

    _QVImageInfo info{};
    info.geometry.width = image.width;
    info.geometry.height = image.height;
    info.geometry.left_trim = info.geometry.right_trim = info.geometry.top_trim =
        info.geometry.bottom_trim = kTrim;
    info.filters = test_support::bayer_filters(a.layout);
    info.colors = 3;
    info.use_bag_interpolation = 1;
    info.levels.final_maximum = image.max_value;
    info.cfa_pix = plane.data();
    info.cfa_pix_size = plane.size() * sizeof(uint16_t);
    info.img_pix = out.data();
    info.img_pix_size = out.size() * sizeof(uint16_t);
    const int status = demosaic_dispatch(&info, a.code);
    if (status != kStatusSuccess) throw std::runtime_error(status_text(status));
    test_support::write_file_bytes(a.output, ppm_bytes(out, width, height, image.max_value));
    return 0;
  });
}
