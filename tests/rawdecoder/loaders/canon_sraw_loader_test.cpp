#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"

namespace {

using canon_fixtures::kChromaOffset;
using canon_fixtures::sraw_rgb;
using canon_fixtures::sraw_stream;
using canon_fixtures::SrawFrame;
using Conversion = canon_fixtures::SrawConversion;
using loader_tests::kUntouchedSample;
using loader_tests::LoaderRecord;
using test_support::CanonSlices;
using test_support::LosslessJpegOptions;

// A record reading the frame's stream with an img_pix buffer of four samples a pixel.
class SrawRecord {
 public:
  SrawRecord(const SrawFrame& f, const Conversion& k, std::vector<uint8_t> stream = {})
      : record_(stream.empty() ? sraw_stream(f) : std::move(stream)),
        pixels_(uint64_t(f.width) * f.height * 4, kUntouchedSample) {
    record_->geometry.width = f.width;
    record_->geometry.height = f.height;
    record_->img_pix = pixels_.data();
    record_->img_pix_size = pixels_.size() * sizeof(uint16_t);
    record_->canon.cr2_slice[0] = static_cast<uint16_t>(f.slices.count);
    record_->canon.cr2_slice[1] = static_cast<uint16_t>(f.slices.width);
    record_->canon.cr2_slice[2] = static_cast<uint16_t>(f.slices.last_width);
    record_->canon.canon_model_id = k.model_id;
    record_->metadata.firmware = k.firmware ? strdup(k.firmware) : nullptr;
    std::copy_n(k.mul, 3, record_->canon.sraw_mul);
  }

  _QVImageInfo* get() { return record_.get(); }
  _QVImageInfo* operator->() { return record_.get(); }
  // The converted image: three samples a pixel from the start of the buffer.
  std::vector<uint16_t> rgb(const SrawFrame& f) const {
    return {pixels_.begin(), pixels_.begin() + int64_t(f.width) * f.height * 3};
  }
  const std::vector<uint16_t>& pixels() const { return pixels_; }

 private:
  LoaderRecord record_;
  std::vector<uint16_t> pixels_;
};

struct SrawCase {
  std::string name;
  SrawFrame frame;
  Conversion conversion;
};

TEST(CanonSrawLoader, DecodesPlacesInterpolatesAndConverts) {
  const SrawCase cases[] = {
      {"FourTwoTwo", {.width = 8, .height = 4}, {}},
      {"FourTwoZero", {.width = 8, .height = 6, .luma_rows = 2}, {}},
      {"FourTwoZeroOddHeight", {.width = 10, .height = 5, .luma_rows = 2}, {}},
      {"Predictor4", {.width = 8, .height = 4, .predictor = 4}, {}},
      {"RestartEveryLine", {.width = 8, .height = 4, .restart_lines = 1}, {}},
      {"Sliced", {.width = 12, .height = 4, .slices = {2, 8, 8}}, {}},
      {"SlicedFourTwoZero", {.width = 12, .height = 4, .luma_rows = 2, .slices = {2, 12, 12}}, {}},
      {"MatrixModel", {.width = 8, .height = 4}, {.model_id = 0x80000281, .hue = 2}},
      {"OldModelLumaOffset", {.width = 8, .height = 4}, {.model_id = 0x80000169}},
      {"MatrixModel420",
       {.width = 8, .height = 4, .luma_rows = 2},
       {.model_id = 0x80000287, .hue = 6}},
      {"Multipliers", {.width = 8, .height = 4}, {.mul = {2048, 1024, 700}}},
  };
  for (const SrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    SrawRecord r(c.frame, c.conversion);
    load_canon_sraw_raw(r.get());
    EXPECT_EQ(r->error_code, 0);
    EXPECT_EQ(r.rgb(c.frame), sraw_rgb(c.frame, c.conversion));
    EXPECT_EQ(r->levels.black, 0);
    EXPECT_EQ(r->levels.maximum, 16383);
  }
}

// Model 0x80000218 takes the newer hue from firmware 1.0.7 on.
TEST(CanonSrawLoader, HueByFirmwareOfTheFirstMatrixModel) {
  const SrawFrame f{.width = 8, .height = 4};
  const struct {
    const char* firmware;
    int hue;
  } cases[] = {{"Firmware Version 1.0.7", 2}, {"Firmware 1.0.6", 8}, {nullptr, 8}, {"2", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firmware ? c.firmware : "none");
    const Conversion k{.model_id = 0x80000218, .firmware = c.firmware, .hue = c.hue};
    SrawRecord r(f, k);
    load_canon_sraw_raw(r.get());
    EXPECT_EQ(r->error_code, 0);
    EXPECT_EQ(r.rgb(f), sraw_rgb(f, k));
  }
}

TEST(CanonSrawLoader, ConvertedValuesSaturateAtBothEnds) {
  const SrawCase cases[] = {
      {"Above", {.width = 8, .height = 4}, {.mul = {65535, 1024, 100}}},
      {"Below", {.width = 8, .height = 4, .luma_base = 100, .cb_base = -900}, {}},
  };
  for (const SrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    SrawRecord r(c.frame, c.conversion);
    load_canon_sraw_raw(r.get());
    const auto rgb = r.rgb(c.frame);
    EXPECT_EQ(rgb, sraw_rgb(c.frame, c.conversion));
    const uint16_t limit = c.name == "Above" ? 65535 : 0;
    EXPECT_NE(std::find(rgb.begin(), rgb.end(), limit), rgb.end());
  }
}

struct RefusalCase {
  std::string name;
  std::vector<uint8_t> stream;
  int64_t buffer_samples;
  int32_t code;
};

std::vector<uint8_t> three_component_stream() {
  LosslessJpegOptions o;
  o.precision = 15;
  o.components = {{1, 1, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}};
  o.mcus_per_line = 4;
  o.lines = 4;
  return test_support::encode_lossless_jpeg(o, std::vector<uint16_t>(48, 100));
}

TEST(CanonSrawLoader, RefusedStreamsLeaveTheBufferAndFail) {
  const SrawFrame f{.width = 8, .height = 4};
  const int64_t enough = 8 * 4 * 4;
  const RefusalCase cases[] = {
      {"NotAJpegStream", std::vector<uint8_t>(64, 0x22), enough, status_code(kLoaderDataError)},
      {"TooFewComponents", three_component_stream(), enough, status_code(kLoaderDataError)},
      {"BufferTooSmall", sraw_stream(f), enough - 1, status_code(kLoaderOutputTooSmall)},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoaderRecord r(c.stream);
    std::vector<uint16_t> pixels(uint64_t(c.buffer_samples), kUntouchedSample);
    r->geometry.width = f.width;
    r->geometry.height = f.height;
    r->img_pix = pixels.data();
    r->img_pix_size = pixels.size() * sizeof(uint16_t);
    load_canon_sraw_raw(r.get());
    EXPECT_EQ(r->error_code, c.code);
    EXPECT_EQ(pixels, std::vector<uint16_t>(pixels.size(), kUntouchedSample));
  }
}

TEST(CanonSrawLoader, CutStreamIsADataError) {
  const SrawFrame f{.width = 16, .height = 8};
  auto stream = sraw_stream(f);
  stream.resize(stream.size() / 2);
  SrawRecord r(f, {}, stream);
  load_canon_sraw_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderDataError);
}

TEST(CanonSrawLoader, CancelledLoadStopsQuietly) {
  const SrawFrame f{.width = 8, .height = 4};
  SrawRecord r(f, {});
  request_cancel_loading(r.get());
  load_canon_sraw_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderCancelled);
  EXPECT_EQ(r.pixels(), std::vector<uint16_t>(r.pixels().size(), kUntouchedSample));
}

}  // namespace
