#include "denoise/robust_prefilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/denoise/noise_fixture.h"

namespace {

ImageBuffer buffer(std::vector<float>& plane, int64_t width, int64_t height, int64_t stride) {
  return ImageBuffer{plane.data(), height, width, stride * 4};
}

using Filter = int (*)(const ImageBuffer&, const ImageBuffer&, float);

// A single speck of 0.5 on a flat black plane: the robust centre is 2/7 and the weighted
// average about 0.125.
TEST(RobustPrefilters, ImpulseOnFlatBackground) {
  struct Case {
    Filter filter;
    float strength;
    float centre;
  } cases[] = {{suppress_impulses_3x3, 0.2f, 0.434f}, {smooth_3x3_robust, 1.0f, 0.125f}};
  for (const Case& c : cases) {
    std::vector<float> in(25, 0.0f), out(25, -1.0f);
    in[12] = 0.5f;
    ASSERT_EQ(c.filter(buffer(in, 5, 5, 5), buffer(out, 5, 5, 5), c.strength), kImagingNoError);
    EXPECT_NEAR(out[12], c.centre, 0.001f);
  }
}

TEST(RobustPrefilters, FlatPlanesAndSmallStepsStayAndStrengthZeroCopies) {
  std::vector<float> flat(12 * 9, 0.375f), out(flat.size());
  for (Filter filter : {smooth_3x3_robust, suppress_impulses_3x3}) {
    ASSERT_EQ(filter(buffer(flat, 12, 9, 12), buffer(out, 12, 9, 12), 0.7f), kImagingNoError);
    EXPECT_EQ(out, flat);
  }
  std::vector<float> noisy = noisy_plane(12, 9, 0.05f, 3);
  ASSERT_EQ(smooth_3x3_robust(buffer(noisy, 12, 9, 12), buffer(out, 12, 9, 12), 0.0f),
            kImagingNoError);
  EXPECT_EQ(out, noisy);
  // Differences of 0.2 or less are never impulses: values spread over less than that.
  std::vector<float> rough(12 * 9);
  for (size_t i = 0; i < rough.size(); ++i)
    rough[i] = 0.4f + 0.02f * static_cast<float>((i * 7) % 10);
  ASSERT_EQ(suppress_impulses_3x3(buffer(rough, 12, 9, 12), buffer(out, 12, 9, 12), 1.0f),
            kImagingNoError);
  EXPECT_EQ(out, rough);
}

// Padded rows give what packed rows give; the padding is never written; same bytes on one
// and eight processors.
TEST(RobustPrefilters, PaddedRowsAndProcessorCounts) {
  const int64_t w = 37, h = 70, stride = 40;
  std::vector<float> packed = noisy_plane(w, h, 0.3f, 5), padded(stride * h, 0.0f);
  for (int64_t y = 0; y < h; ++y) std::copy_n(&packed[y * w], w, &padded[y * stride]);
  auto [one, eight] = on_one_and_eight<std::vector<float>>([&] {
    std::vector<float> out(packed.size());
    suppress_impulses_3x3(buffer(packed, w, h, w), buffer(out, w, h, w), 0.5f);
    return out;
  });
  EXPECT_EQ(one, eight);
  std::vector<float> padded_out(padded.size(), -2.0f);
  ASSERT_EQ(
      suppress_impulses_3x3(buffer(padded, w, h, stride), buffer(padded_out, w, h, stride), 0.5f),
      kImagingNoError);
  for (int64_t y = 0; y < h; ++y) {
    EXPECT_TRUE(std::equal(&one[y * w], &one[y * w + w], &padded_out[y * stride]));
    EXPECT_EQ(padded_out[y * stride + w], -2.0f);
  }
}

// The row form gives the plane filter's rows, the first and last (whose neighbours repeat the
// edge) included, from a padded plane; it writes the width and no further.
TEST(RobustPrefilters, RowFormGivesThePlaneFiltersRows) {
  const int64_t w = 23, h = 9, stride = 26;
  std::vector<float> packed = noisy_plane(w, h, 0.3f, 11), padded(stride * h, 0.0f);
  for (int64_t y = 0; y < h; ++y) std::copy_n(&packed[y * w], w, &padded[y * stride]);
  std::vector<float> whole(packed.size());
  ASSERT_EQ(smooth_3x3_robust(buffer(packed, w, h, w), buffer(whole, w, h, w), 0.6f),
            kImagingNoError);
  const FloatPlaneView view{padded.data(), w, h, stride};
  for (int64_t y = 0; y < h; ++y) {
    std::vector<float> row(w + 1, -3.0f);
    smooth_3x3_robust_row(view, y, 0.6f, row.data());
    EXPECT_TRUE(std::equal(&whole[y * w], &whole[y * w + w], row.begin())) << y;
    EXPECT_EQ(row[w], -3.0f);
  }
}

TEST(RobustPrefilters, RefusesTheInputAsOutputAndShortRows) {
  std::vector<float> plane(16, 0.5f), out(16);
  EXPECT_EQ(smooth_3x3_robust(buffer(plane, 4, 4, 4), buffer(plane, 4, 4, 4), 1),
            kImagingSizeMismatch);
  EXPECT_EQ(smooth_3x3_robust(buffer(plane, 4, 4, 3), buffer(out, 4, 4, 4), 1),
            kImagingSizeMismatch);
  EXPECT_EQ(suppress_impulses_3x3(ImageBuffer{}, buffer(out, 4, 4, 4), 1), kImagingNullPointer);
}

}  // namespace
