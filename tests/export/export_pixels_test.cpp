/*
 * Checks sample conversion, exact turns, reflections and free rotation on small images held in
 * memory. An Argb owns its bytes and an ImageBuffer that points into them. A test hands a numbered
 * source and a zeroed destination to the function, then compares the bytes or coordinates that
 * arrived. Unusable arguments must come back as error codes; 0 is success.
 */
#include "export/export_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "export/export_rotation.h"
#include "platform/dispatch/cpu_count.h"

namespace {

// An ARGB8888 image whose pixel (x, y) holds the bytes (a, x, y, 200 - x).
struct Argb {
  int64_t width, height;
  std::vector<uint8_t> bytes;
  ImageBuffer buffer;
  Argb(int64_t w, int64_t h, bool numbered = true)
      : width(w), height(h), bytes(static_cast<size_t>(w * h * 4)) {
    // The buffer takes height before width, then the bytes in a row: Argb(5, 3) gives 3, 5 and 20.
    // It points into bytes, so a copied Argb would still refer to the original's storage.
    buffer = {bytes.data(), h, w, w * 4};
    if (!numbered) return;
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        uint8_t* p = at(x, y);
        p[0] = 0xA0;
        p[1] = static_cast<uint8_t>(x);
        p[2] = static_cast<uint8_t>(y);
        p[3] = static_cast<uint8_t>(200 - x);
      }
    }
  }
  uint8_t* at(int64_t x, int64_t y) { return bytes.data() + (y * width + x) * 4; }
  std::pair<int, int> xy(int64_t x, int64_t y) { return {at(x, y)[1], at(x, y)[2]}; }
};

TEST(ExportPixels, SixteenBitSamplesRoundToEightBitsBehindAnOpaqueAlpha) {
  // One 8-bit step is 257 in 16 bits. 128 is just under half a step and gives 0, 129 is just over
  // and gives 1, and 25700 + 128 stays at 100.
  const uint16_t samples[6] = {0, 128, 129, 65535, 257 * 100, 257 * 100 + 128};
  Argb out(2, 1, false);
  std::vector<uint16_t> rgb(samples, samples + 6);
  const ImageBuffer in{rgb.data(), 1, 2, 12};
  ASSERT_EQ(convertRgb48ToArgb8888(in, out.buffer), 0);
  EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin(), out.bytes.end()),
            (std::vector<uint8_t>{255, 0, 0, 1, 255, 255, 100, 100}));
  const ImageBuffer narrow{rgb.data(), 1, 2, 11};
  EXPECT_EQ(convertRgb48ToArgb8888(narrow, out.buffer), kImagingSizeMismatch);
}

TEST(ExportPixels, ReflectionsAndQuarterTurnsMovePixelsWhereTheyBelong) {
  const int64_t w = 5, h = 3;
  struct Case {
    const char* name;
    int64_t out_w, out_h;
    // The source pixel of destination (x, y).
    std::pair<int, int> (*source)(int64_t x, int64_t y);
  };
  // Clockwise, destination (0, 0) reads source (0, 2), the start of the last row. The entries must
  // keep the order of turns, because the loop pairs the two by index.
  const Case cases[] = {
      {"clockwise", h, w, [](int64_t x, int64_t y) { return std::pair<int, int>(y, h - 1 - x); }},
      {"counter-clockwise", h, w,
       [](int64_t x, int64_t y) { return std::pair<int, int>(w - 1 - y, x); }},
      {"half", w, h,
       [](int64_t x, int64_t y) { return std::pair<int, int>(w - 1 - x, h - 1 - y); }},
  };
  const int turns[] = {kRotate90Clockwise, kRotate90CounterClockwise, kRotate180};
  for (int i = 0; i < 3; ++i) {
    Argb source(w, h);
    Argb turned(cases[i].out_w, cases[i].out_h, false);
    ASSERT_EQ(rotate90Argb8888(source.buffer, turned.buffer, turns[i]), 0);
    for (int64_t y = 0; y < turned.height; ++y) {
      for (int64_t x = 0; x < turned.width; ++x) {
        EXPECT_EQ(turned.xy(x, y), cases[i].source(x, y)) << cases[i].name << " " << x << "," << y;
      }
    }
  }
  Argb wrong(w, h, false);
  Argb source(w, h);
  EXPECT_EQ(rotate90Argb8888(source.buffer, wrong.buffer, kRotate90Clockwise),
            kImagingSizeMismatch);

  Argb mirrored(w, h);
  // Both reflections work in place and together equal a half turn, so (0, 0) ends up with source
  // pixel (4, 2).
  ASSERT_EQ(reflectArgb8888Horizontal(mirrored.buffer), 0);
  ASSERT_EQ(reflectArgb8888Vertical(mirrored.buffer), 0);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) EXPECT_EQ(mirrored.xy(x, y), source.xy(w - 1 - x, h - 1 - y));
  }
}

// ----- arbitrary rotation

TEST(ExportRotation, NoTurnKeepsEveryPixel) {
  Argb source(9, 7);
  Argb out(9, 7, false);
  const uint8_t black[4] = {255, 0, 0, 0};
  ASSERT_EQ(rotateArgb8888(source.buffer, out.buffer, 0.0f, black, false), 0);
  EXPECT_EQ(out.bytes, source.bytes);
}

TEST(ExportRotation, AQuarterTurnAgreesWithTheExactTurn) {
  Argb source(8, 6);
  Argb exact(6, 8, false);
  Argb turned(6, 8, false);
  const uint8_t black[4] = {255, 0, 0, 0};
  ASSERT_EQ(rotate90Argb8888(source.buffer, exact.buffer, kRotate90Clockwise), 0);
  // A negative angle turns clockwise. The float is not exactly a quarter turn, so the bytes may
  // differ by 1.
  ASSERT_EQ(
      rotateArgb8888(source.buffer, turned.buffer, static_cast<float>(M_PI / -2), black, true), 0);
  for (size_t i = 0; i < exact.bytes.size(); ++i) {
    EXPECT_NEAR(turned.bytes[i], exact.bytes[i], 1) << i;
  }
}

TEST(ExportRotation, PlanesTurnClockwiseAboutTheirCentresWithBackgroundCorners) {
  // A plane holding its x coordinate: after a clockwise turn by a, destination (u, v) from the
  // centre reads source x = u cos a + v sin a from the centre.
  const int64_t w = 40, h = 30, out_w = 44, out_h = 36;
  std::vector<float> plane(static_cast<size_t>(w * h));
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) plane[static_cast<size_t>(y * w + x)] = static_cast<float>(x);
  }
  const double a = 8 * M_PI / 180;
  std::vector<float> out(static_cast<size_t>(out_w * out_h));
  ASSERT_EQ(rotatePlanarf({plane.data(), h, w, w * 4}, {out.data(), out_h, out_w, out_w * 4},
                           static_cast<float>(-a), -1.0f, false),
            0);
  for (int64_t y = 10; y < 26; ++y) {
    for (int64_t x = 12; x < 32; ++x) {
      // Pixel centres lie at half positions, and the last 0.5 turns a position back into an index.
      // Pixel (22, 18) has u = v = 0.5 and expects 20 + 0.495 + 0.070 - 0.5, or 20.065.
      const double u = x + 0.5 - out_w / 2.0, v = y + 0.5 - out_h / 2.0;
      const double expected = w / 2.0 + u * std::cos(a) + v * std::sin(a) - 0.5;
      EXPECT_NEAR(out[static_cast<size_t>(y * out_w + x)], expected, 0.03) << x << "," << y;
    }
  }
  // The first pixel maps to x of about -3.7 and the last to about 43.7, both outside the 40 source
  // columns. The plane holds 0 to 39, so -1 can only be background.
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out.back(), -1.0f);
}

TEST(ExportRotation, SameResultOnOneAndEightThreads) {
  Argb source(120, 90);
  Argb one(130, 100, false), eight(130, 100, false);
  const uint8_t black[4] = {255, 0, 0, 0};
  {
    // The braces end this CPU count before the next one is set.
    dispatch::ScopedCpuCount cpus(1);
    ASSERT_EQ(rotateArgb8888(source.buffer, one.buffer, 0.3f, black, true), 0);
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    ASSERT_EQ(rotateArgb8888(source.buffer, eight.buffer, 0.3f, black, true), 0);
  }
  EXPECT_EQ(one.bytes, eight.bytes);
}

TEST(ExportRotation, UnusableBuffersAreRefused) {
  Argb source(4, 4);
  const uint8_t black[4] = {255, 0, 0, 0};
  ImageBuffer empty{};
  EXPECT_EQ(rotateArgb8888(source.buffer, empty, 0.1f, black, false), kImagingNullPointer);
  ImageBuffer short_rows = source.buffer;
  // Four pixels of 4 bytes need 16.
  short_rows.row_bytes = 15;
  EXPECT_EQ(rotateArgb8888(source.buffer, short_rows, 0.1f, black, false), kImagingSizeMismatch);
  // The buffers match here; an angle that is not a number is refused with the same code as a bad
  // size.
  EXPECT_EQ(rotateArgb8888(source.buffer, source.buffer, NAN, black, false), kImagingSizeMismatch);
}

}  // namespace
