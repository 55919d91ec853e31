#include "platform/dng/dng_gain_table_map.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_stream.h"

namespace {

// ProfileGainTableMap bytes in big-endian order.
class MapBytes {
 public:
  MapBytes& u32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
  }
  MapBytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
  MapBytes& f64(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    u32(static_cast<uint32_t>(bits >> 32));
    return u32(static_cast<uint32_t>(bits));
  }
  // Grid of points V x H, spacing 1 / (points - 1), origin 0, N table entries, the weights.
  MapBytes& header(uint32_t v, uint32_t h, uint32_t n, std::vector<float> weights) {
    u32(v).u32(h).f64(v > 1 ? 1.0 / (v - 1) : 1.0).f64(h > 1 ? 1.0 / (h - 1) : 1.0);
    f64(0.0).f64(0.0).u32(n);
    for (float w : weights) f32(w);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

std::unique_ptr<dng_gain_table_map> parse_gain_table_map(const std::vector<uint8_t>& bytes) {
  dng_stream stream(bytes.data(), bytes.size());
  stream.SetBigEndian(true);
  return dng_gain_table_map::GetStream(stream);
}

TEST(DngGainTableMap, GainFollowsTheWeightedMixAndThePosition) {
  // One point; gains 1 at mix 0 and 3 at mix 1; the mix is the green value.
  MapBytes one;
  one.header(1, 1, 2, {0, 1, 0, 0, 0}).f32(1.0f).f32(3.0f);
  const auto map = parse_gain_table_map(one.bytes);
  float r = 0.1f, g = 0.5f, b = 0.2f;
  map->Apply(&r, &g, &b, 1, 0, 0, dng_rect(0, 0, 4, 4), 1.0f);
  EXPECT_FLOAT_EQ(g, 1.0f);  // gain 2
  EXPECT_FLOAT_EQ(r, 0.2f);
  EXPECT_FLOAT_EQ(b, 0.4f);
  r = 0.1f, g = 0.5f, b = 0.2f;
  map->Apply(&r, &g, &b, 1, 0, 0, dng_rect(0, 0, 4, 4), 0.5f);  // the weight halves the mix
  EXPECT_FLOAT_EQ(g, 0.75f);

  // Two rows of points: gain 1 at the top edge, 3 at the bottom; the largest channel mixes.
  MapBytes rows;
  rows.header(2, 1, 1, {0, 0, 0, 0, 1}).f32(1.0f).f32(3.0f);
  const auto vertical = parse_gain_table_map(rows.bytes);
  float rr[2] = {0.1f, 0.1f}, gg[2] = {0.1f, 0.1f}, bb[2] = {0.1f, 0.1f};
  vertical->Apply(rr, gg, bb, 2, 0, 0, dng_rect(0, 0, 2, 2), 1.0f);  // row 0: centre at 1/4
  EXPECT_FLOAT_EQ(rr[0], 0.15f);
  EXPECT_FLOAT_EQ(rr[1], 0.15f);
}

TEST(DngGainTableMap, HostileMapsAreRefused) {
  std::vector<std::vector<uint8_t>> cases;
  cases.push_back(MapBytes().header(0, 1, 1, {1, 0, 0, 0, 0}).f32(1).bytes);         // no points
  cases.push_back(MapBytes().header(1, 1, 0, {1, 0, 0, 0, 0}).bytes);                // no entries
  cases.push_back(MapBytes().header(2, 2, 2, {1, 0, 0, 0, 0}).f32(1).f32(2).bytes);  // cut short
  cases.push_back(MapBytes().header(1, 1, 1, {1, 0, 0, 0, 0}).f32(NAN).bytes);       // NaN gain
  cases.push_back(MapBytes().header(1, 1, 1, {INFINITY, 0, 0, 0, 0}).f32(1).bytes);  // weight
  cases.push_back(MapBytes().header(65535, 65535, 65535, {1, 0, 0, 0, 0}).f32(1).bytes);
  cases.push_back(MapBytes().u32(1).u32(1).bytes);  // header cut short
  // 2^22 x 2^22 points of 2^20 entries: a 64-bit product of the three wraps round to 0.
  cases.push_back(MapBytes().header(1u << 22, 1u << 22, 1u << 20, {1, 0, 0, 0, 0}).bytes);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_THROW(parse_gain_table_map(cases[i]), dng_exception) << "case " << i;
}

}  // namespace
