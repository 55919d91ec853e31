/*
 * Converts between interleaved 16-bit pixels and separate planes, and checks the status codes and
 * output samples. Pattern helpers fill vectors, and the buffer helpers wrap them as ImageBuffer
 * views for the calls. One test runs a table of named closures under one processor and then under
 * eight and compares the output byte for byte, so splitting the rows into bands must not change a
 * bit. The other tests pin the arithmetic, the row strides and the refusal of bad buffers, largely
 * on inputs small enough to work out by hand.
 */
#include "platform/imaging/strip_buffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "tests/denoise/noise_fixture.h"

namespace {

constexpr int64_t kStripWidth = 37;
constexpr int64_t kStripHeight = 200;  // 8 bands of 24 rows and more on 8 processors

// The multiplier is odd, so the values repeat only after 65536 samples. The 37 x 200 image has
// 22200, all different, and a sample taken from the wrong place shows up as a wrong value.
std::vector<uint16_t> rgb_pattern(int64_t width, int64_t height) {
  std::vector<uint16_t> samples(static_cast<size_t>(width * height * 3));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i * 7919 % 65536);
  return samples;
}

// Values run from -70000 x 0.73 = -51100 to just under 51100. The negative half lies below the
// 16-bit range, and a scale of 1.5 takes the largest past 65535.
std::vector<float> float_pattern(int64_t count) {
  std::vector<float> values(static_cast<size_t>(count));
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<float>(static_cast<double>(i * 104729 % 140000) - 70000.0) * 0.73f;
  }
  return values;
}

// The fields go in the order data, height, width, bytes per row. The view points into the vector,
// which must outlive it and must not be resized meanwhile.
ImageBuffer plane_buffer(std::vector<float>& values, int64_t width, int64_t height) {
  return {values.data(), height, width, width * 4};
}

// Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ here, and a NaN equals
// another with the same bits.
template <typename T>
std::vector<uint8_t> bytes_of(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Each conversion on fresh inputs; the result is every output byte (and the scaled plane).
struct Conversion {
  std::string name;
  std::function<std::vector<uint8_t>()> run;
};

// Every closure builds its own inputs, because a conversion may change its source in place. They
// use EXPECT_EQ, since a fatal ASSERT returns without a value and cannot stand in a function that
// returns one.
std::vector<Conversion> conversions() {
  return {
      {"channel_to_plane_scaled",
       [] {
         auto rgb = rgb_pattern(kStripWidth, kStripHeight);
         std::vector<float> plane(kStripWidth * kStripHeight);
         EXPECT_EQ(
             rgb16_channel_to_planar_f(rgb_buffer(rgb, kStripWidth, kStripHeight),
                                       plane_buffer(plane, kStripWidth, kStripHeight), 2, true),
             kImagingNoError);
         return bytes_of(plane);
       }},
      {"plane_to_channel_scaled_neutral",
       [] {
         auto rgb = rgb_pattern(kStripWidth, kStripHeight);
         auto plane = float_pattern(kStripWidth * kStripHeight);
         // The call multiplies by 65535 again, so the pattern is brought down to about -0.78 to
         // 0.78 first.
         for (float& v : plane) v /= 65535.0f;
         EXPECT_EQ(
             planar_f_to_rgb16_channel(plane_buffer(plane, kStripWidth, kStripHeight),
                                       rgb_buffer(rgb, kStripWidth, kStripHeight), 0, true, true),
             kImagingNoError);
         // The scaled call writes to both buffers, so the plane's bytes follow the RGB bytes and a
         // difference in either is caught.
         auto out = bytes_of(rgb);
         auto scaled = bytes_of(plane);
         out.insert(out.end(), scaled.begin(), scaled.end());
         return out;
       }},
      {"to_three_planes_scaled",
       [] {
         auto rgb = rgb_pattern(kStripWidth, kStripHeight);
         // r is initialised before g and b, which copy it and so get the same size in storage of
         // their own.
         std::vector<float> r(kStripWidth * kStripHeight), g(r), b(r);
         EXPECT_EQ(rgb16_to_planar_f3_scaled(rgb_buffer(rgb, kStripWidth, kStripHeight),
                                             plane_buffer(r, kStripWidth, kStripHeight),
                                             plane_buffer(g, kStripWidth, kStripHeight),
                                             plane_buffer(b, kStripWidth, kStripHeight), 4095.0f),
                   kImagingNoError);
         r.insert(r.end(), g.begin(), g.end());
         r.insert(r.end(), b.begin(), b.end());
         return bytes_of(r);
       }},
      {"from_three_planes_scaled",
       [] {
         const auto r = float_pattern(kStripWidth * kStripHeight);
         auto g = r, b = r;
         // Green is half of red and blue its negative, so the planes differ and blue is positive
         // where red falls below zero.
         for (float& v : g) v *= 0.5f;
         for (float& v : b) v = -v;
         std::vector<uint16_t> rgb(kStripWidth * kStripHeight * 3);
         EXPECT_EQ(
             planar_f3_to_rgb16_scaled(kStripWidth, kStripHeight, kStripWidth * 4, kStripWidth * 6,
                                       r.data(), g.data(), b.data(), rgb.data(), 1.5f),
             kImagingNoError);
         return bytes_of(rgb);
       }},
      {"interleave_16bit_planes",
       [] {
         std::vector<uint16_t> planes(kStripWidth * kStripHeight * 3);
         // All 22200 values fit in 16 bits, so each names its place: plane k starts at 7400 k, and
         // pixel p of the output should hold p, 7400 + p and 14800 + p.
         for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<uint16_t>(i);
         std::vector<uint16_t> rgb(planes.size());
         const auto plane = [&](size_t k) {
           return ImageBuffer{planes.data() + k * kStripWidth * kStripHeight, kStripHeight,
                              kStripWidth, kStripWidth * 2};
         };
         EXPECT_EQ(planar16_3_to_rgb16(plane(0), plane(1), plane(2),
                                       rgb_buffer(rgb, kStripWidth, kStripHeight), true),
                   kImagingNoError);
         return bytes_of(rgb);
       }},
  };
}

TEST(StripBuffers, EveryConversionGivesTheSameResultOnOneAndEightProcessors) {
  for (const Conversion& conversion : conversions()) {
    std::vector<uint8_t> one, eight;
    {
      // Each count has a block of its own, so the first override is destroyed before the second is
      // made.
      dispatch::ScopedCpuCount cpus(1);
      one = conversion.run();
    }
    {
      dispatch::ScopedCpuCount cpus(8);
      eight = conversion.run();
    }
    EXPECT_EQ(one, eight) << conversion.name;
  }
}

TEST(StripBuffers, ChannelCopiesAreExactAndScaledByTheReciprocal) {
  auto rgb = rgb_pattern(kStripWidth, kStripHeight);
  std::vector<float> plain(kStripWidth * kStripHeight), scaled(plain.size());
  dispatch::ScopedCpuCount cpus(8);
  ASSERT_EQ(rgb16_channel_to_planar_f(rgb_buffer(rgb, kStripWidth, kStripHeight),
                                      plane_buffer(plain, kStripWidth, kStripHeight), 1, false),
            kImagingNoError);
  ASSERT_EQ(rgb16_channel_to_planar_f(rgb_buffer(rgb, kStripWidth, kStripHeight),
                                      plane_buffer(scaled, kStripWidth, kStripHeight), 1, true),
            kImagingNoError);
  // The fatal ASSERT stops at the first wrong pixel instead of reporting up to 7400 of them.
  for (size_t i = 0; i < plain.size(); ++i) {
    ASSERT_EQ(plain[i], static_cast<float>(rgb[3 * i + 1])) << i;
    // The expected value multiplies by the rounded reciprocal. Dividing by 65535 can differ in the
    // last bit, which this exact comparison would reject.
    ASSERT_EQ(scaled[i], static_cast<float>(rgb[3 * i + 1]) * (1.0f / 65535.0f)) << i;
  }
}

TEST(StripBuffers, WritingAChannelRoundsAndSaturatesAndKeepsTheOthers) {
  // Halves round to the even neighbour.
  std::vector<float> plane = {
      -3.0f, 65535.4f, 70000.0f, 1.4f,    1.6f, std::numeric_limits<float>::quiet_NaN(),
      0.5f,  2.5f,     3.5f,     65534.5f};
  std::vector<uint16_t> rgb(plane.size() * 3, 111);
  ASSERT_EQ(planar_f_to_rgb16_channel(plane_buffer(plane, 10, 1), rgb_buffer(rgb, 10, 1), 1, false,
                                      false),
            kImagingNoError);
  // Only the middle sample of each pixel changes from 111. In order: -3 gives 0, 65535.4 and 70000
  // give 65535, 1.4 gives 1, 1.6 gives 2, NaN gives 0, and the halves 0.5, 2.5, 3.5 and 65534.5
  // give 0, 2, 4 and 65534.
  const std::vector<uint16_t> expected = {111, 0,   111, 111, 65535, 111, 111, 65535, 111,   111,
                                          1,   111, 111, 2,   111,   111, 0,   111,   111,   0,
                                          111, 111, 2,   111, 111,   4,   111, 111,   65534, 111};
  EXPECT_EQ(rgb, expected);
}

TEST(StripBuffers, ScaledWritesLeaveThePlaneMultipliedAndNeutraliseClippedPixels) {
  std::vector<float> plane = {1.0f, 0.5f};
  std::vector<uint16_t> rgb = {0, 7, 9, 0, 7, 9};
  ASSERT_EQ(
      planar_f_to_rgb16_channel(plane_buffer(plane, 2, 1), rgb_buffer(rgb, 2, 1), 0, true, true),
      kImagingNoError);
  EXPECT_EQ(plane, (std::vector<float>{65535.0f, 32767.5f}));
  // The first pixel reaches 65535, so its 7 and 9 are replaced by 32768. The second comes to
  // 32767.5, which rounds to the even 32768, and it keeps its 7 and 9.
  EXPECT_EQ(rgb, (std::vector<uint16_t>{65535, 32768, 32768, 32768, 7, 9}));
}

TEST(StripBuffers, ThreePlanesRoundTripAtTheWhiteLevel) {
  auto rgb = rgb_pattern(kStripWidth, kStripHeight);
  std::vector<float> r(kStripWidth * kStripHeight), g(r), b(r);
  ASSERT_EQ(rgb16_to_planar_f3_scaled(rgb_buffer(rgb, kStripWidth, kStripHeight),
                                      plane_buffer(r, kStripWidth, kStripHeight),
                                      plane_buffer(g, kStripWidth, kStripHeight),
                                      plane_buffer(b, kStripWidth, kStripHeight), 65535.0f),
            kImagingNoError);
  // Green of pixel 5 is sample 3 x 5 + 1 = 16.
  EXPECT_EQ(g[5], static_cast<float>(rgb[16]) * (1.0f / 65535.0f));
  std::vector<uint16_t> back(rgb.size());
  ASSERT_EQ(planar_f3_to_rgb16_scaled(kStripWidth, kStripHeight, kStripWidth * 4, kStripWidth * 6,
                                      r.data(), g.data(), b.data(), back.data(), 65535.0f),
            kImagingNoError);
  // Scaling down and up again costs far less than half a step in float, so rounding restores every
  // sample exactly.
  EXPECT_EQ(back, rgb);
}

TEST(StripBuffers, ThreePlanesFollowTheirOwnRowBytes) {
  // Planes with padded rows, an RGB image with padded rows; a scale of 0 counts as 1.
  const int64_t width = 3, height = 2, plane_row = 8 * 4, rgb_row = width * 6 + 4;
  // Sixteen floats are two rows of eight, of which three hold pixels. Values spell out their
  // origin: hundreds for the plane, tens for the row, units for the column.
  std::vector<float> r(16, -1.0f), g(16, -1.0f), b(16, -1.0f);
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      r[static_cast<size_t>(y * 8 + x)] = static_cast<float>(10 * y + x);
      g[static_cast<size_t>(y * 8 + x)] = static_cast<float>(100 + 10 * y + x);
      b[static_cast<size_t>(y * 8 + x)] = static_cast<float>(200 + 10 * y + x);
    }
  }
  // A row is 22 bytes, or 11 samples: nine for the pixels and two of padding. The fill of 7 must
  // survive in those two.
  std::vector<uint16_t> rgb(static_cast<size_t>(rgb_row * height / 2), 7);
  ASSERT_EQ(planar_f3_to_rgb16_scaled(width, height, plane_row, rgb_row, r.data(), g.data(),
                                      b.data(), rgb.data(), 0.0f),
            kImagingNoError);
  const std::vector<uint16_t> expected = {0,  100, 200, 1,  101, 201, 2,  102, 202, 7, 7,
                                          10, 110, 210, 11, 111, 211, 12, 112, 212, 7, 7};
  EXPECT_EQ(rgb, expected);

  std::vector<float> r2(16, 0.0f), g2(r2), b2(r2);
  ASSERT_EQ(rgb16_to_planar_f3(ImageBuffer{rgb.data(), height, width, rgb_row},
                               ImageBuffer{r2.data(), height, width, plane_row},
                               ImageBuffer{g2.data(), height, width, plane_row},
                               ImageBuffer{b2.data(), height, width, plane_row}),
            kImagingNoError);
  // Index 9 is row 1, column 1 with eight floats to a row, hence 10 + 1. Index 10 below is column
  // 2, hence 200 + 10 + 2.
  EXPECT_EQ(r2[9], 11.0f);
  EXPECT_EQ(b2[10], 212.0f);
  EXPECT_EQ(r2[3], 0.0f);  // padding untouched
}

TEST(StripBuffers, InterleavingOnTheCallingThreadMatchesTheBands) {
  std::vector<uint16_t> red = {1, 2, 3, 4}, green = {5, 6, 7, 8}, blue = {9, 10, 11, 12};
  std::vector<uint16_t> rgb(12);
  // The last argument is false here and true in the conversion table; the sample order must be the
  // same either way.
  ASSERT_EQ(planar16_3_to_rgb16({red.data(), 2, 2, 4}, {green.data(), 2, 2, 4},
                                {blue.data(), 2, 2, 4}, {rgb.data(), 2, 2, 12}, false),
            kImagingNoError);
  EXPECT_EQ(rgb, (std::vector<uint16_t>{1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}));
}

TEST(StripBuffers, BadBuffersAreAnErrorWithNothingWritten) {
  // Both vectors hold 64 bytes, exactly two of the padded 32-byte rows. The single-channel calls
  // refuse such padding, whereas the three-plane calls accept it.
  std::vector<uint16_t> rgb(4 * 2 * 3 + 8, 5);
  std::vector<float> plane(16, 9.0f);
  const ImageBuffer padded_rgb{rgb.data(), 2, 4, 4 * 6 + 8};
  const ImageBuffer packed_rgb{rgb.data(), 2, 4, 4 * 6};
  const ImageBuffer packed_plane{plane.data(), 2, 4, 16};
  const ImageBuffer padded_plane{plane.data(), 2, 4, 32};
  const ImageBuffer short_plane{plane.data(), 1, 4, 16};
  EXPECT_EQ(rgb16_channel_to_planar_f(padded_rgb, packed_plane, 0, false), kImagingSizeMismatch);
  EXPECT_EQ(rgb16_channel_to_planar_f(packed_rgb, padded_plane, 0, false), kImagingSizeMismatch);
  EXPECT_EQ(rgb16_channel_to_planar_f(packed_rgb, short_plane, 0, false), kImagingSizeMismatch);
  // Channels are numbered 0 to 2, so 3 is refused with the same code as a bad size.
  EXPECT_EQ(rgb16_channel_to_planar_f(packed_rgb, packed_plane, 3, false), kImagingSizeMismatch);
  EXPECT_EQ(planar_f_to_rgb16_channel(packed_plane, padded_rgb, 0, true, false),
            kImagingSizeMismatch);
  EXPECT_EQ(rgb16_channel_to_planar_f({nullptr, 2, 4, 24}, packed_plane, 0, false),
            kImagingNullPointer);
  // Only the last plane is short, so checking the first one or two would not be enough.
  EXPECT_EQ(rgb16_to_planar_f3(packed_rgb, packed_plane, packed_plane, short_plane),
            kImagingSizeMismatch);
  EXPECT_EQ(planar_f3_to_rgb16(4, 2, 8, 24, plane.data(), plane.data(), plane.data(), rgb.data()),
            kImagingSizeMismatch);  // plane rows shorter than the width
  EXPECT_EQ(planar_f3_to_rgb16(4, 2, 16, 24, plane.data(), nullptr, plane.data(), rgb.data()),
            kImagingNullPointer);
  EXPECT_EQ(xyz16_luminance_to_planar_f(padded_rgb, packed_plane), kImagingSizeMismatch);
  // Whole vectors are compared, padding included, after all the refused calls.
  EXPECT_EQ(std::vector<uint16_t>(rgb.size(), 5), rgb);
  EXPECT_EQ(std::vector<float>(16, 9.0f), plane);
}

TEST(StripBuffers, LuminanceToPlaneTreatsTheFixedPointOneAsTheTop) {
  std::vector<uint16_t> xyz = {0, 32768, 0, 0, 65535, 0, 0, 0, 0, 0, 16384, 0};
  std::vector<float> plane(4);
  ASSERT_EQ(xyz16_luminance_to_planar_f(rgb_buffer(xyz, 4, 1), plane_buffer(plane, 4, 1)),
            kImagingNoError);
  // Y is the middle sample, and the result is Y / 32768 + 1 / 65535, capped at 1. So 32768 and
  // 65535 both give 1, 0 gives 1 / 65535, and 16384 gives that above one half.
  EXPECT_EQ(plane[0], 1.0f);
  EXPECT_EQ(plane[1], 1.0f);
  EXPECT_EQ(plane[2], 1.0f / 65535.0f);
  EXPECT_EQ(plane[3], 0.5f + 1.0f / 65535.0f);
}

TEST(StripBuffers, NewLuminanceKeepsChromaticity) {
  // A grey pixel doubled, a black pixel, a pixel given luminance 0, a saturated red pushed
  // above 1 in X.
  std::vector<uint16_t> xyz = {8000, 8000, 8000, 0, 0, 0, 8000, 8000, 8000, 16000, 4000, 200};
  std::vector<float> plane = {0.5f, 0.7f, 0.0f, 0.5f};
  ASSERT_EQ(planar_f_luminance_to_xyz16(plane_buffer(plane, 4, 1), rgb_buffer(xyz, 4, 1)),
            kImagingNoError);
  // The new Y is 0.5 x 32768 = 16384, and a grey pixel keeps X equal to Y. Z follows from 1 - x -
  // y, where rounding may cost a step, hence the tolerance.
  EXPECT_EQ(xyz[0], 16384);
  EXPECT_EQ(xyz[1], 16384);
  EXPECT_NEAR(xyz[2], 16384, 1);
  // The black pixel stays black although its new luminance is 0.7, as it has no chromaticity to
  // keep. Luminance 0 clears all three samples of the next pixel.
  EXPECT_EQ((std::vector<uint16_t>(xyz.begin() + 3, xyz.begin() + 9)),
            (std::vector<uint16_t>(6, 0)));
  // X was four times Y, so it would become 4 x 0.5 = 2.0. Z was a twentieth of Y, giving 0.025 x
  // 32768 = 819.2.
  EXPECT_EQ(xyz[9], 32768);      // X = 2.0 written as 1.0
  EXPECT_EQ(xyz[10], 16384);     // the new Y
  EXPECT_NEAR(xyz[11], 819, 1);  // Z = 0.5 (1 - x - y) / y = 0.025
}

}  // namespace
