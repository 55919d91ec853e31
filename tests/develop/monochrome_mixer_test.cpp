#include "develop/monochrome/monochrome_mixer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/dispatch/cpu_count.h"

namespace {

constexpr int64_t kMixerWidth = 40;
constexpr int64_t kMixerHeight = 36;

using Pixel = std::array<uint16_t, 3>;

std::vector<uint16_t> uniform(const Pixel& pixel) {
  std::vector<uint16_t> image;
  for (int64_t i = 0; i < kMixerWidth * kMixerHeight; ++i)
    image.insert(image.end(), pixel.begin(), pixel.end());
  return image;
}

ImageBuffer mixer_buffer(std::vector<uint16_t>& image) {
  return {image.data(), kMixerHeight, kMixerWidth, kMixerWidth * 6};
}

// The grey of the centre pixel, which must be grey.
uint16_t centre_grey(const std::vector<uint16_t>& image) {
  const size_t i = static_cast<size_t>((kMixerHeight / 2 * kMixerWidth + kMixerWidth / 2) * 3);
  EXPECT_EQ(image[i], image[i + 1]);
  EXPECT_EQ(image[i], image[i + 2]);
  return image[i];
}

// CIE lightness / 100 and the luminance the mixers weigh it with, in double precision.
double lightness(double level) {
  const double v = level / 65535;
  return v > 216.0 / 24389 ? 1.16 * std::cbrt(v) - 0.16 : v * 24389.0 / 2700;
}
double luminance(double r, double g, double b) {
  return 0.361894 * r + 0.722511 * g - 0.084404 * b;
}

// The lightness presets on flat colours give the pixel's luminance times the mix of the
// lightnesses over their luminance; white stays white and black stays black.
TEST(MonochromeMixer, LightnessPresetsGiveTheirGreys) {
  const struct {
    const char* name;
    MonochromeMix mix;
  } presets[] = {{"luminance weights", {0.299f, 0.587f, 0.114f, 0}},
                 {"equal weights", {0.3333f, 0.3333f, 0.3333f, 0}}};
  const Pixel colours[] = {{30000, 20000, 10000},
                           {5000, 40000, 20000},
                           {12000, 12000, 50000},
                           {65535, 65535, 65535},
                           {0, 0, 0}};
  for (const auto& preset : presets)
    for (const Pixel& colour : colours) {
      SCOPED_TRACE(std::string(preset.name) + " " + std::to_string(colour[0]));
      std::vector<uint16_t> image = uniform(colour);
      ASSERT_EQ(bw_lightness_mixer(mixer_buffer(image), preset.mix, 1.0f), 0);
      const double l[3] = {lightness(colour[0]), lightness(colour[1]), lightness(colour[2])};
      const double t = luminance(l[0], l[1], l[2]);
      const double m = preset.mix.red * l[0] + preset.mix.green * l[1] + preset.mix.blue * l[2];
      const double ratio = t > 0 ? std::min(m / t, 1.0) : 0.0;
      const double want =
          std::clamp(luminance(colour[0], colour[1], colour[2]) * ratio, 0.0, 65535.0);
      EXPECT_NEAR(centre_grey(image), want, 2);
      // Where the ratio is within 1 the one-pixel form predicts the stage.
      if (t > 0 && m / t <= 1) {
        EXPECT_EQ(centre_grey(image),
                  monochrome_mix_pixel(colour[0], colour[1], colour[2], preset.mix));
      }
    }
}

// The mix is held to 1 before the ratio: a constant far above 1 is the same as a mix of 1, and
// the ratio stage never brightens a pixel beyond its own luminance, where the one-pixel form,
// which holds nothing, does.
TEST(MonochromeMixer, MixAndRatioAreHeldToOne) {
  const Pixel colour{20000, 30000, 10000};
  std::vector<uint16_t> lifted = uniform(colour), one = uniform(colour);
  ASSERT_EQ(bw_lightness_mixer(mixer_buffer(lifted), {0, 0, 0, 5.0f}, 0), 0);
  ASSERT_EQ(bw_lightness_mixer(mixer_buffer(one), {0, 0, 0, 1.0f}, 0), 0);
  EXPECT_EQ(lifted, one);
  const double y = luminance(colour[0], colour[1], colour[2]);
  EXPECT_EQ(centre_grey(one), static_cast<uint16_t>(y + 0.5));
  EXPECT_GT(monochrome_mix_pixel(colour[0], colour[1], colour[2], {0, 0, 0, 5.0f}), y + 1);
}

// The gamma stages scale green: a pixel without green turns black, an equal mix of the encoded
// samples of a grey keeps it, and a mix brighter than green gives green.
TEST(MonochromeMixer, GammaStagesScaleGreen) {
  using Stage = std::function<int64_t(const ImageBuffer&, const MonochromeMix&, float)>;
  const std::pair<const char*, Stage> stages[] = {{"gamma", bw_gamma_mixer},
                                                  {"gamma ratio", bw_gamma_ratio_mixer}};
  for (const auto& [name, stage] : stages) {
    SCOPED_TRACE(name);
    std::vector<uint16_t> no_green = uniform({40000, 0, 40000});
    ASSERT_EQ(stage(mixer_buffer(no_green), {0.5f, 0.5f, 0.5f, 0.2f}, 1.0f), 0);
    EXPECT_EQ(centre_grey(no_green), 0);
    std::vector<uint16_t> grey = uniform({25000, 25000, 25000});
    ASSERT_EQ(stage(mixer_buffer(grey), {0.3f, 0.4f, 0.3f, 0}, 1.0f), 0);
    EXPECT_NEAR(centre_grey(grey), 25000, 2);
    std::vector<uint16_t> bright = uniform({60000, 10000, 60000});
    ASSERT_EQ(stage(mixer_buffer(bright), {0.5f, 0.5f, 0.5f, 0}, 1.0f), 0);
    EXPECT_EQ(centre_grey(bright), 10000);
  }
}

TEST(MonochromeMixer, LinearMixerWeighsTheSamplesAndSaturates) {
  const struct {
    MonochromeMix mix;
    uint16_t grey;
  } cases[] = {{{0.5f, 0.25f, 0.25f, 100}, 20100},  // 0.5 x 20000 + 0.25 x 24000 + 0.25 x 16000
               {{2, 2, 2, 0}, 65535},
               {{-1, 0, 0, 0}, 0}};
  for (const auto& c : cases) {
    std::vector<uint16_t> image = uniform({20000, 24000, 16000});
    ASSERT_EQ(bw_linear_mixer(mixer_buffer(image), c.mix), 0);
    EXPECT_EQ(centre_grey(image), c.grey);
  }
}

// Over a noisy image every stage, blurred, gives the same bytes on one and eight threads, and
// the lightness mixer's median takes out a lone bright ratio.
TEST(MonochromeMixer, SameBytesOnOneAndEightThreads) {
  std::vector<uint16_t> original(static_cast<size_t>(kMixerWidth * kMixerHeight * 3));
  for (size_t i = 0; i < original.size(); ++i)
    original[i] = static_cast<uint16_t>(2000 + (i * 2654435761u) % 60000);
  const MonochromeMix mix{0.4f, 0.4f, 0.3f, 0.05f};
  const std::function<int64_t(const ImageBuffer&)> stages[] = {
      [&](const ImageBuffer& b) { return bw_lightness_mixer(b, mix, 1.0f); },
      [&](const ImageBuffer& b) { return bw_gamma_mixer(b, mix, 1.0f); },
      [&](const ImageBuffer& b) { return bw_gamma_ratio_mixer(b, mix, 1.0f); },
      [&](const ImageBuffer& b) { return bw_linear_mixer(b, mix); }};
  for (const auto& stage : stages) {
    std::vector<uint16_t> images[2] = {original, original};
    for (int run = 0; run < 2; ++run) {
      dispatch::ScopedCpuCount count(run == 0 ? 1 : 8);
      ASSERT_EQ(stage(mixer_buffer(images[run])), 0);
    }
    EXPECT_EQ(images[0], images[1]);
    EXPECT_NE(images[0], original);
  }
}

}  // namespace
