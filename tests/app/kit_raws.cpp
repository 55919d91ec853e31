/*
 * Writes small synthetic DNG files for the application tests, one for each name, and returns their
 * paths in the same order. Each starts as an RGB chart in memory, which write_synthetic_dng turns
 * into the bytes of the file.
 */
#include "tests/app/kit_raws.h"

#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace test_support {

std::vector<std::filesystem::path> write_kit_raws(const std::filesystem::path& folder,
                                                  const std::vector<std::string>& names, int width,
                                                  int height, const SyntheticDngOptions& options) {
  std::vector<std::filesystem::path> paths;
  for (size_t i = 0; i < names.size(); ++i) {
    RgbImage chart;
    chart.width = width;
    chart.height = height;
    chart.samples.resize(static_cast<size_t>(width) * height * 3);
    // A left-to-right ramp in a colour of its own per file, so that files and halves differ.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        // Runs from 0.2 at the left edge to 0.8 at the right. The division needs a width of at
        // least 2.
        const double ramp = 0.2 + 0.6 * x / (width - 1);
        // The file's index picks the channel that carries the ramp: red for the first file, green
        // for the second, blue for the third, and red again for the fourth.
        chart.samples[at + i % 3] = static_cast<uint16_t>(ramp * 255);
        chart.samples[at + (i + 1) % 3] = static_cast<uint16_t>(0.5 * 255);
        chart.samples[at + (i + 2) % 3] = static_cast<uint16_t>(0.3 * 255);
      }
    }
    paths.push_back(folder / names[i]);
    write_file_bytes(paths.back(), write_synthetic_dng(chart, options));
  }
  return paths;
}

}  // namespace test_support
