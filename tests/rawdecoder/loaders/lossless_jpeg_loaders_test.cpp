#include "rawdecoder/loaders/lossless_jpeg_loaders.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/hasselblad_fff_fixture.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/bit_writer.h"
#include "tests/support/lossless_jpeg_encoder.h"

namespace {

using loader_tests::kUntouchedSample;
using loader_tests::LoaderRecord;
using test_support::JpegComponent;
using test_support::LjpegPrediction;
using test_support::LosslessJpegOptions;

LosslessJpegOptions tree_options(int width, int height, int precision) {
  LosslessJpegOptions o;
  o.precision = precision;
  o.predictor = 1;
  o.prediction = LjpegPrediction::running_columns;
  o.mcus_per_line = width;
  o.lines = height;
  o.camera_frame_filler = true;
  return o;
}

std::vector<uint16_t> picture(int width, int height, int precision) {
  std::vector<uint16_t> v(uint64_t(width) * height);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<uint16_t>((i * 97 + 13) % (1u << precision));
  return v;
}

std::vector<uint8_t> tree_stream(const LosslessJpegOptions& o, const std::vector<uint16_t>& v) {
  return test_support::encode_lossless_jpeg(o, v);
}

// Stored rows 3984 wide are shifted two columns left: their first two samples end the row
// before, and the first stored row's two are lost.
TEST(LosslessJpegLoader, RowsOf3984AreShiftedTwoColumnsLeft) {
  const int width = 3984, height = 3;
  const auto image = picture(width, height, 14);
  LoaderRecord r(tree_stream(tree_options(width, height, 14), image));
  r.set_frame(width, height);
  load_lossless_jpeg_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const uint64_t at = uint64_t(row) * width + col;
      uint16_t expected = kUntouchedSample;
      if (col < width - 2)
        expected = image[at + 2];
      else if (row + 1 < height)
        expected = image[at + 2];  // the next row's first samples
      ASSERT_EQ(r.cfa()[at], expected) << row << "," << col;
    }
  }
}

TEST(LosslessJpegLoader, WritesOnlyTheVisibleWindow) {
  const int raw_width = 12, raw_height = 7;
  const auto image = picture(raw_width, raw_height, 14);
  LoaderRecord r(tree_stream(tree_options(raw_width, raw_height, 14), image));
  r.set_frame(raw_width, raw_height);
  r->geometry.top_margin = 2;
  r->geometry.left_margin = 3;
  r->geometry.width = 6;
  r->geometry.height = 4;
  load_lossless_jpeg_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 6; ++col) {
      EXPECT_EQ(r.cfa()[row * 6 + col], image[(row + 2) * raw_width + col + 3]);
    }
  }
  EXPECT_EQ(r.cfa()[24], kUntouchedSample);  // past the window nothing is written
}

TEST(LosslessJpegLoader, MapsSamplesThroughTheFilesCurve) {
  const int width = 10, height = 4;
  const auto image = picture(width, height, 12);
  std::vector<uint8_t> bytes = tree_stream(tree_options(width, height, 12), image);
  const int64_t curve_at = static_cast<int64_t>(bytes.size());
  for (int i = 0; i < 4096; ++i) {
    const uint16_t v = static_cast<uint16_t>(4095 - i);
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  LoaderRecord r(bytes);
  r.set_frame(width, height);
  r->curve_offset = curve_at;
  r->curve_length = 4096;
  r->levels.maximum = 1234;
  load_lossless_jpeg_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(r.cfa()[i], 4095 - image[i]);
  EXPECT_EQ(r->levels.maximum, 1234);  // a full curve leaves the white level alone
}

// A sample beyond the stream's precision fails the load but is still written, through the
// curve's last entry rather than past the curve.
TEST(LosslessJpegLoader, SampleBeyondThePrecisionIsADataError) {
  const int width = 4, height = 2;
  std::vector<uint16_t> image = picture(width, height, 10);
  image[5] = 5000;
  LoaderRecord r(tree_stream(tree_options(width, height, 10), image));
  r.set_frame(width, height);
  load_lossless_jpeg_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderDataError);
  EXPECT_EQ(r.cfa()[5], 4095);
  EXPECT_EQ(r.cfa()[6], image[6]);
}

struct LjpegFailureCase {
  const char* name;
  std::function<std::vector<uint8_t>(const LosslessJpegOptions&, std::vector<uint8_t>)> bytes;
  std::function<void(LoaderRecord&)> record;
  int32_t error;
  LosslessJpegOptions options = tree_options(8, 6, 14);
};

class LosslessJpegLoaderFailure : public testing::TestWithParam<LjpegFailureCase> {};

// Every broken input or record ends with its own code, never a crash or a hang.
TEST_P(LosslessJpegLoaderFailure, EndsWithItsCode) {
  const LjpegFailureCase& c = GetParam();
  const auto image = picture(c.options.mcus_per_line * int(c.options.components.size()),
                             c.options.lines, c.options.precision);
  LoaderRecord r(c.bytes(c.options, tree_stream(c.options, image)));
  r.set_frame(c.options.mcus_per_line * int(c.options.components.size()), c.options.lines);
  if (c.record) c.record(r);
  load_lossless_jpeg_raw(r.get());
  EXPECT_EQ(r->error_code, c.error);
}

const auto as_is = [](const LosslessJpegOptions&, std::vector<uint8_t> b) { return b; };

std::vector<LjpegFailureCase> failure_cases() {
  LosslessJpegOptions five = tree_options(3, 4, 14);
  five.components.clear();
  for (uint8_t k = 1; k <= 5; ++k) five.components.push_back(JpegComponent{k, 1, 1, 0});
  return {
      {"not_lossless_jpeg",
       [](const LosslessJpegOptions&, std::vector<uint8_t> b) {
         b[1] = 0xD9;
         return b;
       },
       nullptr, status_code(kLoaderDataError)},
      {"five_components", as_is, nullptr, status_code(kLoaderDataError), five},
      {"slices_wider_than_the_frame", as_is,
       [](LoaderRecord& r) {
         r->canon.cr2_slice[0] = 1;
         r->canon.cr2_slice[1] = 4;
         r->canon.cr2_slice[2] = 5;
       },
       status_code(kLoaderDataError)},
      {"slice_of_no_width", as_is,
       [](LoaderRecord& r) {
         r->canon.cr2_slice[0] = 2;
         r->canon.cr2_slice[1] = 0;
         r->canon.cr2_slice[2] = 8;
       },
       status_code(kLoaderDataError)},
      {"no_output_buffer", as_is, [](LoaderRecord& r) { r->cfa_pix = nullptr; },
       status_code(kLoaderOutputTooSmall)},
      {"output_buffer_too_small", as_is, [](LoaderRecord& r) { r->cfa_pix_size -= 2; },
       status_code(kLoaderOutputTooSmall)},
      {"restart_markers_missing",
       [](const LosslessJpegOptions& o, std::vector<uint8_t>) {
         auto s = test_support::encode_lossless_jpeg(
             o, std::vector<int32_t>(uint64_t(o.mcus_per_line) * o.lines, 77));
         s.headers.insert(s.headers.end() - 1, test_support::JpegSegment{0xDD, {0x00, 0x08}});
         return s.bytes();
       },
       nullptr, status_code(kLoaderDataError)},
      {"no_code_tables",
       [](const LosslessJpegOptions& o, std::vector<uint8_t>) {
         auto s = test_support::encode_lossless_jpeg(
             o, std::vector<int32_t>(uint64_t(o.mcus_per_line) * o.lines, 77));
         s.headers.erase(s.headers.begin());  // the DHT segment
         return s.bytes();
       },
       nullptr, status_code(kLoaderDataError)},
      {"truncated",
       [](const LosslessJpegOptions&, std::vector<uint8_t> b) {
         b.erase(b.end() - 20, b.end());
         return b;
       },
       nullptr, status_code(kLoaderDataError)},
      {"cancelled", as_is, [](LoaderRecord& r) { request_cancel_loading(r.get()); },
       status_code(kLoaderCancelled)},
      {"decode_pool_exhausted",
       [](const LosslessJpegOptions&, std::vector<uint8_t> b) {
         std::vector<uint8_t> dht{0xFF, 0xC4, 0x08, 0x0B, 0x00};  // 2 + 1 + 16 + 2040 bytes
         for (int length = 1; length <= 16; ++length) dht.push_back(length > 8 ? 255 : 0);
         dht.resize(dht.size() + 8 * 255, 1);
         b.insert(b.begin() + 2, dht.begin(), dht.end());
         return b;
       },
       nullptr, status_code(kStatusDecodePoolExhausted)},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, LosslessJpegLoaderFailure, testing::ValuesIn(failure_cases()),
                         [](const testing::TestParamInfo<LjpegFailureCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(LosslessJpegLoader, CancelledLoadKeepsTheRowsItDidNotReach) {
  const auto image = picture(8, 6, 14);
  LoaderRecord r(tree_stream(tree_options(8, 6, 14), image));
  r.set_frame(8, 6);
  request_cancel_loading(r.get());
  load_lossless_jpeg_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderCancelled);
  EXPECT_TRUE(std::all_of(r.cfa().begin(), r.cfa().end(),
                          [](uint16_t v) { return v == kUntouchedSample; }));
}

// ---- Hasselblad ------------------------------------------------------------------------------

using hasselblad_fixtures::hasselblad_file;

TEST(HasselbladLoader, DecodesPairsAndRestoresTheByteOrder) {
  const int width = 7, height = 3;  // odd: the last pair's second sample lies outside the row
  std::vector<uint16_t> image = picture(width, height, 16);
  image[0] = 0x0000;  // 0x8000 below the row's start: sixteen one bits
  LoaderRecord r(hasselblad_file(image, width, height));
  r.set_frame(width, height, width * height + 1);
  r->order = kByteOrderMotorola;
  load_hasselblad_compressed_raw(r.get());
  EXPECT_EQ(r->error_code, 0);
  EXPECT_EQ(r->order, kByteOrderMotorola);
  EXPECT_EQ(std::vector<uint16_t>(r.cfa().begin(), r.cfa().end() - 1), image);
  EXPECT_EQ(r.cfa().back(), kUntouchedSample);
}

TEST(HasselbladLoader, BrokenInputEndsWithAnError) {
  const int width = 6, height = 4;
  const auto image = picture(width, height, 16);
  const auto bytes = hasselblad_file(image, width, height);
  {
    LoaderRecord r(std::vector<uint8_t>(bytes.begin(), bytes.end() - 8));
    r.set_frame(width, height);
    load_hasselblad_compressed_raw(r.get());
    EXPECT_EQ(r->error_code, kLoaderDataError);
    EXPECT_EQ(r->order, kByteOrderIntel);
  }
  {
    LoaderRecord r(bytes);
    r.set_frame(width, height, width * height - 1);
    load_hasselblad_compressed_raw(r.get());
    EXPECT_EQ(r->error_code, kLoaderOutputTooSmall);
  }
  {
    LoaderRecord r(std::vector<uint8_t>{0x12, 0x34});
    r.set_frame(width, height);
    load_hasselblad_compressed_raw(r.get());
    EXPECT_EQ(r->error_code, kLoaderDataError);
  }
}

}  // namespace
