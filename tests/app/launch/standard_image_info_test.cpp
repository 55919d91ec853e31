// --info reads a standard image's header and the structure that tells a cut, never its pixels:
// for an 8000 x 8000 picture of each kind the program prints the size in a small part of the
// memory the decoded picture alone would take.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/large_picture_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using app_test::RunResult;

constexpr uint32_t kSide = 8000;
// Decoding, the program takes 195 MB (8-bit RGB) to 780 MB (float RGB) and more. Reading no
// pixels, it takes 10 to 25 MB, and 75 to 100 MB with the sanitizers' shadow and quarantine.
constexpr uint64_t kMaxPeakBytes = uint64_t{128} << 20;

test_support::SampleImage flatPicture() {
  test_support::SampleImage image;
  image.width = image.height = kSide;
  image.bytes.assign(size_t{kSide} * kSide * 3, 0x60);
  return image;
}

struct Kind {
  const char* name;
  std::function<void(const fs::path&)> write;
};

std::vector<Kind> kinds() {
  using namespace test_support;
  const auto bytes = [](std::vector<uint8_t> (*make)(uint32_t, uint32_t)) {
    return [make](const fs::path& path) { write_file_bytes(path, make(kSide, kSide)); };
  };
  return {
      {"flat.jpg", [](const fs::path& p) { write_jpeg(p, flatPicture()); }},
      {"flat.png", [](const fs::path& p) { write_png(p, flatPicture()); }},
      {"flat.tif",
       [](const fs::path& p) {
         TiffOptions options;
         options.compression = 8;  // deflate
         write_tiff(p, flatPicture(), options);
       }},
      {"flat.webp", bytes(large_flat_webp)},
      {"flat.jxl", bytes(large_flat_jxl)},
      {"flat.heic", bytes(large_flat_heif)},
      {"flat.bmp", bytes(large_flat_bmp)},
      {"flat.exr", [](const fs::path& p) { write_large_flat_exr(p, kSide, kSide); }},
      {"flat.hdr", bytes(large_flat_radiance)},
      {"flat.psd", bytes(large_flat_psd)},
      {"flat.j2k", bytes(large_flat_jpeg2000)},
      {"flat.gif", [](const fs::path& p) { write_large_flat_gif(p, kSide, kSide); }},
  };
}

class StandardImageInfoTest : public app_test::QuillmarkTest {};

TEST_F(StandardImageInfoTest, ALargePictureIsReadFromItsHeader) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    const fs::path path = root_ / kind.name;
    kind.write(path);
    const RunResult info = runMeasuringPeak({"--info", path.string()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    EXPECT_NE(info.out.find("Width: 8000\nHeight: 8000\n"), std::string::npos) << info.out;
    EXPECT_GT(info.peak_bytes, 0u);
    EXPECT_LT(info.peak_bytes, kMaxPeakBytes);
    fs::remove(path);
  }
}

}  // namespace
