#include "develop/detail/edge_mask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "develop/detail/sharpen_lightness.h"
#include "platform/dispatch/cpu_count.h"
#include "settings/settings_codes.h"

namespace {

constexpr int64_t kRippleWidth = 80;
constexpr int64_t kRippleHeight = 48;
constexpr int64_t kEdge = 60;

// Lab lightness: a faint ripple (+-150 levels) left of kEdge, a strong step to bright at it.
std::vector<uint16_t> ripple_and_edge() {
  std::vector<uint16_t> image;
  for (int64_t y = 0; y < kRippleHeight; ++y)
    for (int64_t x = 0; x < kRippleWidth; ++x) {
      const auto l = static_cast<uint16_t>(x >= kEdge ? 50000 : 20000 + ((x + y) % 2 ? 150 : -150));
      image.insert(image.end(), {l, 32768, 32768});
    }
  return image;
}

ImageBuffer ripple_buffer(std::vector<uint16_t>& image) {
  return {image.data(), kRippleHeight, kRippleWidth, kRippleWidth * 6};
}

int max_change(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int64_t x0,
               int64_t x1) {
  int change = 0;
  for (int64_t y = 0; y < kRippleHeight; ++y)
    for (int64_t x = x0; x < x1; ++x) {
      const size_t i = static_cast<size_t>((y * kRippleWidth + x) * 3);
      change = std::max(change, std::abs(a[i] - b[i]));
    }
  return change;
}

// With a strong mask, unsharp mask leaves the faint ripple alone and still steepens the edge;
// without the mask it sharpens the ripple too. Both mask types, one and eight threads.
TEST(EdgeMask, ConfinesSharpeningToStrongEdges) {
  const std::vector<uint16_t> original = ripple_and_edge();
  SharpeningStage p;
  p.sharpenType = kSharpenUnsharpMask;
  p.usmRadiusS = 1.0f;
  p.usmAmount = 1.0f;
  std::vector<uint16_t> unmasked = original;
  ASSERT_EQ(sharpen_lightness(ripple_buffer(unmasked), p), 0);
  EXPECT_GT(max_change(unmasked, original, 0, kEdge - 6), 100);
  p.edgeMaskAmount = 1.0f;
  for (int32_t type = 0; type <= kEdgeMaskTypeLast; ++type) {
    SCOPED_TRACE(type);
    p.edgeMaskType = type;
    std::vector<uint16_t> images[2] = {original, original};
    for (int run = 0; run < 2; ++run) {
      dispatch::ScopedCpuCount count(run == 0 ? 1 : 8);
      ASSERT_EQ(sharpen_lightness(ripple_buffer(images[run]), p), 0);
    }
    EXPECT_EQ(images[0], images[1]);
    EXPECT_LE(max_change(images[0], original, 0, kEdge - 6), 1);
    EXPECT_GT(max_change(images[0], original, kEdge - 2, kEdge + 2), 1000);
  }
  p.edgeMaskType = kEdgeMaskTypeLast + 1;
  std::vector<uint16_t> image = original;
  EXPECT_EQ(sharpen_lightness(ripple_buffer(image), p), kSharpenTypeInvalid);
  EXPECT_EQ(image, original);
}

// A radius of 0.15 or less gives the scaled gradient unspread: 0 on a flat plane for a large
// amount (negative offset), 1 beside a strong step.
TEST(EdgeMask, SmallRadiusGivesTheUnspreadGradient) {
  SharpenPlane plane(20, 10), mask(20, 10);
  for (int64_t y = 0; y < 10; ++y)
    for (int64_t x = 0; x < 20; ++x) plane.at(x, y) = x < 10 ? 0.2f : 0.8f;
  build_edge_mask(0, plane, mask, 0.15, 1.0f);
  EXPECT_EQ(mask.at(2, 5), 0.0f);
  EXPECT_EQ(mask.at(9, 5), 1.0f);
  EXPECT_EQ(mask.at(10, 5), 1.0f);
  EXPECT_EQ(mask.at(15, 5), 0.0f);
}

}  // namespace
