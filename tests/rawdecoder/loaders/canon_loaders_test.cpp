#include "rawdecoder/loaders/canon_loaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"

namespace {

using canon_fixtures::CanonSlices;
using canon_fixtures::Cr2Spec;
using loader_tests::kUntouchedSample;
using loader_tests::LoaderRecord;

Cr2Spec frame(int width, int height, CanonSlices slices, int components = 2) {
  Cr2Spec spec;
  spec.raw_width = width;
  spec.raw_height = height;
  spec.slices = slices;
  spec.components = components;
  return spec;
}

void set_slices(LoaderRecord& r, const CanonSlices& slices) {
  r->canon.cr2_slice[0] = static_cast<uint16_t>(slices.count);
  r->canon.cr2_slice[1] = static_cast<uint16_t>(slices.width);
  r->canon.cr2_slice[2] = static_cast<uint16_t>(slices.last_width);
}

// A record reading `bytes` with the frame and slices of `spec` and a CFA buffer of `capacity`
// samples (default: the frame).
void prepare(LoaderRecord& r, const Cr2Spec& spec, int64_t capacity = -1) {
  r.set_frame(spec.raw_width, spec.raw_height, capacity, kUntouchedSample);
  set_slices(r, spec.slices);
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct SliceCase {
  std::string name;
  int width;
  CanonSlices slices;
  int components;
};

TEST(CanonCr2Loader, PutsSlicesBackTogether) {
  const SliceCase cases[] = {
      {"Unsliced", 24, {0, 0, 0}, 2},
      {"TwoSlices", 28, {1, 12, 16}, 2},
      {"ThreeSlices", 20, {2, 6, 8}, 2},
      {"FourComponents", 24, {1, 8, 16}, 4},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Cr2Spec spec = frame(c.width, 5, c.slices, c.components);
    const auto picture = canon_fixtures::cr2_picture(spec);
    LoaderRecord r(canon_fixtures::cr2_stream(spec, picture));
    prepare(r, spec);
    load_canon_cr2_raw(r.get());
    EXPECT_EQ(r->error_code, 0);
    EXPECT_EQ(r.cfa(), picture);
    EXPECT_EQ(r->dcPtr, nullptr);
  }
}

// Only the inner half of the masked columns, between the trims, enters the black level.
TEST(CanonCr2Loader, MeasuresBlackInTheMaskedColumns) {
  const Cr2Spec spec = frame(24, 6, {1, 12, 12});
  auto picture = canon_fixtures::cr2_picture(spec);
  for (int row = 0; row < 6; ++row) {
    picture[row * 24 + 0] = picture[row * 24 + 1] = 9000;  // outer masked columns
    picture[row * 24 + 2] = static_cast<uint16_t>(100 + row);
    picture[row * 24 + 3] = static_cast<uint16_t>(200 + row);
  }
  LoaderRecord r(canon_fixtures::cr2_stream(spec, picture));
  prepare(r, spec);
  r->canon.canon_black_margin = 4;
  r->geometry.top_trim = 1;
  r->geometry.bottom_trim = 2;
  load_canon_cr2_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  // Rows 1 to 3: (101 + 102 + 103 + 201 + 202 + 203) / 6.
  EXPECT_EQ(r->levels.black, 152);
}

// A margin whose rows all lie in the trims has no sample to measure.
TEST(CanonCr2Loader, MarginWithoutRowsKeepsTheBlackLevel) {
  const Cr2Spec spec = frame(24, 6, {0, 0, 0});
  LoaderRecord r(canon_fixtures::cr2_stream(spec, canon_fixtures::cr2_picture(spec)));
  prepare(r, spec);
  r->levels.black = 77;
  r->canon.canon_black_margin = 4;
  r->geometry.top_trim = 3;
  r->geometry.bottom_trim = 3;
  load_canon_cr2_raw(r.get());
  EXPECT_EQ(r->error_code, 0);
  EXPECT_EQ(r->levels.black, 77);
}

std::vector<uint8_t> curve_bytes(uint32_t entries) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint16_t v = static_cast<uint16_t>(3 * i + 1);
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  return bytes;
}

TEST(CanonCr2Loader, AppliesTheToneCurve) {
  const Cr2Spec spec = frame(24, 4, {1, 12, 12});
  auto picture = canon_fixtures::cr2_picture(spec);
  picture[5] = 5000;
  picture[6] = 4095;
  const auto stream = canon_fixtures::cr2_stream(spec, picture);
  LoaderRecord r(concat(stream, curve_bytes(4096)));
  prepare(r, spec);
  r->curve_offset = static_cast<int64_t>(stream.size());
  r->curve_length = 4096;
  load_canon_cr2_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  for (size_t i = 0; i < picture.size(); ++i) {
    const uint32_t v = std::min<uint32_t>(picture[i], 4095);
    ASSERT_EQ(r.cfa()[i], 3 * v + 1) << i;
  }
  EXPECT_EQ(r->levels.black, 3 * 200 + 1);
  EXPECT_EQ(r->levels.maximum, 3 * 4095 + 1);
}

// A buffer too small for the frame is left alone; the curve and the second frame still follow.
TEST(CanonCr2Loader, FrameLargerThanTheBufferStillLoadsTheSecondFrame) {
  const Cr2Spec spec = frame(24, 4, {0, 0, 0});
  const Cr2Spec small = frame(24, 3, {0, 0, 0});
  const auto main_stream = canon_fixtures::cr2_stream(spec, canon_fixtures::cr2_picture(spec));
  const auto dual = canon_fixtures::cr2_picture(small, 1);
  const auto dual_stream = canon_fixtures::cr2_stream(small, dual);
  LoaderRecord r(concat(concat(main_stream, dual_stream), curve_bytes(16)));
  const int64_t capacity = 24 * 4 - 1;
  prepare(r, spec, capacity);
  std::vector<uint16_t> second(capacity, kUntouchedSample);
  r->cfa_pix_canon_dual_pixel = second.data();
  r->canon.data_offset_canon_dual_pixel = static_cast<int64_t>(main_stream.size());
  r->canon.data_length_canon_dual_pixel = static_cast<uint32_t>(dual_stream.size());
  r->curve_offset = static_cast<int64_t>(main_stream.size() + dual_stream.size());
  r->curve_length = 16;
  load_canon_cr2_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderOutputTooSmall);
  // The untouched samples lie beyond the curve's 16 entries: they take its last entry.
  EXPECT_TRUE(std::all_of(r.cfa().begin(), r.cfa().end(), [](uint16_t v) { return v == 46; }));
  EXPECT_EQ(r->levels.maximum, 46);
  EXPECT_TRUE(std::equal(dual.begin(), dual.end(), second.begin()));
  EXPECT_EQ(second.back(), kUntouchedSample);
}

TEST(CanonCr2Loader, LoadsTheDualPixelFrame) {
  const Cr2Spec spec = frame(28, 5, {1, 12, 16});
  const auto picture = canon_fixtures::cr2_picture(spec);
  const auto dual = canon_fixtures::cr2_picture(spec, 1);
  const auto main_stream = canon_fixtures::cr2_stream(spec, picture);
  const auto dual_stream = canon_fixtures::cr2_stream(spec, dual);
  LoaderRecord r(concat(main_stream, dual_stream));
  prepare(r, spec);
  std::vector<uint16_t> second(picture.size(), kUntouchedSample);
  r->cfa_pix_canon_dual_pixel = second.data();
  r->canon.data_offset_canon_dual_pixel = static_cast<int64_t>(main_stream.size());
  r->canon.data_length_canon_dual_pixel = static_cast<uint32_t>(dual_stream.size());
  load_canon_cr2_raw(r.get());
  EXPECT_EQ(r->error_code, 0);
  EXPECT_EQ(r.cfa(), picture);
  EXPECT_EQ(second, dual);
  EXPECT_EQ(r->dcPtr, nullptr);
}

struct FailureCase {
  std::string name;
  std::function<std::vector<uint8_t>(const Cr2Spec&, const std::vector<uint16_t>&)> file;
  std::function<void(LoaderRecord&)> adjust;
  int32_t code;
};

std::vector<uint8_t> stream_without(const Cr2Spec& spec, const std::vector<uint16_t>& picture,
                                    uint8_t marker) {
  test_support::LosslessJpegOptions o;
  o.precision = spec.precision;
  o.components = {{1, 1, 1, 0}, {2, 1, 1, 1}};
  o.mcus_per_line = spec.raw_width / 2;
  o.lines = spec.raw_height;
  std::vector<int32_t> samples(picture.begin(), picture.end());
  test_support::LosslessJpegStream stream = test_support::encode_lossless_jpeg(o, samples);
  std::erase_if(stream.headers, [&](const auto& s) { return s.marker == marker; });
  return stream.bytes();
}

TEST(CanonCr2Loader, FailuresLeaveTheBufferAndStopTheLoad) {
  const auto whole = [](const Cr2Spec& s, const std::vector<uint16_t>& p) {
    return canon_fixtures::cr2_stream(s, p);
  };
  const FailureCase cases[] = {
      {"NoBuffer", whole, [](LoaderRecord& r) { r->cfa_pix = nullptr; },
       status_code(kLoaderOutputTooSmall)},
      {"NotAJpegStream",
       [](const Cr2Spec&, const std::vector<uint16_t>&) { return std::vector<uint8_t>(64, 0x11); },
       [](LoaderRecord&) {}, kCanonFrameHeader},
      {"NoScan", [](const Cr2Spec& s, const auto& p) { return stream_without(s, p, 0xDA); },
       [](LoaderRecord&) {}, kCanonScanHeader},
      {"NoTables", [](const Cr2Spec& s, const auto& p) { return stream_without(s, p, 0xC4); },
       [](LoaderRecord&) {}, kCanonDecoderSetup},
      // Slices that do not make up the stored width would scramble the frame.
      {"SlicesWiderThanTheFrame", whole, [](LoaderRecord& r) { r->canon.cr2_slice[2] = 14; },
       status_code(kLoaderDataError)},
      {"SlicesOfNoWidth", whole, [](LoaderRecord& r) { r->canon.cr2_slice[1] = 0; },
       status_code(kLoaderDataError)},
      {"MoreRowsThanTheStream", whole, [](LoaderRecord& r) { r->geometry.raw_height = 6; },
       status_code(kLoaderDataError)},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Cr2Spec spec = frame(24, 5, {1, 12, 12});
    LoaderRecord r(c.file(spec, canon_fixtures::cr2_picture(spec)));
    prepare(r, spec, 24 * 6);
    c.adjust(r);
    load_canon_cr2_raw(r.get());
    EXPECT_EQ(r->error_code, c.code);
    EXPECT_EQ(r.cfa(), std::vector<uint16_t>(24 * 6, kUntouchedSample));
    EXPECT_EQ(r->dcPtr, nullptr);
  }
}

TEST(CanonCr2Loader, CutStreamIsADataError) {
  const Cr2Spec spec = frame(24, 5, {1, 12, 12});
  auto stream = canon_fixtures::cr2_stream(spec, canon_fixtures::cr2_picture(spec));
  stream.resize(stream.size() / 2);
  LoaderRecord r(stream);
  prepare(r, spec);
  load_canon_cr2_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderDataError);
}

TEST(CanonCr2Loader, CancelledLoadStopsQuietly) {
  const Cr2Spec spec = frame(24, 5, {0, 0, 0});
  LoaderRecord r(canon_fixtures::cr2_stream(spec, canon_fixtures::cr2_picture(spec)));
  prepare(r, spec);
  request_cancel_loading(r.get());
  load_canon_cr2_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderCancelled);
  // The decoder stops after its first row.
  EXPECT_TRUE(std::all_of(r.cfa().begin() + 24, r.cfa().end(),
                          [](uint16_t v) { return v == kUntouchedSample; }));
  EXPECT_EQ(r->dcPtr, nullptr);
}

TEST(CanonDualPixelLoader, UnslicedFrameGoesStraightIntoItsBuffer) {
  const Cr2Spec spec = frame(24, 5, {0, 0, 0});
  const auto dual = canon_fixtures::cr2_picture(spec, 1);
  const std::vector<uint8_t> padding(40, 0);
  LoaderRecord r(concat(padding, canon_fixtures::cr2_stream(spec, dual)));
  prepare(r, spec);
  std::vector<uint16_t> second(dual.size(), kUntouchedSample);
  r->cfa_pix_canon_dual_pixel = second.data();
  r->canon.data_offset_canon_dual_pixel = 40;
  load_canon_dual_pixel_raw(r.get());
  EXPECT_EQ(r->error_code, 0);
  EXPECT_EQ(second, dual);
  EXPECT_EQ(r.cfa(), std::vector<uint16_t>(dual.size(), kUntouchedSample));
}

TEST(CanonDualPixelLoader, UnreachableOrUnbufferedFrameFails) {
  const Cr2Spec spec = frame(24, 5, {0, 0, 0});
  LoaderRecord r(canon_fixtures::cr2_stream(spec, canon_fixtures::cr2_picture(spec)));
  prepare(r, spec);
  std::vector<uint16_t> second(24 * 5, kUntouchedSample);
  r->cfa_pix_canon_dual_pixel = second.data();
  r->canon.data_offset_canon_dual_pixel = 1 << 20;
  load_canon_dual_pixel_raw(r.get());
  EXPECT_EQ(r->error_code, kCanonDualPixelSeek);

  r->error_code = 0;
  r->canon.data_offset_canon_dual_pixel = 0;
  r->cfa_pix_canon_dual_pixel = nullptr;
  load_canon_dual_pixel_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderOutputTooSmall);
  EXPECT_EQ(second, std::vector<uint16_t>(24 * 5, kUntouchedSample));
}

}  // namespace
