/*
 * Builds small DNG files in memory, alters one property at a time and checks whether the parser
 * accepts them and which directory it picks as the main image. Most tests go through one helper
 * that parses, post-parses and only then asks for validity. A last test runs files from the
 * samples directory through the whole path up to reading the stage 1 image.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_host.h"
#include "platform/dng/dng_info.h"
#include "platform/dng/dng_negative.h"
#include "platform/dng/dng_stream.h"
#include "tests/platform/dng/dng_test_files.h"
#include "tests/support/test_paths.h"

namespace {

using dng_test::RawIfd;

// The whole 4-row image is packed as one piece, which the cases below rely on: setting
// rows_per_strip to 2 calls for two strips while only one is supplied.
RawIfd small_raw() {
  const dng_test::Image image = dng_test::pattern_image(4, 6, 1, 16, 1);
  RawIfd raw;
  raw.width = 6;
  raw.height = 4;
  raw.pieces = {dng_test::pack_samples(image, 16, dng_test::ByteOrder::little)};
  return raw;
}

struct Parsed {
  bool valid;
  int32_t main_index;
};

// Copies out the two results because the info, stream and host end with the call. Toolkit
// exceptions pass through to the caller.
Parsed parse(const std::vector<uint8_t>& file) {
  dng_host host;
  dng_stream stream(file.data(), file.size());
  dng_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  return {info.IsValidDNG(), info.fMainIndex};
}

TEST(Info, FindsTheRawImageInIfdZeroOrASubIfd) {
  RawIfd raw = small_raw();
  EXPECT_EQ(parse(dng_test::make_dng(raw)).main_index, 1);
  raw.in_sub_ifd = false;
  raw.order = dng_test::ByteOrder::big;
  const Parsed parsed = parse(dng_test::make_dng(raw));
  EXPECT_TRUE(parsed.valid);
  EXPECT_EQ(parsed.main_index, 0);
}

TEST(Info, ValidityTable) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(RawIfd&);
    bool valid;
  };
  const Case cases[] = {
      {"as made", [](RawIfd&) {}, true},
      {"DNG 1.7.1 backward version",
       [](RawIfd& r) {
         r.backward_version = {{1, 7, 1, 0}};
       },
       true},
      {"newer backward version",
       [](RawIfd& r) {
         r.backward_version = {{1, 8, 0, 0}};
       },
       false},
      {"no version",
       [](RawIfd& r) {
         r.version = {0, 0, 0, 0};
       },
       false},
      {"LZW", [](RawIfd& r) { r.compression = 5; }, false},
      {"predictor without Deflate", [](RawIfd& r) { r.predictor = 2; }, false},
      {"RGB photometric", [](RawIfd& r) { r.photometric = 2; }, false},
      {"five planes", [](RawIfd& r) { r.planes = 5; }, false},
      {"missing strip", [](RawIfd& r) { r.rows_per_strip = 2; }, false},
      {"lossy JPEG of 16 bits", [](RawIfd& r) { r.compression = 34892; }, false},
      {"float of 8 bits",
       [](RawIfd& r) {
         r.sample_format = 3;
         r.bits = 8;
       },
       false},
  };
  for (const Case& c : cases) {
    // Each case starts from a new raw description, so changes do not add up. An invalid file must
    // still parse without throwing, since an exception here would fail the test.
    RawIfd raw = small_raw();
    c.change(raw);
    EXPECT_EQ(parse(dng_test::make_dng(raw)).valid, c.valid) << c.what;
  }
}

TEST(Info, NotTiffIsBadFormat) {
  // A TIFF file starts with II or MM; these bytes start with neither.
  const std::vector<uint8_t> bytes = {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0};
  try {
    parse(bytes);
    FAIL() << "no exception";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_bad_format);
  }
}

TEST(Info, IfdChainThatLoopsEnds) {
  test_support::TiffBuilder builder;
  test_support::TiffIfd& ifd0 = builder.add_ifd();
  ifd0.set(50706, test_support::TiffType::u8, {1, 4, 0, 0});
  test_support::TiffIfd& next = ifd0.add_next();
  next.set(254, test_support::TiffType::u32, {1});
  // Closes the loop: ifd0 leads to next, which leads back to ifd0. The parser has to stop by
  // itself and return, or the test hangs.
  next.link_next(ifd0);
  EXPECT_FALSE(parse(builder.bytes()).valid);
}

// Every sample and hostile file parses, or fails with a toolkit error; none crashes.
TEST(Info, SampleAndHostileFilesParseOrFailCleanly) {
  const std::filesystem::path root = test_support::samples_dir();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "samples not available";
  int parsed = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.file_size() > 8 * 1024 * 1024) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The empty braces make a default iterator, which marks the end of the stream.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    try {
      dng_host host;
      dng_stream stream(bytes.data(), bytes.size());
      dng_info info;
      info.Parse(host, stream);
      info.PostParse(host);
      // A file that parses but is not a valid DNG is an accepted outcome, but it does not count
      // towards the total below.
      if (!info.IsValidDNG()) continue;
      auto negative = dng_negative::Make(host);
      negative->Parse(host, stream, info);
      negative->PostParse(host, stream, info);
      negative->ReadStage1Image(host, stream, info);
      ++parsed;
    } catch (const dng_exception&) {
    }
  }
  // Without this floor the test would pass even if every file were refused.
  EXPECT_GE(parsed, 4) << "the colour chart and the three camera DNGs decode";
}

}  // namespace
