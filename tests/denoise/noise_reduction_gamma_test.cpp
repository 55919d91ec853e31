/*
 * Checks gamma curves on float planes: first their accuracy and special values, then equal output
 * on one and eight processors and the refusal of unsuitable buffers. Accuracy is judged against a
 * double-precision power, using the exponent each curve carries.
 */
#include "denoise/noise_reduction_gamma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/denoise/noise_fixture.h"

namespace {

// Presents the whole vector as a single row and borrows its storage.
ImageBuffer plane(std::vector<float>& values) {
  return ImageBuffer{values.data(), 1, static_cast<int64_t>(values.size()),
                     static_cast<int64_t>(values.size() * sizeof(float))};
}

// Every mode's curves follow the power law closely over the whole working range, the
// polynomial ones within a few parts in a million; negatives, NaN and subnormals give 0.
TEST(GammaPlanes, CurvesFollowThePowerLaw) {
  std::vector<float> in;
  // Steps of 1.3 percent spread about 1,100 samples evenly by ratio, so small inputs are tested as
  // densely as large ones.
  for (float v = 1e-6f; v < 1.5f; v *= 1.013f) in.push_back(v);
  for (const int32_t mode : {2, 3, 4, 5}) {
    const std::optional<GammaPair> pair = gamma_for_mode(mode);
    ASSERT_TRUE(pair) << mode;
    for (const GammaFunction& gamma : {pair->encode, pair->decode}) {
      std::vector<float> out(in.size());
      ASSERT_EQ(apply_gamma_planar_f(plane(in), plane(out), gamma), kImagingNoError);
      for (size_t i = 0; i < in.size(); ++i) {
        const double exact = std::pow(static_cast<double>(in[i]), gamma.exponent);
        // The tolerance scales with the result, so tiny outputs need the same relative accuracy.
        ASSERT_NEAR(out[i], exact, 4e-6 * exact) << mode << " " << in[i];
      }
    }
  }
  EXPECT_FALSE(gamma_for_mode(0));
  EXPECT_FALSE(gamma_for_mode(6));
  // Subnormals count as 0 too, and so does a power below the smallest normal float.
  std::vector<float> odd = {-0.5f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f,
                            std::numeric_limits<float>::denorm_min(), 1e-30f};
  // Runs in place. 1e-30 is itself a normal float, but raised to 2.2 it is 1e-66, hence the final
  // 0.
  ASSERT_EQ(apply_gamma_planar_f(plane(odd), plane(odd), GammaFunction{2.2f}), kImagingNoError);
  EXPECT_EQ(odd, (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}));
}

TEST(GammaPlanes, BandsAndRefusals) {
  const int64_t w = 37, h = 61;
  const std::vector<float> source = noisy_plane(w, h, 0.05f, 11);
  auto [one, eight] = on_one_and_eight<std::vector<float>>([&] {
    std::vector<float> in = source, out(in.size());
    EXPECT_EQ(apply_gamma_planar_f(ImageBuffer{in.data(), h, w, w * 4},
                                   ImageBuffer{out.data(), h, w, w * 4}, GammaFunction{0.4545f}),
              kImagingNoError);
    return out;
  });
  EXPECT_EQ(one, eight);
  std::vector<float> in = source, out(in.size(), 7.0f);
  // A row of 36 floats fills 144 bytes but the stride says 148, and such padded rows are refused.
  EXPECT_EQ(apply_gamma_planar_f(ImageBuffer{in.data(), h, w - 1, w * 4},
                                 ImageBuffer{out.data(), h, w - 1, w * 4}, GammaFunction{2.2f}),
            kImagingSizeMismatch);
  EXPECT_EQ(apply_gamma_planar_f(ImageBuffer{nullptr, h, w, w * 4},
                                 ImageBuffer{out.data(), h, w, w * 4}, GammaFunction{2.2f}),
            kImagingNullPointer);
  // Both refusals must come before the first write, or some 7s would be gone.
  EXPECT_EQ(out, std::vector<float>(in.size(), 7.0f));
}

}  // namespace
