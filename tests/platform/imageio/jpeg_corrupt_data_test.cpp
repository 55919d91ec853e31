// A whole JPEG whose coded data break off at one of its markers before the frame is decoded is
// damaged, not cut; a JPEG whose bytes end early is still truncated.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kZeroedBytes = 300;

std::vector<uint8_t> zeroed(const std::vector<uint8_t>& jpeg, double fraction) {
  return test_support::zero_jpeg_data(jpeg, fraction, kZeroedBytes);
}

// The cut is measured over the whole file, headers included, so 1000 bytes keep the first 600 and
// lose the tail with whatever marker ended the image.
std::vector<uint8_t> cut(const std::vector<uint8_t>& jpeg) {
  return {jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpeg.size() * 3 / 5)};
}

TEST(JpegCorruptData, ZeroedCodedDataInAWholeFileAreDamageAndACutIsTruncated) {
  test_support::JpegOptions progression;
  progression.progressive = true;
  const std::vector<uint8_t> baseline = test_support::smooth_jpeg(),
                             progressive = test_support::smooth_jpeg(progression);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // Each row sets just one of these two: a zeroed file has a defect and is not truncated, a cut
    // one is truncated with kNone. Reporting both, or the wrong one, fails the row.
    bool truncated;
    ImageSourceDefect defect;
  } cases[] = {
      {"zeroed.jpg", zeroed(baseline, 0.5), false, ImageSourceDefect::kCodedDataEndEarly},
      {"zeroed_early.jpg", zeroed(baseline, 0.25), false, ImageSourceDefect::kCodedDataEndEarly},
      {"zeroed_progressive.jpg", zeroed(progressive, 0.5), false,
       ImageSourceDefect::kCodedDataEndEarly},
      {"cut.jpg", cut(baseline), true, ImageSourceDefect::kNone},
      {"cut_progressive.jpg", cut(progressive), true, ImageSourceDefect::kNone},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path, c.bytes);
    ImageSourceProperties whole, reduced;
    // Both decodes have to fail and still fill in the properties handed to them, as the verdict is
    // read from those and not from the return value.
    EXPECT_FALSE(decode_image_source(path, &whole));
    EXPECT_FALSE(decode_image_source_thumbnail(path, 32, &reduced));
    // The braced list copies both records, so it must stay after the two decodes. Full-size and
    // thumbnail decoding are held to the same verdict.
    for (const ImageSourceProperties& seen : {whole, reduced}) {
      EXPECT_EQ(seen.truncated, c.truncated);
      EXPECT_EQ(seen.defect, c.defect);
    }
    const auto refusal = image_source_refusal(path);
    EXPECT_TRUE(refusal);
    // The refusal is read below, so a missing one skips to the next file; an ASSERT would end the
    // test and leave the later cases untried.
    if (!refusal) continue;
    EXPECT_EQ(refusal->truncated, c.truncated);
    EXPECT_EQ(refusal->defect, c.defect);
  }
}

}  // namespace
