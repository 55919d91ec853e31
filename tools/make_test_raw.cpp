// make_test_raw: writes a synthetic CFA DNG from a PPM or PNG test chart.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"
#include "tools/tool_main.h"

namespace {

using test_support::SyntheticDngOptions;
using tool_support::number;
using tool_support::UsageError;

constexpr const char* kUsage =
    "usage: make_test_raw [options] CHART.(ppm|png) OUTPUT.dng\n"
    "  --cfa RGGB|BGGR|GRBG|GBRG   Bayer layout (RGGB)\n"
    "  --black N --white N         levels (0, 65535)\n"
    "  --neutral R,G,B             AsShotNeutral (1,1,1)\n"
    "  --matrix M1,...,M9          ColorMatrix1, XYZ to camera (sRGB scaled by the neutral)\n"
    "  --illuminant N              CalibrationIlluminant1 (21)\n"
    "  --make S --model S --unique-model S\n"
    "  --margins T,L,B,R           masked border filled with black (0,0,0,0)\n"
    "  --rows-per-strip N          (as many as fit 64 KiB)\n"
    "  --big-endian                write an MM file\n";

template <typename T>
std::vector<T> numbers(std::string_view text, size_t count, const std::string& option) {
  std::vector<T> values;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    values.push_back(number<T>(text.substr(start, comma - start), option));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (values.size() != count) {
    throw UsageError(option + " takes " + std::to_string(count) + " comma-separated values");
  }
  return values;
}

struct Arguments {
  SyntheticDngOptions options;
  std::filesystem::path chart;
  std::filesystem::path output;
};

Arguments parse(int argc, char** argv) {
  Arguments a;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      paths.push_back(arg);
      continue;
    }
    if (arg == "--big-endian") {
      a.options.order = test_support::ByteOrder::big;
      continue;
    }
    if (i + 1 >= argc) throw UsageError(arg + " needs a value");
    const std::string value = argv[++i];
    SyntheticDngOptions& o = a.options;
    if (arg == "--cfa") {
      const auto layout = test_support::parse_cfa_layout(value);
      if (!layout) throw UsageError("--cfa: unknown layout " + value);
      o.layout = *layout;
    } else if (arg == "--black") {
      o.black = number<uint32_t>(value, arg);
    } else if (arg == "--white") {
      o.white = number<uint32_t>(value, arg);
    } else if (arg == "--neutral") {
      const auto n = numbers<double>(value, 3, arg);
      o.neutral = {n[0], n[1], n[2]};
    } else if (arg == "--matrix") {
      const auto m = numbers<double>(value, 9, arg);
      o.color_matrix.emplace();
      std::copy(m.begin(), m.end(), o.color_matrix->begin());
    } else if (arg == "--illuminant") {
      o.illuminant = number<uint16_t>(value, arg);
    } else if (arg == "--make") {
      o.make = value;
    } else if (arg == "--model") {
      o.model = value;
    } else if (arg == "--unique-model") {
      o.unique_camera_model = value;
    } else if (arg == "--margins") {
      const auto m = numbers<int>(value, 4, arg);
      o.margins = {m[0], m[1], m[2], m[3]};
    } else if (arg == "--rows-per-strip") {
      o.rows_per_strip = number<int>(value, arg);
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  if (paths.size() != 2) throw UsageError("expected a chart and an output file");
  a.chart = paths[0];
  a.output = paths[1];
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  return tool_support::run_tool("make_test_raw", kUsage, argc, argv, [&] {
    const Arguments a = parse(argc, argv);
    const auto chart = test_support::read_test_chart(a.chart);
    const auto dng = test_support::write_synthetic_dng(chart, a.options);
    // Written beside the target and renamed, so a failure leaves no partial file.
    std::filesystem::path partial = a.output;
    partial += ".partial";
    try {
      test_support::write_file_bytes(partial, dng);
      std::filesystem::rename(partial, a.output);
    } catch (...) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      throw;
    }
    return 0;
  });
}
