#include "develop/tone/highlight_shadow.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dispatch/cpu_count.h"

namespace {

constexpr int64_t kHalvesWidth = 203;  // cells cut unevenly at the right and bottom
constexpr int64_t kHalvesHeight = 97;
constexpr int64_t kHalvesEdge = 100;
constexpr uint16_t kDark = 6000;
constexpr uint16_t kBright = 58000;

// Grey, dark left of kHalvesEdge and bright from it on.
std::vector<uint16_t> two_halves() {
  std::vector<uint16_t> image;
  for (int64_t y = 0; y < kHalvesHeight; ++y)
    for (int64_t x = 0; x < kHalvesWidth; ++x)
      image.insert(image.end(), 3, x < kHalvesEdge ? kDark : kBright);
  return image;
}

ImageBuffer halves_buffer(std::vector<uint16_t>& image) {
  return {image.data(), kHalvesHeight, kHalvesWidth, kHalvesWidth * 6};
}

uint16_t at(const std::vector<uint16_t>& image, int64_t x) {
  return image[static_cast<size_t>((kHalvesHeight / 2 * kHalvesWidth + x) * 3 + 1)];
}

TEST(HighlightShadow, SettingsMapToTheFilterAmounts) {
  const struct {
    float highlights, shadows, highlight, shadow;
  } cases[] = {{0, 0, 1.0f, 0}, {100, 0, 0.5f, 0}, {0, 100, 1.0f, 0.5f}, {-100, -50, 1.5f, -0.25f}};
  for (const auto& c : cases) {
    const HighlightShadowAmounts a = highlight_shadow_amounts(c.highlights, c.shadows);
    EXPECT_FLOAT_EQ(a.highlight, c.highlight);
    EXPECT_FLOAT_EQ(a.shadow, c.shadow);
  }
}

// Shadows lift the dark half much more than the bright one and highlights pull the bright
// half down much more than the dark one; the dark pixels beside the edge move as the dark
// pixels far from it (no halo); one and eight threads agree.
TEST(HighlightShadow, ShadowsLiftDarkAndHighlightsLowerBrightWithoutHalo) {
  const struct {
    const char* name;
    float highlights, shadows;
    bool dark_moves;
  } cases[] = {{"shadows", 0, 100, true}, {"highlights", 100, 0, false}};
  const std::vector<uint16_t> original = two_halves();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> images[2] = {original, original};
    for (int run = 0; run < 2; ++run) {
      dispatch::ScopedCpuCount count(run == 0 ? 1 : 8);
      ASSERT_EQ(apply_highlight_shadow(halves_buffer(images[run]),
                                       highlight_shadow_amounts(c.highlights, c.shadows)),
                0);
    }
    EXPECT_EQ(images[0], images[1]);
    const std::vector<uint16_t>& out = images[0];
    const double dark_change = static_cast<double>(at(out, 5)) / kDark - 1;
    const double bright_change = static_cast<double>(at(out, kHalvesWidth - 5)) / kBright - 1;
    if (c.dark_moves) {
      EXPECT_GT(dark_change, 0.5);
      EXPECT_LT(bright_change, 0.05);
    } else {
      EXPECT_LT(bright_change, -0.3);
      EXPECT_GT(dark_change, -0.01);
    }
    EXPECT_NEAR(at(out, kHalvesEdge - 1), at(out, 5), kDark * 0.02);
    EXPECT_NEAR(at(out, kHalvesEdge), at(out, kHalvesWidth - 5), kBright * 0.02);
  }
}

}  // namespace
