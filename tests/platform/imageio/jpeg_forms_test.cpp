// JPEG files of forms beside the 8-bit sequential and progressive ones: a frame whose height a
// number-of-lines marker gives develops as the same frame declaring it; 12-bit samples and the
// lossless and hierarchical processes, which the decoder here does not read, are named for what
// they are, and a baseline frame of 12 bits, which the format does not allow, is damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

// The same picture is written twice, once with its height in the frame header and once through
// jpeg_with_lines_marker, and the second file is checked against the decode of the first. No
// reference pixels are stored, so the test holds whatever values the decoder gives, as long as
// both forms agree.
TEST(JpegForms, HeightFromTheLinesMarkerDevelopsAsDeclared) {
  test_support::ScratchDir dir;
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "sequential");
    test_support::JpegOptions options;
    options.progressive = progressive;
    const std::vector<uint8_t> declared = test_support::smooth_jpeg(options);
    const fs::path declared_path = dir / "declared.jpg", lines_path = dir / "lines.jpg";
    test_support::write_file_bytes(declared_path, declared);
    test_support::write_file_bytes(lines_path, test_support::jpeg_with_lines_marker(declared));
    const auto properties = read_image_source_properties(lines_path);
    // Stops the test before the empty result would be dereferenced; the same goes for the other
    // ASSERT lines here.
    ASSERT_TRUE(properties);
    // The properties are read without a decode of the pixels being asked for, so the height has to
    // be resolved at this stage too.
    EXPECT_EQ(properties->width, 256u);
    EXPECT_EQ(properties->height, 192u);
    EXPECT_FALSE(properties->truncated);
    EXPECT_EQ(properties->defect, ImageSourceDefect::kNone);
    const auto expected = decode_image_source(declared_path);
    const auto decoded = decode_image_source(lines_path);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->height, expected->height);
    // Comparing inside EXPECT_TRUE reports a mismatch without printing the pixels themselves.
    EXPECT_TRUE(decoded->pixels == expected->pixels);
    const auto thumbnail = decode_image_source_thumbnail(lines_path, 64);
    ASSERT_TRUE(thumbnail);
    // The thumbnail's height depends on the resolved one: 256 by 192 fitted to 64 gives 192 * 64 /
    // 256 = 48.
    EXPECT_EQ(thumbnail->height, 48u);
  }
}

// All rows start from the same valid stream and differ in the frame marker and precision given to
// jpeg_with_frame. The pair decides the outcome: 12 bits under 0xC1 or 0xC2 is a known form that
// is not decoded, while 12 bits under 0xC0, or 7 bits under 0xC1, is a header out of range.
TEST(JpegForms, FormsNotDecodedAreNamedAndABaselineOfTwelveBitsIsDamaged) {
  test_support::ScratchDir dir;
  const std::vector<uint8_t> jpeg = test_support::smooth_jpeg();
  const struct {
    const char* name;
    uint8_t marker, precision;
    ImageSourceDefect defect;
    // Held as a string so that the check compares the text and not the addresses of two literals.
    std::string form;
  } cases[] = {
      {"extended12.jpg", 0xC1, 12, ImageSourceDefect::kFormNotDecoded,
       "a JPEG file of 12-bit samples"},
      {"progressive12.jpg", 0xC2, 12, ImageSourceDefect::kFormNotDecoded,
       "a JPEG file of 12-bit samples"},
      {"lossless.jpg", 0xC3, 8, ImageSourceDefect::kFormNotDecoded, "a lossless JPEG file"},
      {"hierarchical.jpg", 0xC5, 8, ImageSourceDefect::kFormNotDecoded, "a hierarchical JPEG file"},
      {"baseline12.jpg", 0xC0, 12, ImageSourceDefect::kHeaderOutOfRange, ""},
      {"seven_bits.jpg", 0xC1, 7, ImageSourceDefect::kHeaderOutOfRange, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path,
                                   test_support::jpeg_with_frame(jpeg, c.marker, c.precision));
    ImageSourceProperties seen;
    EXPECT_FALSE(decode_image_source(path, &seen));
    const auto refusal = image_source_refusal(path);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->type, ImageSourceType::kJPEG);
    EXPECT_FALSE(refusal->truncated);
    EXPECT_EQ(refusal->defect, c.defect);
    // A null form is turned into an empty string first, because building a std::string from a null
    // pointer is undefined. The out-of-range rows therefore expect "".
    EXPECT_EQ(refusal->undecoded_form ? std::string(refusal->undecoded_form) : "", c.form);
  }
}

}  // namespace
