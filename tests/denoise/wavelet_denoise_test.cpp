/*
 * Checks the wavelet noise reduction of one float plane, which works in place with two scratch
 * planes supplied by the caller. A small holder keeps the three buffers together and builds their
 * descriptions for each call. The tests cover inputs that must come back nearly unchanged, layouts
 * that must be refused with the image untouched, and real noise, where the result must be closer
 * to the clean plane and identical for both processor counts.
 */
#include "denoise/wavelet_denoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/denoise/noise_fixture.h"

namespace {

// The image must stay declared before the scratch planes: members are initialised in declaration
// order, and both scratch sizes are read from the image after the plane has been moved into it.
struct Planes {
  std::vector<float> image, first, second;
  Planes(std::vector<float> plane)
      : image(std::move(plane)), first(image.size()), second(image.size()) {}
  // Only the image's row length can be varied; the scratch rows are always packed at width * 4
  // bytes.
  int denoise(int64_t width, int64_t height, float strength, int64_t row_floats) {
    return wavelet_denoise_plane(ImageBuffer{image.data(), height, width, row_floats * 4},
                                 ImageBuffer{first.data(), height, width, width * 4},
                                 ImageBuffer{second.data(), height, width, width * 4}, strength);
  }
};

// Strength 0 gives the plane back and a constant plane stays for any strength, on planes
// wider than the coarsest spacing and on planes too small for it.
TEST(WaveletDenoise, StrengthZeroAndConstantPlanesComeBack) {
  const std::pair<int64_t, int64_t> sizes[] = {{64, 48}, {5, 3}, {1, 20}, {17, 1}};
  for (auto [w, h] : sizes) {
    const std::vector<float> noisy = noisy_plane(w, h, 0.05f, 4);
    Planes zero(noisy);
    ASSERT_EQ(zero.denoise(w, h, 0.0f, w), 0);
    for (size_t i = 0; i < noisy.size(); ++i) ASSERT_NEAR(zero.image[i], noisy[i], 2e-6f) << w;
    // 0.4375 is 7/16, exact in binary, so a deviation comes from the filter's arithmetic and not
    // from storing the constant.
    Planes flat(std::vector<float>(static_cast<size_t>(w * h), 0.4375f));
    ASSERT_EQ(flat.denoise(w, h, 0.5f, w), 0);
    for (const float v : flat.image) ASSERT_NEAR(v, 0.4375f, 1e-6f) << w;
  }
}

TEST(WaveletDenoise, PaddedRowsAndSmallScratchAreRefused) {
  const std::vector<float> noisy = noisy_plane(20, 10, 0.05f, 5);
  Planes padded(noisy);
  // The 200 floats do hold 10 rows of 20, so it is the layout that is refused: rows of 80 bytes
  // for 18 pixels, which need 72.
  EXPECT_EQ(padded.denoise(18, 10, 0.1f, 20), -1);
  EXPECT_EQ(padded.image, noisy);
  std::vector<float> small(10);
  std::vector<float> image = noisy;
  EXPECT_EQ(wavelet_denoise_plane(ImageBuffer{image.data(), 10, 20, 80},
                                  ImageBuffer{small.data(), 1, 10, 40},
                                  ImageBuffer{small.data(), 1, 10, 40}, 0.1f),
            -1);
  EXPECT_EQ(image, noisy);
}

TEST(WaveletDenoise, RemovesNoiseTheSameWayOnAnyProcessorCount) {
  const int64_t w = 96, h = 70;
  const std::vector<float> clean = noisy_plane(w, h, 0.0f, 6), noisy = noisy_plane(w, h, 0.04f, 6);
  auto [one, eight] = on_one_and_eight<std::vector<float>>([&] {
    Planes planes(noisy);
    EXPECT_EQ(planes.denoise(w, h, 0.05f, w), 0);
    return planes.image;
  });
  EXPECT_EQ(one, eight);
  EXPECT_LT(rms_error(one, clean), 0.6 * rms_error(noisy, clean));
}

}  // namespace
