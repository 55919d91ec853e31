#include "rawdecoder/loaders/lossless_jpeg_record_link.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/lossless_jpeg_encoder.h"

namespace {

TEST(LjpegRecordLink, CancelThroughTheRecordStopsBeforeTheNextRow) {
  test_support::LosslessJpegOptions o;
  o.precision = 12;
  o.mcus_per_line = 9;
  o.lines = 4;
  o.components = {test_support::JpegComponent{1, 1, 1, 0}};
  const std::vector<uint8_t> bytes =
      test_support::encode_lossless_jpeg(o, std::vector<int32_t>(36, 100)).bytes();
  DecompressInfo state;
  ASSERT_EQ(ljpeg_open(&state, bytes, false), LjpegOpenResult::kReady);
  std::vector<uint16_t> out(36, 0xBEEF);
  ASSERT_TRUE(ljpeg_set_output(&state, out, false));

  loader_tests::LoaderRecord record({0});
  {
    LjpegRecordLink link(record.get(), &state);
    EXPECT_EQ(record->dcPtr, &state);
    request_cancel_loading(record.get());
    ljpeg_decode_rows(&state);
  }
  EXPECT_EQ(record->dcPtr, nullptr);
  EXPECT_EQ(state.cancel_flag, nullptr);
  EXPECT_EQ(state.status, 0);
  EXPECT_EQ(state.output_pos, 9u);  // row 0 only
  EXPECT_EQ(out[9], 0xBEEF);
}

}  // namespace
