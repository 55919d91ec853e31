// Real DNG files read through the DNG toolkit and compared with the samples LibRaw's unpacker
// gives for the same files. The records come from the system's own identification; the
// loaders run directly, before the load entry's level shift.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/dng_sdk_loaders.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/test_paths.h"

namespace {

using loader_tests::IdentifiedDng;
using loader_tests::LibRawFrame;
using loader_tests::unpack_with_libraw;

constexpr uint32_t kMapPolynomial = 8;

uint32_t big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

double big_real64(const uint8_t* p) {
  const uint64_t bits = uint64_t{big32(p)} << 32 | big32(p + 4);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The MapPolynomial opcodes of an opcode list: coefficients by the plane they map.
std::map<uint32_t, std::vector<double>> map_polynomials(const uint8_t* list, uint32_t length) {
  std::map<uint32_t, std::vector<double>> planes;
  if (list == nullptr || length < 4) return planes;
  uint64_t at = 4;
  for (uint32_t n = big32(list); n > 0 && at + 16 <= length; --n) {
    const uint32_t id = big32(list + at), bytes = big32(list + at + 12);
    const uint64_t params = at + 16;
    if (params + bytes > length) break;
    if (id == kMapPolynomial && bytes >= 36) {
      const uint32_t degree = big32(list + params + 32);
      std::vector<double>& c = planes[big32(list + params + 16)];
      for (uint32_t k = 0; k <= degree && 36 + 8 * (k + 1) <= bytes; ++k)
        c.push_back(big_real64(list + params + 36 + 8 * k));
    }
    at = params + bytes;
  }
  return planes;
}

// The polynomial at a normalised value, clipped to [0, 1] and taken to 16 bits: to the
// nearest level (`rounded`) or cut down to the level below.
uint16_t mapped_level(const std::vector<double>& c, double x, bool rounded) {
  double y = 0;
  for (auto k = c.rbegin(); k != c.rend(); ++k) y = y * x + *k;
  y = std::clamp(y, 0.0, 1.0) * 65535.0;
  return static_cast<uint16_t>(rounded ? y + 0.5 : y);
}

TEST(DngSdkRealFiles, UncompressedColourChartMatchesLibRaw) {
  OR_REQUIRE_SAMPLE(path, "colorchart.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  IdentifiedDng file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->geometry.raw_width, expected.width);
  ASSERT_EQ(file->geometry.raw_height, expected.height);
  EXPECT_EQ(file->levels.black, static_cast<int32_t>(expected.black));
  file.load(load_dng_sdk_cfa_raw);
  ASSERT_EQ(file->error_code, 0);
  EXPECT_TRUE(file.cfa() == expected.samples);
}

TEST(DngSdkRealFiles, LinearRawLosslessJpegTilesMatchLibRaw) {
  OR_REQUIRE_SAMPLE(path, "camera/nikon_d90_linearraw_ljpeg.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  IdentifiedDng file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->load_raw, load_dng_sdk_rgb_raw);
  ASSERT_EQ(file->geometry.raw_width, expected.width);
  EXPECT_EQ(file->filters, kFiltersNone);
  EXPECT_EQ(file->use_bag_interpolation, 0);
  file.load(file->load_raw);
  ASSERT_EQ(file->error_code, 0);
  // LibRaw's samples have been through the file's LinearizationTable, as ours now are.
  EXPECT_TRUE(file.rgb() == expected.samples);
}

// The opcode list maps each 8-bit JPEG sample v through a polynomial of v / 255 to 16 bits.
// The DNG specification defines the map on real values; the level nearest to the real result
// is the right one. LibRaw cuts the result down to the level below, so where it stands one
// level lower, ours must be the nearest level of the same JPEG sample.
TEST(DngSdkRealFiles, LossyJpegTilesMapToTheNearestLevelOfThePolynomial) {
  OR_REQUIRE_SAMPLE(path, "camera/canon_eos6d_lossy_linear.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  IdentifiedDng file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->load_raw, load_dng_sdk_rgb_raw);
  EXPECT_EQ(file->filters, kFiltersNone);  // every pixel holds all three colours
  const auto polynomials =
      map_polynomials(file->dng.dng_opcode_list2, file->dng.dng_opcode_list2_length);
  ASSERT_EQ(polynomials.size(), 3u);
  file.load(file->load_raw);
  ASSERT_EQ(file->error_code, 0);
  const std::vector<uint16_t> ours = file.rgb();
  ASSERT_EQ(ours.size(), expected.samples.size());
  // For each plane: the levels LibRaw's samples can stand for, and ours for the same samples.
  std::map<uint16_t, std::set<uint16_t>> nearest[3];
  for (uint32_t plane = 0; plane < 3; ++plane) {
    const std::vector<double>& c = polynomials.at(plane);
    for (int v = 0; v < 256; ++v)
      nearest[plane][mapped_level(c, v / 255.0, false)].insert(mapped_level(c, v / 255.0, true));
  }
  uint64_t wrong = 0, higher = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const auto& levels = nearest[i % 3];
    const auto found = levels.find(expected.samples[i]);
    wrong += found == levels.end() || found->second.count(ours[i]) == 0;
    higher += ours[i] == expected.samples[i] + 1;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(higher, ours.size() / 4);  // the rounding shows in a good share of the samples
}

// The camera stores 12-bit sequential-DCT JPEG under the lossless code. T.81 defines the inverse
// DCT on real numbers and the sample as the nearest integer; ours sums in double precision.
// LibRaw's single-precision sums put a few samples that lie within a hair of a half on the
// other side. Such a sample is alone among its neighbours and exactly one stored value, one
// step of the file's LinearizationTable, away from LibRaw's; all others agree exactly.
TEST(DngSdkRealFiles, DctCodedTilesMatchLibRawToTheInverseTransformsRounding) {
  OR_REQUIRE_SAMPLE(path, "camera/blackmagic_pocket4k_ljpeg.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  IdentifiedDng file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->load_raw, load_dng_sdk_cfa_raw);
  ASSERT_EQ(file->geometry.raw_width, expected.width);
  ASSERT_EQ(file->geometry.raw_height, expected.height);
  EXPECT_EQ(file->levels.black, static_cast<int32_t>(expected.black));
  ASSERT_NE(file->dng.dng_img_data, nullptr);
  const uint16_t* table = file->dng.dng_img_data->linearization_table;
  const uint32_t entries = file->dng.dng_img_data->linearization_table_count;
  ASSERT_GT(entries, 1u);
  ASSERT_TRUE(std::is_sorted(table, table + entries));
  file.load(file->load_raw);
  ASSERT_EQ(file->error_code, 0);
  const std::vector<uint16_t> ours = file.cfa();
  ASSERT_EQ(ours.size(), expected.samples.size());
  auto stored = [&](uint16_t level) {
    return std::lower_bound(table, table + entries, level) - table;
  };
  const auto width = static_cast<size_t>(expected.width);
  uint64_t differing = 0, not_one_step = 0, not_alone = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == expected.samples[i]) continue;
    ++differing;
    not_one_step += std::abs(stored(ours[i]) - stored(expected.samples[i])) != 1 ||
                    table[stored(ours[i])] != ours[i];
    for (size_t j : {i - 1, i + 1}) {
      const bool same_row = j < ours.size() && j / width == i / width;
      if (same_row && ours[j] != expected.samples[j]) ++not_alone;
    }
  }
  EXPECT_GT(differing, 0u);
  EXPECT_LT(differing, ours.size() / 5000) << "more than 0.02% of the samples differ";
  EXPECT_EQ(not_one_step, 0u);
  EXPECT_EQ(not_alone, 0u);
}

}  // namespace
