/*
 * Checks that the resampling passes give the same samples however the work is divided. The row and
 * column helpers resample a whole image, then cut out one row or column at a time, resample it by
 * itself and compare the two results. Another check repeats the float passes under two processor
 * counts. The 16-bit resampler is held to a reference made by running the float row pass and then
 * the float column pass on each channel. Rows owns the samples and hands the passes an ImageBuffer
 * that points into them. The last test covers the error codes.
 */
#include "platform/imaging/resampling_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "platform/imaging/resampling_kernels.h"

namespace {

// Rows of `Sample`, `channels` a pixel, filled with a fixed pseudo-random pattern.
template <class Sample>
struct Rows {
  // The samples member is declared before image, so its storage exists by the time image takes the
  // pointer. Rows are packed without padding: 40 pixels of four uint8_t channels give a stride of
  // 160 bytes.
  Rows(int64_t width, int64_t height, int64_t channels)
      : samples(static_cast<size_t>(width * height * channels)),
        image{samples.data(), height, width,
              width * channels * static_cast<int64_t>(sizeof(Sample))} {}
  // Each step wraps modulo 2^32 and only the top eight bits are kept, so even float samples are
  // whole numbers from 0 to 255. The same seed gives the same pattern.
  void fill(uint32_t seed) {
    for (Sample& s : samples) {
      seed = seed * 1664525u + 1013904223u;
      s = static_cast<Sample>(seed >> 24);
    }
  }
  std::vector<Sample> samples;
  // Points into samples, so it holds only while that storage stays put. Moving a Rows carries the
  // storage along, but a copy's image would still point at the original's samples.
  ImageBuffer image;
};

using Pass = int (*)(const ImageBuffer&, const ImageBuffer&, const ResamplingFilter&);

struct RowCase {
  int64_t in_width;
  int64_t out_width;
  int64_t height;
};

// Rows are resampled several at a time; every output row must be the one its source row gives
// when resampled alone, to the bit.
template <class Sample>
void expectRowsResampleAsAlone(int64_t channels, Pass pass) {
  // Widening, narrowing and equal widths are paired with heights from 1 to 9. At height 1 there is
  // no neighbouring row to share the work with.
  const RowCase cases[] = {{40, 61, 9}, {61, 40, 4}, {33, 33, 7}, {25, 70, 1}, {70, 25, 5}};
  for (const RowCase& c : cases) {
    // The scale is output over input: 40 to 61 gives 1.525, and 61 to 40 gives about 0.656.
    const ResamplingFilter filter{lanczos_kernel, 5.0,
                                  static_cast<float>(c.out_width) / static_cast<float>(c.in_width)};
    Rows<Sample> source(c.in_width, c.height, channels);
    source.fill(static_cast<uint32_t>(c.in_width * 131 + c.height));
    Rows<Sample> together(c.out_width, c.height, channels);
    // A failed ASSERT returns from the enclosing function, which must therefore return void, so it
    // ends this helper rather than the calling test.
    ASSERT_EQ(pass(source.image, together.image, filter), 0);
    const auto row_samples = static_cast<size_t>(c.out_width * channels);
    for (int64_t y = 0; y < c.height; ++y) {
      Rows<Sample> one(c.in_width, 1, channels);
      // The offset counts samples while the length counts bytes. With 40 pixels of four channels,
      // row 2 starts at sample 320.
      std::memcpy(one.samples.data(), source.samples.data() + y * c.in_width * channels,
                  one.samples.size() * sizeof(Sample));
      Rows<Sample> alone(c.out_width, 1, channels);
      ASSERT_EQ(pass(one.image, alone.image, filter), 0);
      // Comparing bytes is stricter than comparing floats, for which 0.0 and -0.0 would be equal.
      EXPECT_EQ(std::memcmp(alone.samples.data(),
                            together.samples.data() + static_cast<size_t>(y) * row_samples,
                            row_samples * sizeof(Sample)),
                0)
          << c.in_width << " -> " << c.out_width << ", row " << y << " of " << c.height;
    }
  }
}

TEST(ResamplingFilter, PlanarRowsResampleAsEachWouldAlone) {
  expectRowsResampleAsAlone<float>(1, resample_rows_planarf);
}

TEST(ResamplingFilter, ArgbRowsResampleAsEachWouldAlone) {
  expectRowsResampleAsAlone<uint8_t>(4, resample_rows_argb8888);
}

// Columns are summed several side by side; every output column must be the one its source
// column gives when resampled alone, to the bit, whatever the width's remainder.
template <class Sample>
void expectColumnsResampleAsAlone(int64_t channels, Pass pass) {
  struct ColumnCase {
    int64_t width, in_height, out_height;
  };
  // The odd widths 13, 3 and 21 leave a remainder for any even group size, while 16 divides evenly
  // into groups of 2, 4, 8 or 16.
  const ColumnCase cases[] = {{13, 17, 29}, {3, 20, 9}, {16, 16, 16}, {21, 7, 40}};
  for (const ColumnCase& c : cases) {
    const float scale = static_cast<float>(c.out_height) / static_cast<float>(c.in_height);
    Rows<Sample> source(c.width, c.in_height, channels);
    source.fill(static_cast<uint32_t>(c.width * 17 + c.in_height));
    Rows<Sample> together(c.width, c.out_height, channels);
    ASSERT_EQ(pass(source.image, together.image, {lanczos_kernel, 3.0, scale}), 0);
    // Sample k of pixel (x, y) of an image `width` pixels wide.
    auto at = [channels](int64_t width, int64_t x, int64_t y, int64_t k) {
      // With four channels and a width of 13, sample 3 of pixel (2, 1) is (13 + 2) * 4 + 3 = 63.
      return static_cast<size_t>((y * width + x) * channels + k);
    };
    for (int64_t x = 0; x < c.width; ++x) {
      Rows<Sample> one(1, c.in_height, channels);
      for (int64_t y = 0; y < c.in_height; ++y)
        for (int64_t k = 0; k < channels; ++k)
          one.samples[at(1, 0, y, k)] = source.samples[at(c.width, x, y, k)];
      Rows<Sample> alone(1, c.out_height, channels);
      ASSERT_EQ(pass(one.image, alone.image, {lanczos_kernel, 3.0, scale}), 0);
      for (int64_t y = 0; y < c.out_height; ++y)
        for (int64_t k = 0; k < channels; ++k)
          ASSERT_EQ(alone.samples[at(1, 0, y, k)], together.samples[at(c.width, x, y, k)])
              << c.width << " wide, column " << x << ", row " << y;
    }
  }
}

TEST(ResamplingFilter, PlanarColumnsResampleAsEachWouldAlone) {
  expectColumnsResampleAsAlone<float>(1, resample_columns_planarf);
}

TEST(ResamplingFilter, ArgbColumnsResampleAsEachWouldAlone) {
  expectColumnsResampleAsAlone<uint8_t>(4, resample_columns_argb8888);
}

TEST(ResamplingFilter, PassesGiveTheSameImageOnOneAndEightThreads) {
  Rows<float> source(150, 203, 1);
  source.fill(7);
  // The output sizes below follow from these scales: 150 * 1.5 is 225 columns, and 203 * 1.25 is
  // 253.75, cut to 253 rows.
  const ResamplingFilter wider{lanczos_kernel, 5.0, 1.5f};
  const ResamplingFilter taller{lanczos_kernel, 5.0, 1.25f};
  std::vector<float> results[2][2];
  for (int run = 0; run < 2; ++run) {
    // Has to stay in scope for both passes, so it is declared before them in the loop body.
    const dispatch::ScopedCpuCount cpus(run == 0 ? 1 : 8);
    Rows<float> rows(225, 203, 1), columns(150, 253, 1);
    ASSERT_EQ(resample_rows_planarf(source.image, rows.image, wider), 0);
    ASSERT_EQ(resample_columns_planarf(source.image, columns.image, taller), 0);
    // The images die with this iteration, so their samples are copied out, indexed by run and then
    // by pass.
    results[run][0] = rows.samples;
    results[run][1] = columns.samples;
  }
  EXPECT_EQ(results[0][0], results[1][0]);
  EXPECT_EQ(results[0][1], results[1][1]);
}

// Channel `channel` of interleaved 16-bit pixels as a float plane.
Rows<float> channel_plane(const Rows<uint16_t>& pixels, int64_t channels, int64_t channel) {
  Rows<float> plane(pixels.image.width, pixels.image.height, 1);
  // For channel 2 of 3, pixel 5 is sample 5 * 3 + 2 = 17. A float holds every 16-bit integer
  // exactly, so the conversion loses nothing.
  for (size_t i = 0; i < plane.samples.size(); ++i)
    plane.samples[i] =
        pixels.samples[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
  // The plane is returned in place or moved, and either way its image still points at live
  // samples.
  return plane;
}

struct ScaleCase {
  int64_t in_width, in_height, out_width, out_height;
};

// Straight from the interleaved pixels, each channel resamples to the bit as its float plane
// does through a stored plane of rows, growing or shrinking either way, alone or beside the
// others (the band edges fall elsewhere on one thread and on eight), and every output row comes
// once.
TEST(ResamplingFilter, SixteenBitChannelsResampleAsTheirFloatPlanes) {
  const ScaleCase cases[] = {
      {40, 30, 61, 29}, {61, 45, 40, 90}, {33, 20, 33, 20}, {212, 122, 324, 121}, {30, 200, 9, 17}};
  for (const ScaleCase& c : cases) {
    // The two filters differ in their second argument as well as in scale, which helps a mix-up of
    // the directions to show.
    const ResamplingFilter rows{lanczos_kernel, 5.0,
                                static_cast<float>(c.out_width) / static_cast<float>(c.in_width)};
    const ResamplingFilter columns{
        lanczos_kernel, 3.0, static_cast<float>(c.out_height) / static_cast<float>(c.in_height)};
    Rows<uint16_t> pixels(c.in_width, c.in_height, 3);
    // Unlike fill, which stops at 255, these products wrap at 16 bits and so use the high byte
    // too.
    for (size_t i = 0; i < pixels.samples.size(); ++i)
      pixels.samples[i] = static_cast<uint16_t>((i * 40503u) ^ (i >> 3));
    std::vector<float> expected[3];
    for (int64_t channel = 0; channel < 3; ++channel) {
      Rows<float> plane = channel_plane(pixels, 3, channel);
      // The plane between the passes already has the output width but still the input height,
      // because rows are resampled first.
      Rows<float> across(c.out_width, c.in_height, 1), down(c.out_width, c.out_height, 1);
      ASSERT_EQ(resample_rows_planarf(plane.image, across.image, rows), 0);
      ASSERT_EQ(resample_columns_planarf(across.image, down.image, columns), 0);
      expected[channel] = down.samples;
    }
    SixteenBitChannelResampler resampler;
    // Prepared once per size, then used for every channel range and both processor counts below,
    // so a resample call must leave the prepared state usable.
    ASSERT_EQ(resampler.prepare(c.in_width, c.in_height, c.out_width, c.out_height, rows, columns),
              0);
    // The sink gets one output row of each requested channel, laid end to end, so channel k of the
    // range starts k * row_floats floats in.
    const auto row_floats = static_cast<size_t>(c.out_width);
    // Channels first .. first + count - 1 resampled, each into its own plane.
    auto resampled = [&](int64_t first, int64_t count) {
      std::vector<std::vector<float>> planes(static_cast<size_t>(count),
                                             std::vector<float>(expected[0].size()));
      std::vector<int> calls(static_cast<size_t>(c.out_height));
      // EXPECT is needed here because ASSERT cannot be used in a lambda that returns a value.
      EXPECT_EQ(resampler.resample(pixels.image, 3, first, count,
                                   [&](int64_t y, const float* channel_rows) {
                                     // A row touches only its own counter and its own stretch of
                                     // each plane, so calls for different rows share no element.
                                     ++calls[static_cast<size_t>(y)];
                                     for (size_t k = 0; k < planes.size(); ++k)
                                       std::memcpy(planes[k].data() + y * c.out_width,
                                                   channel_rows + k * row_floats,
                                                   row_floats * sizeof(float));
                                   }),
                0);
      EXPECT_EQ(calls, std::vector<int>(calls.size(), 1));
      return planes;
    };
    for (const int64_t cpus : {1, 8}) {
      const dispatch::ScopedCpuCount count(cpus);
      SCOPED_TRACE(testing::Message() << c.in_width << "x" << c.in_height << " -> " << c.out_width
                                      << "x" << c.out_height << ", " << cpus << " threads");
      const auto together = resampled(0, 3);
      for (int64_t channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(together[static_cast<size_t>(channel)], expected[channel]) << channel;
        EXPECT_EQ(resampled(channel, 1)[0], expected[channel]) << channel << " alone";
      }
      // Results are numbered from the first requested channel: in the range 1 to 2, index 1 is
      // channel 2.
      EXPECT_EQ(resampled(1, 2)[1], expected[2]);
    }
  }
}

TEST(ResamplingFilter, SixteenBitChannelResamplerRefusesWhatItCannotRead) {
  Rows<uint16_t> pixels(10, 4, 3), taller(10, 5, 3);
  const ResamplingFilter filter{lanczos_kernel, 3.0, 1.5f};
  const ResampledRowSink ignore = [](int64_t, const float*) {};
  SixteenBitChannelResampler resampler;
  // No prepare has run yet, so even a well-formed image is refused.
  EXPECT_EQ(resampler.resample(pixels.image, 3, 0, 1, ignore), kResampleInvalidParameter);
  ASSERT_EQ(resampler.prepare(10, 4, 15, 6, filter, filter), 0);
  struct Channels {
    int64_t first, count;
  };
  // Of three channels, these ranges start past the end, start below zero, are empty, or run to 4.
  for (const Channels& wrong : {Channels{3, 1}, Channels{-1, 1}, Channels{0, 0}, Channels{1, 3}})
    EXPECT_EQ(resampler.resample(pixels.image, 3, wrong.first, wrong.count, ignore),
              kResampleBufferSizeMismatch)
        << wrong.first << " + " << wrong.count;
  // The rows hold 10 * 3 * 2 = 60 bytes, while four channels would need 80.
  EXPECT_EQ(resampler.resample(pixels.image, 4, 0, 1, ignore),
            kResampleBufferSizeMismatch);  // rows shorter than four samples a pixel
  // Five rows do not match the four given to prepare.
  EXPECT_EQ(resampler.resample(taller.image, 3, 0, 1, ignore), kResampleBufferSizeMismatch);
  EXPECT_EQ(resampler.resample(ImageBuffer{}, 3, 0, 1, ignore), kResampleNullPointer);
  EXPECT_EQ(resampler.resample(pixels.image, 3, 0, 1, nullptr), kResampleNullPointer);
  // So many channels that their rings could not be counted: refused before anything is read.
  const int64_t channels = std::numeric_limits<int64_t>::max() / 4;
  // A quarter of the maximum lets channels * 2, the row's length in bytes, fit in int64_t. The
  // length therefore agrees with the channel count, and the refusal has to come from the memory
  // count. The real storage is far smaller than the buffer claims, so nothing may be read.
  const ImageBuffer wide{pixels.samples.data(), 4, 1, channels * 2};
  SixteenBitChannelResampler narrow;
  ASSERT_EQ(narrow.prepare(1, 4, 1, 6, filter, filter), 0);
  EXPECT_EQ(narrow.resample(wide, channels, 0, channels, ignore), kResampleMemoryError);
  // A failed prepare also discards the earlier good one, which the resample call after it
  // confirms.
  EXPECT_EQ(resampler.prepare(10, 4, 15, 6, filter, {nullptr, 3.0, 1.5f}),
            kResampleInvalidParameter);
  EXPECT_EQ(resampler.resample(pixels.image, 3, 0, 1, ignore), kResampleInvalidParameter);
  EXPECT_EQ(resampler.prepare(10, 0, 15, 6, filter, filter), kResampleBufferSizeMismatch);
}

}  // namespace
