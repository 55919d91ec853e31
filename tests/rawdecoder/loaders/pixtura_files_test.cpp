// Kit-made Logitech Fotoman Pixtura files: the head names the camera, the older-camera rules
// give its frame, colours and the RADC loader, which gives back the samples the literals make.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/pixtura_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;

// The coder's bits for a frame of 4 x 4: the multipliers 9, 26, 43, then per pass tree 1's code
// for 8 and four literals.
TEST(PixturaKit, LiteralStreamIsPinned) {
  EXPECT_EQ(pixtura_fixtures::radc_literal_stream(4, 4),
            (std::vector<uint8_t>{0x25, 0xAA, 0xFF, 0xE0, 0x39, 0x9B, 0xFE, 0xA8, 0xC2, 0xFF, 0xF6,
                                  0xEF, 0x47, 0xFC, 0xD9, 0x4F, 0x00}));
}

TEST(KitPixturaFiles, IdentifyAndDecodeToTheirSamples) {
  const std::vector<uint8_t> bytes = pixtura_fixtures::write_pixtura();
  const test_support::TempFile file(bytes, ".RAW");
  IdentifiedDng pxn(file.path());
  ASSERT_TRUE(pxn.opened());
  EXPECT_STREQ(pxn->metadata.make, "Logitech");
  EXPECT_STREQ(pxn->metadata.model, "Fotoman Pixtura");
  ASSERT_EQ(pxn->load_raw, load_kodak_radc_raw);
  EXPECT_EQ(pxn->geometry.width, 768);
  EXPECT_EQ(pxn->geometry.height, 512);
  EXPECT_EQ(pxn->data_offset, 3632);
  EXPECT_EQ(pxn->filters, 0x61616161u);
  EXPECT_EQ(pxn->colour.raw_color, 0);
  EXPECT_FLOAT_EQ(pxn->colour.rgb_cam[0][0], 1.893f);
  EXPECT_FLOAT_EQ(pxn->colour.rgb_cam[1][0], -0.495f);
  EXPECT_FLOAT_EQ(pxn->colour.rgb_cam[2][2], 2.672f);
  ASSERT_TRUE(pxn.load(pxn->load_raw));
  ASSERT_EQ(pxn->error_code, 0);
  EXPECT_EQ(pxn->levels.maximum, 16383);
  // The literals come back through the camera's tone curve, which keeps their order.
  const std::vector<uint16_t> literals = pixtura_fixtures::radc_literal_samples(768, 512);
  EXPECT_EQ(loader_tests::sites_off_one_monotone_map(literals, pxn.cfa(), 768), 0u);

  const loader_tests::LibRawFrame libraw = loader_tests::unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  ASSERT_EQ(libraw.width, 768);
  ASSERT_EQ(libraw.height, 512);
  EXPECT_EQ(pxn.cfa(), libraw.samples);
}

// Cut in the middle of its data, the file still opens but its load fails, having found the file's
// end inside the coded rows.
TEST(KitPixturaFiles, CutAtHalfItsDataFailsToLoad) {
  std::vector<uint8_t> bytes = pixtura_fixtures::write_pixtura();
  bytes.resize(pixtura_fixtures::kDataOffset + (bytes.size() - pixtura_fixtures::kDataOffset) / 2);
  const test_support::TempFile file(bytes, ".RAW");
  IdentifiedDng pxn(file.path());
  ASSERT_TRUE(pxn.opened());
  ASSERT_TRUE(pxn.load(pxn->load_raw));
  EXPECT_EQ(pxn->error_code, kLoaderDataError);
  EXPECT_TRUE(pxn->coded_data_past_end);
}

}  // namespace
