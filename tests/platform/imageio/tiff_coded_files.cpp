/*
 * Paints a fixed picture in memory, has libtiff write it to a temporary file with the caller's
 * options and returns that file's bytes, ready to be damaged.
 */
#include "tests/platform/imageio/tiff_coded_files.h"

#include "tests/support/temp_file.h"

namespace test_support {

TiffOptions coded_tiff_options(uint16_t photometric, uint16_t compression, uint16_t packed_bits) {
  TiffOptions options;
  options.photometric = photometric;
  options.compression = compression;
  options.packed_bits = packed_bits;
  return options;
}

std::vector<uint8_t> coded_tiff_bytes(const TiffOptions& options, uint32_t components) {
  constexpr uint32_t kWidth = 96, kHeight = 48;
  constexpr int kDiscX = 48, kDiscY = 24, kDiscRadiusSquared = 400;
  const bool bilevel = options.packed_bits == 1;
  const SampleImage image = make_sample_image(
      kWidth, kHeight, components, 8, false, [&](uint32_t x, uint32_t y, uint32_t c) {
        const int dx = static_cast<int>(x) - kDiscX, dy = static_cast<int>(y) - kDiscY;
        // The bars are cells 6 pixels wide and 5 rows high that step diagonally, one in four: at
        // (0, 0) the sum is 0 and the pixel is bar, at (6, 0) it is 1 and is not, at (24, 0) it is
        // 4 and is bar again.
        const bool edge = dx * dx + dy * dy < kDiscRadiusSquared || (x / 6 + y / 5) % 4 == 0;
        if (bilevel) return edge ? 1.0 : 0.0;
        return edge ? 30.0 + c * 40 : (x * 2 + y * 3 + c * 50) % 256;
      });
  TempFile file(std::vector<uint8_t>{}, ".tif");
  write_tiff(file.path(), image, options);
  return read_file_bytes(file.path());
}

}  // namespace test_support
