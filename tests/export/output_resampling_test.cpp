/*
 * Checks the resizing of float planes and ARGB bytes against results that can be worked out by
 * hand: constants, ramps, stripes and transposed images. The entry points take a resampler, a
 * source, a destination and, for planes, a gamma, and return 0 or an error code. A plane's source
 * may be overwritten with linear values during the call, so tests that need it again build or copy
 * a fresh one. Other tests cover the choice of resampler, the sharpening of enlargements, the
 * independence from the thread count and the refusal of bad arguments.
 */
#include "export/output_resampling.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "export/export_buffer.h"
#include "export/sharpened_resampling.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/imaging/resampling_filter.h"

namespace {

// A float image that owns its samples, with an ImageBuffer pointing into them. Rows are packed
// without padding, so row_bytes is four times the width and at() can index by y * width + x.
struct Plane {
  Plane(int64_t width, int64_t height, float value = 0)
      : samples(static_cast<size_t>(width * height), value),
        image{samples.data(), height, width, width * 4} {}
  // Written out because the implicit copy would keep image.data pointing at the other plane's
  // samples. A resample that linearises its source would then change the original along with the
  // copy.
  Plane(const Plane& other)
      : samples(other.samples),
        image{samples.data(), other.image.height, other.image.width, other.image.row_bytes} {}
  float& at(int64_t x, int64_t y) { return samples[static_cast<size_t>(y * image.width + x)]; }
  float at(int64_t x, int64_t y) const { return samples[static_cast<size_t>(y * image.width + x)]; }
  std::vector<float> samples;
  ImageBuffer image;
};

// Four bytes per pixel, alpha first, in packed rows. As in Plane, the buffer points into the
// vector, so the vector must not be resized afterwards.
struct ArgbImage {
  ArgbImage(int64_t width, int64_t height)
      : bytes(static_cast<size_t>(width * height * 4)),
        image{bytes.data(), height, width, width * 4} {}
  std::vector<uint8_t> bytes;
  ImageBuffer image;
};

// The two sharpened variants are left out: the ARGB entry point refuses Blackman4Sharpened, and on
// planes they take another path, with tests of their own further down.
const OutputResampler kKernelResamplers[] = {
    OutputResampler::Blackman4, OutputResampler::Blackman8,       OutputResampler::Lanczos2,
    OutputResampler::Lanczos3,  OutputResampler::Lanczos5,        OutputResampler::Jinc3,
    OutputResampler::Cosine3,   OutputResampler::Mitchell,        OutputResampler::BSpline,
    OutputResampler::Plain,     OutputResampler::PlainHighQuality};

struct Size {
  int64_t in_w, in_h, out_w, out_h;
};
// One size for each kind of path: smaller both ways, larger both ways, wider but lower, and
// unchanged.
const Size kSizes[] = {{40, 30, 17, 11}, {13, 9, 40, 31}, {20, 20, 35, 12}, {25, 16, 25, 16}};

TEST(OutputResampling, ConstantPlanesStayConstant) {
  for (OutputResampler resampler : kKernelResamplers) {
    for (const Size& s : kSizes) {
      for (float gamma : {1.0f, 2.2f}) {
        // Built anew for each gamma, since a shrink in both directions at 2.2 leaves linear values
        // in the source. Of the four sizes only 40x30 to 17x11 goes that way. A constant survives
        // only if the weights of each output sum to one, also at the edges where taps are folded
        // back.
        Plane source(s.in_w, s.in_h, 30000.0f);
        Plane out(s.out_w, s.out_h);
        ASSERT_EQ(resamplePlanarf(resampler, source.image, out.image, gamma), 0);
        for (float v : out.samples) ASSERT_NEAR(v, 30000.0f, 0.05f) << static_cast<int>(resampler);
      }
    }
  }
}

TEST(OutputResampling, ConstantArgbImagesStayExactlyConstant) {
  for (OutputResampler resampler : kKernelResamplers) {
    for (const Size& s : kSizes) {
      ArgbImage source(s.in_w, s.in_h);
      // Alpha is 255 and the colour bytes are 78, 79 and 80, so a mix-up between channels would
      // show as well as a rounding error. The comparison is exact because bytes leave no room for
      // a tolerance.
      for (size_t i = 0; i < source.bytes.size(); ++i)
        source.bytes[i] = i % 4 == 0 ? 255 : 77 + i % 4;
      ArgbImage out(s.out_w, s.out_h);
      ASSERT_EQ(resampleArgb8888(resampler, source.image, out.image), 0);
      for (size_t i = 0; i < out.bytes.size(); ++i) {
        ASSERT_EQ(out.bytes[i], i % 4 == 0 ? 255 : 77 + i % 4) << static_cast<int>(resampler);
      }
    }
  }
}

TEST(OutputResampling, ARampIsSampledAtTheOutputCentres) {
  // A symmetric kernel reproduces a linear ramp, so the interior outputs show where each output
  // sample sits: (o + 0.5) / scale - 0.5, the left edges of source and output together.
  for (OutputResampler resampler : kKernelResamplers) {
    for (const Size& s : {Size{60, 4, 25, 4}, Size{20, 4, 50, 4}}) {
      Plane source(s.in_w, s.in_h);
      for (int64_t y = 0; y < s.in_h; ++y)
        for (int64_t x = 0; x < s.in_w; ++x) source.at(x, y) = 100.0f * x + 7;
      Plane out(s.out_w, s.out_h);
      ASSERT_EQ(resamplePlanarf(resampler, source.image, out.image, 1.0f), 0);
      const double scale = static_cast<double>(s.out_w) / s.in_w;
      // Eight outputs at either end are skipped, since folded taps bend the ramp there. For 60 to
      // 25 the scale is 0.41667, so output 8 sits at 8.5 * 2.4 - 0.5 = 19.9 and should read 1997.
      // For 20 to 50 it sits at 8.5 / 2.5 - 0.5 = 2.9 and should read 297.
      for (int64_t o = 8; o < s.out_w - 8; ++o) {
        const double centre = (o + 0.5) / scale - 0.5;
        // The cubic and the B-spline reproduce a ramp to 0.01 pixel; the windowed sincs within
        // 0.05 pixel. A wrong centre is off by a quarter pixel or more.
        const bool exact =
            resampler == OutputResampler::Mitchell || resampler == OutputResampler::BSpline;
        ASSERT_NEAR(out.at(o, 1), 100.0 * centre + 7, exact ? 1.0 : 5.0)
            << static_cast<int>(resampler);
      }
    }
  }
}

// At scale 1 an output centre falls exactly on a source sample, so the other taps lie at whole
// distances, where a sinc is zero. The B-spline is not in the list because it gives weight to the
// neighbours even there and blurs the plane.
TEST(OutputResampling, SameSizeSincResamplingIsTheIdentity) {
  Plane source(9, 7);
  for (size_t i = 0; i < source.samples.size(); ++i)
    source.samples[i] = static_cast<float>(i * 37 % 101);
  for (OutputResampler resampler : {OutputResampler::Lanczos3, OutputResampler::Blackman4,
                                    OutputResampler::Cosine3, OutputResampler::Jinc3}) {
    Plane out(9, 7);
    ASSERT_EQ(resamplePlanarf(resampler, source.image, out.image, 1.0f), 0);
    for (size_t i = 0; i < out.samples.size(); ++i)
      ASSERT_NEAR(out.samples[i], source.samples[i], 1e-3);
  }
}

TEST(OutputResampling, ScaleFactorsThatAgreeToThreeDecimalsBecomeOne) {
  // 3000 / 6000 is 0.5 and 2001 / 4000 is 0.50025. They differ by less than a thousandth, so both
  // axes take 0.50025; the rounding of a height to whole pixels then does not give the axes
  // different filters. With 0.5 and 0.6 each axis keeps its own factor.
  const ScaleFactors close = resamplingScaleFactors(6000, 4000, 3000, 2001);
  EXPECT_EQ(close.x, 0.50025f);
  EXPECT_EQ(close.y, 0.50025f);
  const ScaleFactors apart = resamplingScaleFactors(100, 100, 50, 60);
  EXPECT_EQ(apart.x, 0.5f);
  EXPECT_EQ(apart.y, 0.6f);
}

TEST(OutputResampling, ChoiceByScaleQuality) {
  struct Case {
    QVScaleQuality quality;
    float ratio;
    bool sixteen_bit;
    OutputResampler expected;
  };
  // Qualities 20 to 50 depend on the ratio: 30 goes from Blackman8 at 0.5 over Blackman4 at 1.5 to
  // Jinc3 at 2.0, so 2.0 itself already belongs to the upper band. Bit depth matters at 40, where
  // the sharpened variant is picked for sixteen bits and Jinc3 otherwise. A value between the
  // known ones, such as 77, ends at Plain.
  const Case cases[] = {
      {30, 0.5f, true, OutputResampler::Blackman8},
      {30, 1.5f, true, OutputResampler::Blackman4},
      {30, 2.0f, true, OutputResampler::Jinc3},
      {30, 3.0f, false, OutputResampler::Jinc3},
      {20, 0.5f, true, OutputResampler::Lanczos2},
      {20, 1.5f, true, OutputResampler::Jinc3},
      {20, 2.0f, false, OutputResampler::Mitchell},
      {50, 2.0f, true, OutputResampler::Blackman4Sharpened},
      {50, 0.5f, false, OutputResampler::Blackman8},
      {40, 1.5f, true, OutputResampler::RobidouxSharpened},
      {40, 1.5f, false, OutputResampler::Jinc3},
      {100, 1, true, OutputResampler::Cosine3},
      {98, 1, false, OutputResampler::Blackman8},
      {95, 1, true, OutputResampler::Lanczos5},
      {93, 1, true, OutputResampler::Blackman4},
      {90, 1, true, OutputResampler::Lanczos3},
      {85, 1, true, OutputResampler::Lanczos2},
      {83, 1, true, OutputResampler::Jinc3},
      {80, 1, true, OutputResampler::Mitchell},
      {75, 1, true, OutputResampler::BSpline},
      {10, 1, true, OutputResampler::PlainHighQuality},
      {0, 1, true, OutputResampler::Plain},
      {77, 1, false, OutputResampler::Plain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseOutputResampler(c.quality, c.ratio, c.sixteen_bit), c.expected)
        << c.quality << " at " << c.ratio;
  }
}

TEST(OutputResampling, OnlyAShrinkInBothDirectionsWithGammaLinearises) {
  struct Case {
    Size size;
    float gamma;
    bool linearised;
  };
  const Case cases[] = {{{20, 20, 10, 10}, 2.2f, true},
                        {{20, 20, 10, 10}, 1.0f, false},
                        {{20, 20, 10, 30}, 2.2f, false},
                        {{20, 20, 30, 30}, 2.2f, false}};
  for (const Case& c : cases) {
    Plane source(c.size.in_w, c.size.in_h, 32768.0f);
    Plane out(c.size.out_w, c.size.out_h);
    ASSERT_EQ(resamplePlanarf(OutputResampler::Mitchell, source.image, out.image, c.gamma), 0);
    // The source shows which path was taken, because linearising happens in place. 32768 *
    // 1.5259022e-5 is about 0.5, and 0.5^2.2 is about 0.218, far from the 32768 an untouched
    // source still holds. The output must read 32768 either way.
    const float expected = c.linearised ? std::pow(32768.0f * 1.5259022e-5f, 2.2f) : 32768.0f;
    EXPECT_NEAR(source.samples[0], expected, 1e-6f * 32768);
    EXPECT_NEAR(out.samples[0], 32768.0f, 0.05f);  // brought back to 0..65535
  }
}

TEST(OutputResampling, LinearLightShrinkKeepsTheMeanOfLinearValues) {
  // Black and white stripes one pixel wide, halved: the mean in linear light is 0.5, so in
  // gamma 2.2 the output is 0.5^(1/2.2) of white, not 0.5.
  Plane source(40, 40);
  for (int64_t y = 0; y < 40; ++y)
    for (int64_t x = 0; x < 40; ++x) source.at(x, y) = x % 2 == 0 ? 65535.0f : 0.0f;
  Plane out(10, 10);
  ASSERT_EQ(resamplePlanarf(OutputResampler::BSpline, source.image, out.image, 2.2f), 0);
  // Averaging in linear light gives about 47,800, while averaging the gamma values would give
  // about 32,768. The tolerance of 300 leaves room for what remains of the stripes but not for the
  // wrong path.
  EXPECT_NEAR(out.at(5, 5), 65535.0 * std::pow(0.5, 1 / 2.2), 300);
}

TEST(OutputResampling, SharpenedVariantsFallBackUnlessEnlargingBothWays) {
  struct Case {
    OutputResampler sharpened, plain;
    Size size;
  };
  // One case shrinks both ways, one widens at an unchanged height, and one widens while getting
  // lower. None of them enlarges both axes, which is the condition for sharpening.
  const Case cases[] = {
      {OutputResampler::Blackman4Sharpened, OutputResampler::Blackman4, {30, 20, 15, 10}},
      {OutputResampler::Blackman4Sharpened, OutputResampler::Blackman4, {30, 20, 60, 20}},
      {OutputResampler::RobidouxSharpened, OutputResampler::Lanczos3, {30, 20, 45, 15}},
  };
  for (const Case& c : cases) {
    Plane a(c.size.in_w, c.size.in_h), b(c.size.in_w, c.size.in_h);
    for (size_t i = 0; i < a.samples.size(); ++i)
      a.samples[i] = b.samples[i] = float(i * 131 % 65536);
    Plane out_a(c.size.out_w, c.size.out_h), out_b(c.size.out_w, c.size.out_h);
    // The sharpened call gets gamma 2.2 and the plain one 1.0, and the first case shrinks both
    // ways. The samples can only be equal if the fallback also drops the gamma; passing it on
    // would linearise that case.
    ASSERT_EQ(resamplePlanarf(c.sharpened, a.image, out_a.image, 2.2f), 0);
    ASSERT_EQ(resamplePlanarf(c.plain, b.image, out_b.image, 1.0f), 0);
    EXPECT_EQ(out_a.samples, out_b.samples);
  }
}

TEST(OutputResampling, SharpeningIterationsFollowTheEnlargement) {
  // The count climbs by one from each of these ratios to the next, up to 5 at 1.5. The ratios are
  // sample points, so the exact thresholds between them are not pinned down here.
  EXPECT_EQ(sharpeningIterations(1.01f), 1);
  EXPECT_EQ(sharpeningIterations(1.05f), 2);
  EXPECT_EQ(sharpeningIterations(1.1f), 3);
  EXPECT_EQ(sharpeningIterations(1.15f), 4);
  EXPECT_EQ(sharpeningIterations(1.5f), 5);
}

// The steepest step between neighbours along row y.
float steepest(const Plane& p, int64_t y) {
  // Starting from zero makes a flat row, or one that is a single sample wide, return 0.
  float best = 0;
  for (int64_t x = 1; x < p.image.width; ++x)
    best = std::max(best, std::fabs(p.at(x, y) - p.at(x - 1, y)));
  return best;
}

TEST(OutputResampling, SharpenedEnlargementsAreSteeperAndKeepFlatAreas) {
  for (OutputResampler resampler :
       {OutputResampler::Blackman4Sharpened, OutputResampler::RobidouxSharpened}) {
    Plane source(24, 24);
    for (int64_t y = 0; y < 24; ++y)
      for (int64_t x = 0; x < 24; ++x) source.at(x, y) = x < 12 ? 10000.0f : 50000.0f;
    // Taken before the first resample, so that both results start from the same samples whatever
    // the call does to its source.
    Plane copy = source;
    Plane sharp(36, 36), soft(36, 36);
    ASSERT_EQ(resamplePlanarf(resampler, source.image, sharp.image, 1.0f), 0);
    // The soft reference uses the same kernel and scale as the sharpened result, so any difference
    // in steepness comes from the sharpening and not from the choice of kernel.
    const KernelChoice kernel = resamplerKernel(resampler);
    ASSERT_EQ(resamplePlanarfTwoPasses(copy.image, soft.image, kernel,
                                          resamplingScaleFactors(24, 24, 36, 36)),
              0);
    // The edge between columns 11 and 12 lands at 12 * 1.5 = 18 in the output, and row 18 is well
    // away from the top and bottom. Columns 2 and 33 are some fifteen samples from the edge, far
    // enough that ringing must have died down to within 2.
    EXPECT_GT(steepest(sharp, 18), steepest(soft, 18) * 1.05f);
    EXPECT_NEAR(sharp.at(2, 18), 10000.0f, 2.0f);
    EXPECT_NEAR(sharp.at(33, 18), 50000.0f, 2.0f);
  }
}

TEST(OutputResampling, AProfileWithoutSpreadCopiesThePlane) {
  // At scale 1 a sinc filter passes the impulse through unchanged: one positive sample, nothing
  // to deconvolve.
  Plane resized(7, 5);
  for (size_t i = 0; i < resized.samples.size(); ++i) resized.samples[i] = float(i * 1000);
  // Filled with -1, a value the source does not contain, so a sample that was never written would
  // be noticed.
  Plane out(7, 5, -1.0f);
  ASSERT_EQ(sharpen_resampled_planarf(resized.image, out.image, {lanczos_kernel, 3, 1.0f}, 5, 1.0f),
            0);
  EXPECT_EQ(out.samples, resized.samples);
}

TEST(OutputResampling, ResultsDoNotDependOnTheThreadCount) {
  Plane source(301, 203);
  for (size_t i = 0; i < source.samples.size(); ++i) source.samples[i] = float(i * 7919 % 65536);
  ArgbImage argb(301, 203);
  for (size_t i = 0; i < argb.bytes.size(); ++i) argb.bytes[i] = static_cast<uint8_t>(i * 31);
  // The first size shrinks both ways and, at gamma 2.2, linearises; the second enlarges both ways,
  // so the sharpened variant really sharpens. Together they run the different paths under one and
  // eight CPUs.
  const Size sizes[] = {{301, 203, 120, 90}, {301, 203, 500, 340}};
  for (const Size& s : sizes) {
    for (OutputResampler resampler :
         {OutputResampler::Lanczos3, OutputResampler::Blackman4Sharpened}) {
      std::vector<float> planes[2];
      std::vector<uint8_t> pixels[2];
      int64_t run = 0;
      for (int64_t cpus : {1, 8}) {
        dispatch::ScopedCpuCount count(cpus);
        // A fresh copy for each run: the first run may leave linear values behind, and the second
        // would then start from another image and fail for the wrong reason.
        Plane in = source;
        Plane out(s.out_w, s.out_h);
        ASSERT_EQ(resamplePlanarf(resampler, in.image, out.image, 2.2f), 0);
        planes[run] = out.samples;
        ArgbImage out8(s.out_w, s.out_h);
        ASSERT_EQ(resampleArgb8888(OutputResampler::Lanczos3, argb.image, out8.image), 0);
        pixels[run++] = out8.bytes;
      }
      EXPECT_EQ(planes[0], planes[1]);
      EXPECT_EQ(pixels[0], pixels[1]);
    }
  }
}

// A pass along rows adds each output's taps in the same order as a pass along columns does, so
// resampling the rows equals resampling the columns of the transposed image, bit for bit: at
// the edges (taps folded, fewer of them), inside, enlarging and shrinking, for both formats.
TEST(OutputResampling, RowsGiveTheBitsOfTheTransposedColumns) {
  struct Case {
    int64_t in_length, out_length;
    double width;
  };
  const Case cases[] = {{23, 61, 5.0}, {61, 23, 3.0}, {37, 37, 5.0}, {9, 6, 2.0}};
  const int64_t lines = 5;
  for (const Case& k : cases) {
    // Rows and columns share one filter object, so the scale is the same float for both and cannot
    // cause a difference by itself.
    const ResamplingFilter filter{lanczos_kernel, k.width,
                                  static_cast<float>(k.out_length) / static_cast<float>(k.in_length)};
    Plane rows_in(k.in_length, lines), columns_in(lines, k.in_length);
    for (int64_t y = 0; y < lines; ++y) {
      for (int64_t x = 0; x < k.in_length; ++x) {
        // Dividing by 7 gives values that use the low bits of the mantissa. Sums of whole numbers
        // could come out the same in another order of addition and hide the mistake this test
        // looks for.
        const auto v = static_cast<float>((x * 7919 + y * 104729) % 65536) / 7.0f;
        rows_in.at(x, y) = v;
        columns_in.at(y, x) = v;
      }
    }
    Plane rows_out(k.out_length, lines), columns_out(lines, k.out_length);
    ASSERT_EQ(resample_rows_planarf(rows_in.image, rows_out.image, filter), 0);
    ASSERT_EQ(resample_columns_planarf(columns_in.image, columns_out.image, filter), 0);
    ArgbImage argb_rows_in(k.in_length, lines), argb_columns_in(lines, k.in_length);
    for (int64_t y = 0; y < lines; ++y) {
      for (int64_t x = 0; x < k.in_length; ++x) {
        for (int64_t c = 0; c < 4; ++c) {
          const auto v = static_cast<uint8_t>((x * 37 + y * 11 + c * 5) * 29);
          argb_rows_in.bytes[static_cast<size_t>((y * k.in_length + x) * 4 + c)] = v;
          // The transposed image is only `lines` pixels wide, so pixel (x, y) of the rows lies at
          // x * lines + y here. The four bytes of a pixel keep their order.
          argb_columns_in.bytes[static_cast<size_t>((x * lines + y) * 4 + c)] = v;
        }
      }
    }
    ArgbImage argb_rows_out(k.out_length, lines), argb_columns_out(lines, k.out_length);
    ASSERT_EQ(resample_rows_argb8888(argb_rows_in.image, argb_rows_out.image, filter), 0);
    ASSERT_EQ(resample_columns_argb8888(argb_columns_in.image, argb_columns_out.image, filter), 0);
    for (int64_t y = 0; y < lines; ++y) {
      for (int64_t x = 0; x < k.out_length; ++x) {
        // Comparing the bits is stricter than comparing floats, which would let +0 and -0 pass as
        // equal.
        EXPECT_EQ(std::bit_cast<uint32_t>(rows_out.at(x, y)),
                  std::bit_cast<uint32_t>(columns_out.at(y, x)))
            << k.in_length << " to " << k.out_length << " at " << x << ", " << y;
        for (int64_t c = 0; c < 4; ++c) {
          EXPECT_EQ(argb_rows_out.bytes[static_cast<size_t>((y * k.out_length + x) * 4 + c)],
                    argb_columns_out.bytes[static_cast<size_t>((x * lines + y) * 4 + c)])
              << k.in_length << " to " << k.out_length << " at " << x << ", " << y << ", " << c;
        }
      }
    }
  }
}

TEST(OutputResampling, UnusableBuffersAndFiltersAreRefused) {
  Plane source(10, 10), out(5, 5);
  ImageBuffer null_out = out.image;
  null_out.data = nullptr;
  EXPECT_EQ(resamplePlanarf(OutputResampler::Lanczos3, source.image, null_out, 1),
            kResampleBufferSizeMismatch);
  ImageBuffer short_rows = source.image;
  // Ten float samples need 40 bytes, so a row of 36 would make neighbouring rows overlap.
  short_rows.row_bytes = 36;
  EXPECT_EQ(resamplePlanarf(OutputResampler::Lanczos3, short_rows, out.image, 1),
            kResampleBufferSizeMismatch);
  // A float sample and an ARGB pixel both take four bytes, so these planes are well-formed ARGB
  // buffers and only the resampler can be the reason for the refusal.
  EXPECT_EQ(resampleArgb8888(OutputResampler::Blackman4Sharpened, source.image, out.image),
            kResampleInvalidParameter);
  // A shrink so strong that one output sample would read millions of taps.
  Plane wide(2000000, 1);
  Plane one(1, 1);
  // At scale 1e-6 a kernel of width 3 reaches 3 / 1e-6 = 3 million source samples to either side,
  // about six million taps for a single output.
  EXPECT_EQ(resample_rows_planarf(wide.image, one.image, {lanczos_kernel, 3, 1e-6f}),
            kExportMemoryError);
  // Keeps the source's height of 10, as a rows pass demands, so the next two calls can fail only
  // for their filter: a null kernel, then a negative scale.
  Plane half_width(5, 10);
  EXPECT_EQ(resample_rows_planarf(source.image, half_width.image, {nullptr, 3, 0.5f}),
            kResampleInvalidParameter);
  EXPECT_EQ(resample_rows_planarf(source.image, half_width.image, {lanczos_kernel, 3, -1.0f}),
            kResampleInvalidParameter);
  // Rows pass: heights must agree.
  Plane other(5, 4);
  EXPECT_EQ(resample_rows_planarf(source.image, other.image, {lanczos_kernel, 3, 0.5f}),
            kResampleBufferSizeMismatch);
}

}  // namespace
