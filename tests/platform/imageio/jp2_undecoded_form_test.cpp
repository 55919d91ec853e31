// A Motion JPEG 2000 file is a form of its own, whole or cut: its pictures are samples of a
// track, not a JP2 file's codestream box, and it is never called cut for the box it lacks. One
// that carries a still picture for JP2 readers shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr const char* kMotion = "a Motion JPEG 2000 file";

TEST(Jp2UndecodedForm, AMotionFileIsNamedUnlessItCarriesAStill) {
  test_support::ScratchDir dir;
  const test_support::SampleImage picture = test_support::make_sample_image(
      24, 16, 3, 8, false, [](uint32_t x, uint32_t y, uint32_t c) { return 9.0 * x + y + c; });
  const Bytes jp2 =
      test_support::tiled_jpeg2000(picture, 16, test_support::Jpeg2000Wrapping::kJp2);
  const Bytes movie = test_support::motion_jpeg2000(jp2, "mjp2", false);
  const struct {
    const char* name;
    Bytes bytes;
    const char* form;  // null: it develops as its still
  } cases[] = {
      {"movie.mj2", movie, kMotion},
      {"simple.mj2", test_support::motion_jpeg2000(jp2, "mj2s", false), kMotion},
      {"cut.mj2", Bytes(movie.begin(), movie.end() - 20), kMotion},
      {"with_still.mj2", test_support::motion_jpeg2000(jp2, "mjp2", true), nullptr},
  };
  test_support::write_file_bytes(dir / "still.jp2", jp2);
  const std::optional<DecodedImage> still = decode_image_source(dir / "still.jp2");
  ASSERT_TRUE(still);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path, c.bytes);
    ImageSourceProperties seen;
    const std::optional<DecodedImage> decoded = decode_image_source(path, &seen);
    EXPECT_EQ(seen.type, ImageSourceType::kJPEG2000);
    EXPECT_FALSE(seen.truncated);
    const std::optional<ImageSourceProperties> refusal = image_source_refusal(path);
    if (c.form == nullptr) {
      ASSERT_TRUE(decoded);
      EXPECT_FALSE(refusal);
      EXPECT_EQ(decoded->pixels, still->pixels);
      continue;
    }
    EXPECT_FALSE(decoded);
    EXPECT_EQ(seen.defect, ImageSourceDefect::kFormNotDecoded);
    EXPECT_STREQ(seen.undecoded_form, c.form);
    ASSERT_TRUE(refusal);
    EXPECT_FALSE(refusal->truncated);
    EXPECT_STREQ(refusal->undecoded_form, c.form);
    EXPECT_FALSE(read_image_source_properties(path));
  }
}

}  // namespace
