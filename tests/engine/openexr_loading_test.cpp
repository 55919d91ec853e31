// OpenEXR files written with the OpenEXR library: their primaries become colorants, their
// capture attributes record fields, and their pixels 16-bit RGB at the floating-point scale.
#include "engine/openexr_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/standard_image_loading.h"
#include "rawdecoder/load_buffers.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

void expect_colorants(const ExrColorants& actual, const ExrColorants& expected) {
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << i;
}

constexpr ExrColorants kRec709Colorants = {0.4124f, 0.2126f, 0.0193f, 0.3576f, 0.7152f, 0.1192f,
                                           0.1805f, 0.0722f, 0.9505f, 0.9505f, 1.0f,    1.0891f};

class Record {
 public:
  Record() { clear_image_info(&info); }
  // A standard image's record of `width` x `height` with its load buffers.
  Record(int32_t width, int32_t height) : Record() {
    info.is_standard_image = true;
    info.geometry.width = info.geometry.raw_width = width;
    info.geometry.height = info.geometry.raw_height = height;
  }
  ~Record() {
    release_load_buffers(&info);
    release_image_info(&info);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  _QVImageInfo info;
};

TEST(OpenExrPrimaries, DefaultsAndAdoptedNeutral) {
  expect_colorants(exrColorants(kRec709Chromaticities), kRec709Colorants);
  ExrChromaticities d50 = kRec709Chromaticities;
  d50[6] = 0.3457f;
  d50[7] = 0.3585f;
  expect_colorants(exrColorants(d50), {0.4852f, 0.2502f, 0.0227f, 0.3489f, 0.6977f, 0.1163f,
                                        0.1303f, 0.0521f, 0.6861f, 0.9643f, 1.0f, 0.8251f});
  ExrChromaticities flat = kRec709Chromaticities;
  flat[7] = 0;  // a white with y 0 has no luminance to scale by
  const ExrColorants colorants = exrColorants(flat);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(colorants[i], 0) << i;
  EXPECT_EQ(colorants[9], 0);
  EXPECT_EQ(colorants[10], 1);
  EXPECT_EQ(colorants[11], 0);
}

TEST(OpenExrPrimaries, HeaderGivesPrimariesSizeAndCaptureFields) {
  test_support::ScratchDir dir;
  const fs::path path = dir / "shot.exr";
  test_support::ExrOptions options;
  options.origin_x = -10;
  options.origin_y = -10;
  options.chromaticities = true;
  options.adopted_neutral = true;
  options.owner = "A. Photographer";
  options.comments = "Gr\xC3\xBC\xC3\x9F" "e";
  options.cap_date = "2026:12:14 10:11:12 and more";
  options.focus = 2.5f;
  options.exp_time = 0.5f;
  options.aperture = 4.0f;
  options.iso_speed = 200.7f;
  test_support::write_exr(path, 1020, 520, [](int, int, int) { return 0.5f; }, options);

  Record record;
  ExrChromaticities chromaticities = kRec709Chromaticities;
  ExrColorants colorants{};
  read_exr_primaries(path.c_str(), &record.info, chromaticities, colorants);
  EXPECT_FLOAT_EQ(chromaticities[6], 0.3457f);
  EXPECT_FLOAT_EQ(chromaticities[7], 0.3585f);
  EXPECT_NEAR(colorants[9], 0.9643, 1e-4);
  EXPECT_NEAR(colorants[0], 0.4852, 1e-4);
  const _QVImageInfo& info = record.info;
  EXPECT_EQ(info.geometry.width, 1020);
  EXPECT_EQ(info.geometry.raw_width, 1020);
  EXPECT_EQ(info.geometry.height, 520);
  EXPECT_EQ(info.geometry.raw_height, 520);
  EXPECT_STREQ(info.metadata.artist, "A. Photographer");
  EXPECT_STREQ(info.metadata.user_comment,
               "Gr\xC3\xBC\xC3\x9F"
               "e");
  EXPECT_STREQ(info.metadata.date_time, "2026:12:14 10:11:12");
  EXPECT_EQ(info.metadata.subj_distance[0], 2500u);
  EXPECT_EQ(info.metadata.subj_distance[1], 1000u);
  EXPECT_EQ(info.metadata.exposure_time[0], 5000u);
  EXPECT_EQ(info.metadata.exposure_time[1], 10000u);
  EXPECT_EQ(info.metadata.shutter_speed[0], 100);
  EXPECT_EQ(info.metadata.shutter_speed[1], 100);
  EXPECT_EQ(info.metadata.f_number[0], 400u);
  EXPECT_EQ(info.metadata.f_number[1], 100u);
  EXPECT_EQ(info.metadata.aperture[0], 4000u);
  EXPECT_EQ(info.metadata.aperture[1], 1000u);
  EXPECT_EQ(info.metadata.iso_speed[0], 200u);
}

// A header that cannot be read still leaves the colorants of the defaults.
TEST(OpenExrPrimaries, UnreadableFileLeavesDefaultColorants) {
  test_support::ScratchDir dir;
  Record record;
  ExrChromaticities chromaticities = kRec709Chromaticities;
  ExrColorants colorants{};
  read_exr_primaries((dir / "missing.exr").c_str(), &record.info, chromaticities, colorants);
  expect_colorants(colorants, kRec709Colorants);
  EXPECT_EQ(record.info.geometry.width, 0);
}

TEST(OpenExrLoading, EveryPixelOfTheWindowIsScaled) {
  test_support::ScratchDir dir;
  const fs::path path = dir / "window.exr";
  test_support::ExrOptions options;
  options.origin_x = -3;
  options.origin_y = 5;
  // Column 0 is 1.0, column 1 is 16.0; elsewhere channel c of (x, y) is (x + y + c) / 64.
  const auto value = [](int x, int y, int c) {
    if (x == 0) return 1.0f;
    if (x == 1) return 16.0f;
    return static_cast<float>(x + y + c) / 64.0f;
  };
  test_support::write_exr(path, 9, 7, value, options);
  Record record(9, 7);
  ASSERT_EQ(prepare_load_buffers(&record.info), kStatusSuccess);
  ASSERT_TRUE(load_exr_rgba_image(path.c_str(), &record.info));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(record.info.img_pix[(y * 9 + x) * 3 + c], floatSample16(value(x, y, c)))
            << x << "," << y << "," << c;
  EXPECT_EQ(record.info.img_pix[0], 8188);
  EXPECT_EQ(record.info.img_pix[3], 65535);

  // Through the standard-image loader: three stops of headroom and the presets.
  ASSERT_EQ(load_standard_image(path.c_str(), &record.info), 0);
  EXPECT_EQ(record.info.levels.camera_edr_exp, kFloatSourceExposure);
  EXPECT_EQ(record.info.colour.daylight_temperature, 5000);
}

// The engine's buffer is its own: a window of another size fails the load and leaves it.
TEST(OpenExrLoading, OtherSizeFailsWithoutTouchingTheBuffer) {
  test_support::ScratchDir dir;
  const fs::path path = dir / "wide.exr";
  test_support::write_exr(path, 12, 7, [](int, int, int) { return 1.0f; });
  Record record(9, 7);
  ASSERT_EQ(prepare_load_buffers(&record.info), kStatusSuccess);
  uint16_t* const buffer = record.info.img_pix;
  const uint64_t size = record.info.img_pix_size;
  EXPECT_FALSE(load_exr_rgba_image(path.c_str(), &record.info));
  EXPECT_EQ(load_standard_image(path.c_str(), &record.info), kLoadStepFailed);
  EXPECT_EQ(record.info.img_pix, buffer);
  EXPECT_EQ(record.info.img_pix_size, size);
  EXPECT_EQ(record.info.geometry.width, 9);
  EXPECT_EQ(record.info.img_pix[0], 0);
  EXPECT_EQ(record.info.refusal.reason, RefusalReason::kNone);
}

// Chunk data OpenEXR decodes nothing from, in a file whose offsets and chunk headers are whole,
// fail the load as a damaged OpenEXR file, not as one of no kind.
TEST(OpenExrLoading, DataOpenExrDecodesNothingFromNameADamagedOpenExrFile) {
  test_support::ScratchDir dir;
  const fs::path path = dir / "garbled.exr";
  test_support::write_exr(path, 64, 48, [](int x, int y, int c) { return float(x * y + c); });
  std::vector<uint8_t> bytes = test_support::read_file_bytes(path);
  // Inside the last chunk's compressed data, past its header.
  std::fill(bytes.end() - 120, bytes.end() - 40, uint8_t{0x5A});
  test_support::write_file_bytes(path, bytes);
  Record record(64, 48);
  ASSERT_EQ(prepare_load_buffers(&record.info), kStatusSuccess);
  EXPECT_FALSE(load_exr_rgba_image(path.c_str(), &record.info));
  EXPECT_EQ(record.info.refusal.reason, RefusalReason::kDamaged);
  ASSERT_NE(record.info.refusal.format, nullptr);
  EXPECT_STREQ(record.info.refusal.format, "an OpenEXR file");
}

}  // namespace
