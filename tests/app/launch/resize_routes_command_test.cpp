// Kit-made raws whose size takes a route of its own develop through the program at the size
// the route gives, with no stage left out: a Fujifilm SuperCCD (turned upright and cut to the
// camera's picture), an EXR body in EXR mode (resampled to its fixed size), a Nikon D1X (rows
// doubled and smoothed) and an Olympus E-M5 Mark II (its decoded size).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;

class ResizeRoutesCommandTest : public app_test::QuillmarkTest {
 protected:
  // The raw developed with the default recipe; expects nothing to be left out.
  std::optional<test_support::DecodedImage> develop(const std::string& name,
                                                    const std::vector<uint8_t>& bytes) {
    const fs::path raw = root_ / name;
    test_support::write_file_bytes(raw, bytes);
    const RunResult result =
        run({"--batch", "TIFF 16 bits/channel", "--output", (root_ / "out").string(), raw});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("skipped"), std::string::npos) << result.out;
    std::string error;
    auto image = test_support::decode_image_file(
        root_ / "out" / fs::path(name).replace_extension(".tif"), &error);
    EXPECT_TRUE(image) << error;
    return image;
  }
};

// The mean of channel c over a box of the image (fractions of its width and height).
double box_mean(const test_support::DecodedImage& image, int c, double x0, double y0, double x1,
                double y1) {
  double sum = 0;
  int64_t n = 0;
  for (auto y = static_cast<int64_t>(y0 * image.height); y < y1 * image.height; ++y)
    for (auto x = static_cast<int64_t>(x0 * image.width); x < x1 * image.width; ++x, ++n)
      sum += image.sample(x, y, c);
  return sum / static_cast<double>(n);
}

// Width 2500 of the SuperCCD table: a picture of 2012 x 1512, upright. The picture is dark on
// the left and light on the right, red at the top and blue at the bottom.
TEST_F(ResizeRoutesCommandTest, SuperCcdDevelopsUprightAtItsPictureSize) {
  fuji_fixtures::RafSpec spec;
  spec.model = "FinePix E900";
  spec.coding = fuji_fixtures::RafCoding::kRotated;
  spec.xtrans = false;
  spec.raw_width = 2852;  // fuji_width 1426: with 1074 rows a plane 2500 wide
  spec.raw_height = 1074;
  spec.samples = fuji_fixtures::superccd_samples(spec, [](double x, double y) {
    const auto light = static_cast<uint16_t>(x < 0.5 ? 2500 : 9000);
    return std::array<uint16_t, 3>{static_cast<uint16_t>(light + (y < 0.5 ? 3000 : 0)), light,
                                   static_cast<uint16_t>(light + (y < 0.5 ? 0 : 3000))};
  });
  const std::optional<test_support::DecodedImage> image =
      develop("superccd.raf", fuji_fixtures::write_raf(spec));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2012);
  EXPECT_EQ(image->height, 1512);
  EXPECT_LT(box_mean(*image, 1, 0.1, 0.1, 0.3, 0.9) * 1.5, box_mean(*image, 1, 0.7, 0.1, 0.9, 0.9));
  const double topRed = box_mean(*image, 0, 0.1, 0.1, 0.9, 0.3);
  const double topBlue = box_mean(*image, 2, 0.1, 0.1, 0.9, 0.3);
  const double bottomRed = box_mean(*image, 0, 0.1, 0.7, 0.9, 0.9);
  const double bottomBlue = box_mean(*image, 2, 0.1, 0.7, 0.9, 0.9);
  EXPECT_GT(topRed - topBlue, 1000) << topRed << " " << topBlue;
  EXPECT_GT(bottomBlue - bottomRed, 1000) << bottomRed << " " << bottomBlue;
}

// An EXR body in EXR mode outside a DNG: resampled to its model's 4608 x 3456.
TEST_F(ResizeRoutesCommandTest, ExrBodyDevelopsAtItsModelsSize) {
  fuji_fixtures::RafSpec spec;
  spec.model = "FinePix F550EXR";
  spec.coding = fuji_fixtures::RafCoding::kExr12;
  spec.xtrans = false;
  spec.raw_width = 160;
  spec.raw_height = 48;
  spec.second_frame = true;
  spec.pad_to = 18000001;
  const std::optional<test_support::DecodedImage> image =
      develop("exr.raf", fuji_fixtures::write_raf(spec));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 4608);
  EXPECT_EQ(image->height, 3456);
}

// The D1X's pixels are half as high as wide: 84 x 48 inside the trims, developed 84 x 96.
TEST_F(ResizeRoutesCommandTest, NikonD1XDevelopsWithItsRowsDoubled) {
  nikon_fixtures::NefSpec spec;
  spec.model = "NIKON D1X";
  spec.width = 96;
  spec.height = 64;
  const std::optional<test_support::DecodedImage> image =
      develop("d1x.nef", nikon_fixtures::write_nef(spec));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 84);
  EXPECT_EQ(image->height, 96);
}

// The E-M5 Mark II keeps the size it is decoded at: 92 x 60 inside the trims.
TEST_F(ResizeRoutesCommandTest, OlympusEM5MarkIIDevelopsAtItsDecodedSize) {
  olympus_fixtures::OrfSpec spec;
  spec.model = "E-M5MarkII";
  spec.width = 96;
  spec.height = 64;
  const std::optional<test_support::DecodedImage> image =
      develop("em5.orf", olympus_fixtures::write_orf(spec));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 92);
  EXPECT_EQ(image->height, 60);
}

}  // namespace
