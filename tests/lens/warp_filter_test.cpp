#include "lens/warp_filter.h"

#include <memory>

#include <gtest/gtest.h>

#include "lens/lens_results.h"
#include "lens/warp_params.h"
#include "lens/warp_run.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dng/dng_errors.h"
#include "rawdecoder/dng_bridge/qv_dng_buffer_image.h"
#include "rawdecoder/dng_bridge/qv_dng_host.h"
#include "tests/lens/rgb16_image.h"

namespace {

struct ChannelScaleRows {
  dng_vector radial[3]{dng_vector(4), dng_vector(4), dng_vector(4)};
  dng_vector tangential[3]{dng_vector(2), dng_vector(2), dng_vector(2)};
  ChannelScaleRows(double red, double green, double blue) {
    radial[0][0] = red;
    radial[1][0] = green;
    radial[2][0] = blue;
  }
};

uint16_t pattern(int64_t y, int64_t x, int p) {
  return static_cast<uint16_t>((y * 7919 + x * 104729 + p * 31337) % 65536);
}

LensResult run_linear(Rgb16Image& src, Rgb16Image& dst, const ChannelScaleRows& rows,
                      dng_point_real64 centre, const std::atomic<int32_t>* cancel = nullptr) {
  auto params = std::make_unique<qv_dng_warp_params_linear>(3, rows.radial, centre);
  return run_lens_warp(src.buffer(), dst.buffer(), std::move(params), rows.radial, rows.tangential,
                       {0, 0}, cancel);
}

TEST(WarpFilter, UnchangedPlanesAndPixelsAreBitExact) {
  Rgb16Image src(202, 150, pattern);
  Rgb16Image dst(202, 150);
  ASSERT_EQ(run_linear(src, dst, ChannelScaleRows(1.003, 1.0, 0.997), {0.5, 0.5}), kLensCorrected);
  for (int64_t y = 0; y < src.height; ++y)
    for (int64_t x = 0; x < src.width; ++x) ASSERT_EQ(dst.at(y, x, 1), src.at(y, x, 1));
  // The optical centre of an even-sized image lies on a whole pixel and stays.
  EXPECT_EQ(dst.at(75, 101, 0), src.at(75, 101, 0));
  EXPECT_NE(dst.samples, src.samples);
}

TEST(WarpFilter, WholePixelPositionsCopyTheirSourceSample) {
  // Doubling about a whole-pixel centre fetches every destination pixel from a whole
  // source pixel: the phase-0 weights reproduce it.
  Rgb16Image even(64, 64, pattern);
  Rgb16Image out(64, 64);
  ASSERT_EQ(run_linear(even, out, ChannelScaleRows(2.0, 2.0, 2.0), {0.5, 0.5}), kLensCorrected);
  for (int64_t y = 16; y < 48; ++y)
    for (int64_t x = 16; x < 48; ++x)
      for (int p = 0; p < 3; ++p) ASSERT_EQ(out.at(y, x, p), even.at(2 * y - 32, 2 * x - 32, p));
}

TEST(WarpFilter, FarSourcesRepeatTheEdgesFromABoundedTile) {
  // Scaling by a thousand sends every pixel but the whole-pixel centre far beyond the image,
  // where the nearest edge pixel repeats. The source tile must not span what the warp spans
  // (some 48000 x 64000 pixels) but only the image and what a window reaches around it.
  Rgb16Image src(64, 48, pattern);
  Rgb16Image dst(64, 48);
  const ChannelScaleRows rows(1000, 1000, 1000);
  {
    const qv_dng_buffer_image srcImage = rgb16_toolkit_image(src.buffer());
    qv_dng_buffer_image dstImage = rgb16_toolkit_image(dst.buffer());
    qv_dng_host host;
    qv_lcp_filter_warp filter(
        srcImage, dstImage,
        std::make_unique<qv_dng_warp_params_linear>(3, rows.radial, dng_point_real64{0.5, 0.5}),
        {0, 0}, rows.radial, rows.tangential);
    filter.Initialize(host);
    // A 6-tap window and a row beyond the image on each side.
    constexpr int32_t kReach = 7;
    const dng_point tile = filter.SrcTileSize({48, 64});
    ASSERT_LE(tile.v, 48 + 2 * kReach);
    ASSERT_LE(tile.h, 64 + 2 * kReach);
  }
  ASSERT_EQ(run_linear(src, dst, rows, {0.5, 0.5}), kLensCorrected);
  auto edge = [](int64_t i, int64_t centre, int64_t last) {
    return i < centre ? 0 : i > centre ? last : centre;
  };
  for (int64_t y = 0; y < 48; ++y)
    for (int64_t x = 0; x < 64; ++x)
      for (int p = 0; p < 3; ++p)
        ASSERT_EQ(dst.at(y, x, p), src.at(edge(y, 24, 47), edge(x, 32, 63), p)) << y << ' ' << x;
}

TEST(WarpFilter, SameBytesOnOneAndEightThreads) {
  Rgb16Image src(517, 389, pattern);
  std::vector<uint16_t> results[2];
  int k = 0;
  for (const int64_t cpus : {1, 8}) {
    dispatch::ScopedCpuCount count(cpus);
    Rgb16Image dst(517, 389);
    ASSERT_EQ(run_linear(src, dst, ChannelScaleRows(1.01, 1.0, 0.98), {0.45, 0.55}),
              kLensCorrected);
    results[k++] = dst.samples;
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST(WarpFilter, Failures) {
  Rgb16Image src(64, 48, pattern);
  Rgb16Image dst(64, 48);
  // Both no-op flags: the filter refuses to be made.
  EXPECT_EQ(run_linear(src, dst, ChannelScaleRows(1, 1, 1), {0.5, 0.5}), kLensFailed);
  // Buffers of different sizes.
  Rgb16Image small(32, 48);
  EXPECT_EQ(run_linear(src, small, ChannelScaleRows(1.1, 1, 1), {0.5, 0.5}), kLensFailed);
  std::atomic<int32_t> cancel{1};
  EXPECT_EQ(run_linear(src, dst, ChannelScaleRows(1.1, 1, 1), {0.5, 0.5}, &cancel), kLensFailed);
}

TEST(WarpFilter, ResampledValuesStayInRange) {
  // A hard edge overshoots with a sinc kernel; stored values are clipped, never wrapped.
  Rgb16Image src(64, 64, [](int64_t, int64_t x, int) -> uint16_t { return x < 32 ? 0 : 65535; });
  Rgb16Image dst(64, 64);
  ASSERT_EQ(run_linear(src, dst, ChannelScaleRows(0.93, 0.93, 0.93), {0.5, 0.5}), kLensCorrected);
  for (int64_t x = 0; x < 28; ++x) EXPECT_EQ(dst.at(32, x, 0), 0) << x;
  for (int64_t x = 36; x < 64; ++x) EXPECT_EQ(dst.at(32, x, 0), 65535) << x;
}

}  // namespace
