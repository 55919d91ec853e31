// Kit-made CR2 files through the open entry and the loader identification chose, against the
// pictures they were made of and against LibRaw's unpacker.
#include <gtest/gtest.h>

#include <vector>

#include "rawdecoder/loaders/canon_loaders.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/temp_file.h"

namespace {

using canon_fixtures::ByteOrder;
using canon_fixtures::Cr2Spec;
using loader_tests::IdentifiedDng;
using loader_tests::LibRawFrame;
using loader_tests::unpack_with_libraw;

class KitCr2Files : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(KitCr2Files, DecodeToTheirPictureAndToLibRawsSamples) {
  Cr2Spec spec;
  spec.order = GetParam();
  spec.raw_width = 64;
  spec.raw_height = 24;  // LibRaw takes no frame under 22 rows
  spec.slices = {2, 24, 16};
  spec.image_area = {12, 2, 63, 23};  // eight masked columns at the left
  spec.color_data = false;
  const auto picture = canon_fixtures::cr2_picture(spec);
  const test_support::TempFile file(canon_fixtures::write_canon_cr2(spec, picture), ".CR2");

  IdentifiedDng cr2(file.path());
  ASSERT_TRUE(cr2.opened());
  ASSERT_EQ(cr2->load_raw, load_canon_cr2_raw);
  ASSERT_EQ(cr2->canon.canon_black_margin, 8);
  ASSERT_TRUE(cr2.load(cr2->load_raw));
  ASSERT_EQ(cr2->error_code, 0);
  EXPECT_EQ(cr2.cfa(), picture);
  // Columns 4 to 7 of the rows between the trims.
  uint64_t sum = 0, count = 0;
  for (int row = cr2->geometry.top_trim; row < spec.raw_height - cr2->geometry.bottom_trim; ++row) {
    for (int col = 4; col < 8; ++col, ++count) sum += picture[row * spec.raw_width + col];
  }
  EXPECT_EQ(cr2->levels.black, int32_t(sum / count));

  const LibRawFrame expected = unpack_with_libraw(file.path());
  ASSERT_TRUE(expected.unpacked);
  EXPECT_EQ(expected.width, spec.raw_width);
  EXPECT_EQ(expected.height, spec.raw_height);
  EXPECT_TRUE(cr2.cfa() == expected.samples);
}

TEST_P(KitCr2Files, DualPixelFileLoadsBothFrames) {
  Cr2Spec spec;
  spec.order = GetParam();
  spec.model = "Canon EOS 5D Mark IV";
  spec.model_id = 0x80000349;
  spec.dual_pixel = true;
  const auto picture = canon_fixtures::cr2_picture(spec);
  const test_support::TempFile file(canon_fixtures::write_canon_cr2(spec, picture), ".CR2");
  IdentifiedDng cr2(file.path());
  ASSERT_TRUE(cr2.opened());
  ASSERT_NE(cr2->canon.data_length_canon_dual_pixel, 0u);
  ASSERT_TRUE(cr2.load(cr2->load_raw));
  ASSERT_EQ(cr2->error_code, 0);
  EXPECT_EQ(cr2.cfa(), picture);
  ASSERT_NE(cr2->cfa_pix_canon_dual_pixel, nullptr);
  const auto dual = canon_fixtures::cr2_picture(spec, 1);
  EXPECT_TRUE(std::equal(dual.begin(), dual.end(), cr2->cfa_pix_canon_dual_pixel));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, KitCr2Files,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         [](const auto& param_info) {
                           return param_info.param == ByteOrder::little ? "II" : "MM";
                         });

}  // namespace
