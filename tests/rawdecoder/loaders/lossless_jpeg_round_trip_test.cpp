// Streams written by the kit's encoder and read back by the three lossless-JPEG decoding
// paths: the row decoder, its scaled YCbCr variant and the tree-coded loader.
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/lossless_jpeg.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/lossless_jpeg_loaders.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/memory_file.h"

namespace {

using test_support::CanonSlices;
using test_support::JpegComponent;
using test_support::LjpegPrediction;
using test_support::LosslessJpegOptions;
using test_support::RestartMarkerFault;

enum class Path { kRows, kScaled, kTreeLoader };
enum class Pattern { kNoise, kExtremes };

struct RoundTripCase {
  const char* name;
  Path path;
  int precision = 12;
  int predictor = 1;
  int components = 1;  // kScaled: luma 2 x luma_v, then Cb and Cr
  int luma_v = 1;
  int mcus = 9;
  int lines = 7;
  int restart_lines = 0;
  std::optional<RestartMarkerFault> wrong_marker = std::nullopt;
  Pattern pattern = Pattern::kNoise;
  bool extra_bits = false;  // category-16 differences carry 16 more bits
  int point_transform = 0;
  CanonSlices slices = {};
  int frame_width_cut = 0;  // kScaled: columns short of the last block's width
};

int32_t scaled_output(double v) {
  double t = std::trunc(v);
  return t <= 0 ? 0 : t >= 16383 ? 16383 : static_cast<int32_t>(t);
}

// The conversion the Sony YCbCr data expect, written out from its formulas.
void expected_rgb(int32_t y, int32_t cb, int32_t cr, const float mul[3], uint16_t* out) {
  const double luma = static_cast<float>(y > 512 ? y - 512 : 0);
  const double fcb = static_cast<float>(cb), fcr = static_cast<float>(cr);
  out[0] = static_cast<uint16_t>(scaled_output(double(mul[0]) * (1.402 * fcr + luma)));
  out[1] = static_cast<uint16_t>(
      scaled_output(double(mul[1]) * ((-0.344136 * fcb + luma) + (-0.714136 * fcr))));
  out[2] = static_cast<uint16_t>(scaled_output(double(mul[2]) * (1.772 * fcb + luma)));
}

class LosslessJpegRoundTrip : public testing::TestWithParam<RoundTripCase> {
 protected:
  LosslessJpegOptions options() const {
    const RoundTripCase& c = GetParam();
    LosslessJpegOptions o;
    o.precision = c.precision;
    o.predictor = c.predictor;
    o.point_transform = c.point_transform;
    o.mcus_per_line = c.mcus;
    o.lines = c.lines;
    o.restart_lines = c.restart_lines;
    o.wrong_marker = c.wrong_marker;
    o.category16_extra_bits = c.extra_bits;
    o.components.clear();
    if (c.path == Path::kScaled) {
      o.prediction = LjpegPrediction::ycbcr_blocks;
      o.components = {JpegComponent{1, 2, static_cast<uint8_t>(c.luma_v), 0},
                      JpegComponent{2, 1, 1, 1}, JpegComponent{3, 1, 1, 1}};
      if (c.frame_width_cut) o.frame_width = static_cast<uint16_t>(2 * c.mcus - c.frame_width_cut);
    } else {
      // The tree loader takes component k's tree from table k; the row decoder follows the
      // scan's table selectors.
      for (int k = 0; k < c.components; ++k) {
        const int table = c.path == Path::kTreeLoader ? k : k % 2;
        o.components.push_back(
            JpegComponent{static_cast<uint8_t>(k + 1), 1, 1, static_cast<uint8_t>(table)});
      }
      if (c.path == Path::kTreeLoader) {
        o.prediction = LjpegPrediction::running_columns;
        o.chained_slots = c.components == 4 ? 2 : 0;
      }
    }
    return o;
  }

  int slots() const {
    const RoundTripCase& c = GetParam();
    return c.path == Path::kScaled ? 2 * c.luma_v + 2 : c.components;
  }

  // Coded-order samples: smooth ramps with noise, or extreme jumps that need category 16.
  std::vector<int32_t> samples() const {
    const RoundTripCase& c = GetParam();
    std::mt19937 random(1234);
    const int32_t top = (1 << c.precision) - 1;
    std::vector<int32_t> out;
    for (int line = 0; line < c.lines; ++line) {
      for (int m = 0; m < c.mcus; ++m) {
        for (int k = 0; k < slots(); ++k) {
          int32_t v;
          if (c.pattern == Pattern::kExtremes) {
            const int32_t choices[] = {0, 0x8000, 0xFFFF, 0x7FFF};
            v = choices[random() % 4];
          } else if (c.path == Path::kScaled && k >= 2 * c.luma_v) {
            v = static_cast<int32_t>(random() % 801) - 400;  // chroma around 0
          } else {
            v = std::min<int32_t>(top, (line * 37 + m * 53 + k * 11) % (top + 1) +
                                           static_cast<int32_t>(random() % 64));
          }
          out.push_back(v);
        }
      }
    }
    return out;
  }
};

TEST_P(LosslessJpegRoundTrip, DecodesWhatTheEncoderWrote) {
  const RoundTripCase& c = GetParam();
  const LosslessJpegOptions o = options();
  const std::vector<int32_t> coded = samples();

  if (c.path == Path::kTreeLoader) {
    const int width = c.mcus * c.components, height = c.lines;
    // The coded samples are the picture; a sliced stream holds it slice after slice.
    const std::vector<uint16_t> image(coded.begin(), coded.end());
    std::vector<int32_t> stream_order = coded;
    if (c.slices.count) {
      const auto order = test_support::canon_slice_order(image, width, height, c.slices);
      stream_order.assign(order.begin(), order.end());
    }
    LosslessJpegOptions camera_options = o;
    camera_options.camera_frame_filler = !c.extra_bits;  // outside DNG files
    loader_tests::LoaderRecord r(
        test_support::encode_lossless_jpeg(camera_options, stream_order).bytes());
    r.set_frame(width, height);
    r->dng.dng_version = c.extra_bits ? 0x01000000 : 0;
    r->canon.cr2_slice[0] = static_cast<uint16_t>(c.slices.count);
    r->canon.cr2_slice[1] = static_cast<uint16_t>(c.slices.width);
    r->canon.cr2_slice[2] = static_cast<uint16_t>(c.slices.last_width);
    load_lossless_jpeg_raw(r.get());
    EXPECT_EQ(r->error_code, 0);
    EXPECT_EQ(r.cfa(), image);
    return;
  }

  const std::vector<uint8_t> bytes = test_support::encode_lossless_jpeg(o, coded).bytes();
  DecompressInfo info;
  const bool scaled = c.path == Path::kScaled;
  ASSERT_EQ(ljpeg_open(&info, bytes, scaled), LjpegOpenResult::kReady);
  std::vector<uint16_t> out(ljpeg_row_samples(&info, scaled) * uint64_t(info.image_height), 0xBEEF);
  ASSERT_TRUE(ljpeg_set_output(&info, out, scaled));
  info.ssss16_extra_bits = c.extra_bits;

  std::vector<uint16_t> expected;
  if (scaled) {
    const float mul[3] = {1.25f, 1.0f, 0.75f};
    ljpeg_decode_rows_scaled(&info, mul[0], mul[1], mul[2]);
    const int width = info.image_width, height = info.image_height;
    expected.assign(uint64_t(width) * height * 3, 0);
    const int luma = 2 * c.luma_v;
    for (int line = 0; line < c.lines; ++line) {
      for (int m = 0; m < c.mcus; ++m) {
        const int32_t* block = coded.data() + (uint64_t(line) * c.mcus + m) * slots();
        for (int j = 0; j < luma; ++j) {
          const int x = 2 * m + j % 2, y = line * c.luma_v + j / 2;
          if (x >= width || y >= height) continue;
          expected_rgb(block[j], block[luma], block[luma + 1], mul,
                       &expected[(uint64_t(y) * width + x) * 3]);
        }
      }
    }
  } else {
    ljpeg_decode_rows(&info);
    expected.assign(coded.begin(), coded.end());
  }

  if (c.wrong_marker) {
    EXPECT_EQ(info.status, -1);
    // Every row up to the faulty marker is intact, and every row is still delivered.
    const uint64_t intact = ljpeg_row_samples(&info, false) * uint64_t(c.restart_lines) *
                            uint64_t(c.wrong_marker->index + 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + intact, out.begin()));
    EXPECT_EQ(info.output_pos, out.size());
  } else {
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(out, expected);
  }
}

std::vector<RoundTripCase> cases() {
  std::vector<RoundTripCase> all;
  for (int predictor = 1; predictor <= 7; ++predictor) {
    for (int components = 1; components <= 4; ++components) {
      RoundTripCase c{"", Path::kRows};
      c.predictor = predictor;
      c.components = components;
      c.precision = 10 + components;
      all.push_back(c);
    }
  }
  auto add = [&](RoundTripCase c) { all.push_back(c); };
  add({.name = "restarts_every_2_lines",
       .path = Path::kRows,
       .predictor = 4,
       .components = 2,
       .lines = 21,
       .restart_lines = 2});
  add({.name = "restart_numbers_cycle",
       .path = Path::kRows,
       .predictor = 7,
       .lines = 12,
       .restart_lines = 1});
  add({.name = "wrong_restart_marker",
       .path = Path::kRows,
       .predictor = 5,
       .lines = 9,
       .restart_lines = 2,
       .wrong_marker = RestartMarkerFault{1, 3}});
  add({.name = "one_row",
       .path = Path::kRows,
       .predictor = 6,
       .components = 3,
       .lines = 1,
       .restart_lines = 1});
  add({.name = "point_transform",
       .path = Path::kRows,
       .precision = 14,
       .predictor = 2,
       .point_transform = 3});
  add({.name = "category16",
       .path = Path::kRows,
       .precision = 16,
       .predictor = 1,
       .components = 2,
       .pattern = Pattern::kExtremes});
  add({.name = "category16_extra_bits",
       .path = Path::kRows,
       .precision = 16,
       .predictor = 3,
       .pattern = Pattern::kExtremes,
       .extra_bits = true});
  add({.name = "scaled_422", .path = Path::kScaled, .precision = 14, .mcus = 8, .lines = 5});
  add({.name = "scaled_420",
       .path = Path::kScaled,
       .precision = 14,
       .luma_v = 2,
       .mcus = 6,
       .lines = 4});
  add({.name = "scaled_420_odd_width",
       .path = Path::kScaled,
       .precision = 14,
       .luma_v = 2,
       .mcus = 5,
       .lines = 3,
       .frame_width_cut = 1});
  add({.name = "tree_one_component", .path = Path::kTreeLoader, .precision = 14, .predictor = 6});
  add({.name = "tree_two_components_restarts",
       .path = Path::kTreeLoader,
       .precision = 15,
       .predictor = 4,
       .components = 2,
       .lines = 9,
       .restart_lines = 1});
  add({.name = "tree_four_components_chained",
       .path = Path::kTreeLoader,
       .precision = 14,
       .predictor = 1,
       .components = 4,
       .lines = 6,
       .restart_lines = 3});
  add({.name = "tree_curve_identity",
       .path = Path::kTreeLoader,
       .precision = 12,
       .predictor = 7,
       .components = 2});
  add({.name = "tree_category16",
       .path = Path::kTreeLoader,
       .precision = 16,
       .components = 2,
       .pattern = Pattern::kExtremes});
  add({.name = "tree_category16_old_dng",
       .path = Path::kTreeLoader,
       .precision = 16,
       .predictor = 5,
       .pattern = Pattern::kExtremes,
       .extra_bits = true});
  add({.name = "tree_canon_slices",
       .path = Path::kTreeLoader,
       .precision = 14,
       .components = 2,
       .mcus = 10,
       .lines = 6,
       .slices = CanonSlices{2, 6, 8}});
  return all;
}

std::string case_name(const testing::TestParamInfo<RoundTripCase>& info) {
  if (*info.param.name) return info.param.name;
  return "predictor" + std::to_string(info.param.predictor) + "_components" +
         std::to_string(info.param.components);
}

INSTANTIATE_TEST_SUITE_P(Table, LosslessJpegRoundTrip, testing::ValuesIn(cases()), case_name);

}  // namespace
