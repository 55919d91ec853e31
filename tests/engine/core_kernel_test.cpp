/*
 * Runs small 16-bit RGB strips through the tone and colour kernel and compares the output with
 * closed formulas or with a second rendering. The kernel is reached in three ways: a job struct
 * passed directly, a splitter that cuts an image into strips for several threads, and a plan built
 * once from settings and then run on pixel ranges. The early tests fix the arithmetic of single
 * steps. The later ones demand bit-identical results however the pixels are divided, since a seam
 * between strips would otherwise show in the image.
 */
#include "engine/core_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/color_strips.h"
#include "engine/processing_codes.h"
#include "platform/dispatch/cpu_count.h"

namespace {

// The job holds raw pointers into the two vectors, so resizing a vector or copying a Strip leaves
// the job pointing at the wrong memory.
struct Strip {
  // Declaration order matters: destination takes its size from source, which must already hold the
  // moved pixels.
  std::vector<uint16_t> source, destination;
  core_strip_job job;
  // The caller must pass width * rows * 3 samples, because nothing here checks the count. A sample
  // that the kernel fails to write stays 0xDEAD, which is 57005, and so cannot pass for black.
  Strip(uint64_t width, uint64_t rows, std::vector<uint16_t> pixels)
      : source(std::move(pixels)), destination(source.size(), 0xDEAD) {
    job.width = width;
    job.rows = rows;
    job.source = source.data();
    job.destination = destination.data();
  }
  void run() { core_processing_kernel(&job); }
};

// Settings of a 12-bit camera with red and blue multipliers, above `black`.
core_strip_job twelve_bit_settings(float black) {
  core_strip_job settings;
  settings.black = black;
  settings.signedWhite = 4095;
  settings.multipliers[0] = 1.9f;
  settings.multipliers[2] = 1.3f;
  return settings;
}

// Clamping comes before the cast because an overrange value would wrap: 2.0 gives 131070, which as
// 16 bits is 65534 rather than 65535.
uint16_t expected16(double value) {
  return static_cast<uint16_t>(std::lround(std::clamp(value * 65535.0, 0.0, 65535.0)));
}

TEST(CoreKernel, NeutralSettingsScaleByLevelsAndMultipliersWithoutClipping) {
  // Three pixels cover black, a middle value and white. Green 1000 becomes 744 / 3839 = 0.194,
  // about 12701, while blue 4095 reaches 1.5 and saturates.
  Strip s(3, 1, {256, 1000, 4095, 4095, 4095, 4095, 3000, 2000, 300});
  s.job.black = 256;
  s.job.signedWhite = 4095;
  s.job.multipliers[0] = 2.0f;
  s.job.multipliers[1] = 1.0f;
  s.job.multipliers[2] = 1.5f;
  s.job.highlightCorrection = 0;
  s.run();
  ASSERT_EQ(s.job.result, 0);
  const float mult[3] = {2.0f, 1.0f, 1.5f};
  for (size_t i = 0; i < s.source.size(); ++i) {
    // Samples are interleaved, so i % 3 selects the channel's multiplier.
    double v = (s.source[i] - 256.0) / (4095.0 - 256.0) * mult[i % 3];
    EXPECT_NEAR(s.destination[i], expected16(v), 1) << i;
  }
  EXPECT_EQ(s.destination[3], 65535);  // 2 x white saturates rather than clipping to 1
}

// All channels must agree although their multipliers differ. At ev -1 the expected value is 0.5,
// or 32768; without the clip red would reach 2.0 * 0.5 = 1.0 and the white would turn pink.
TEST(CoreKernel, HardClipHoldsWhiteNeutralAtTheExposure) {
  for (float ev : {-1.0f, 0.0f, 1.0f}) {
    Strip s(1, 1, {4095, 4095, 4095});
    s.job.black = 0;
    s.job.signedWhite = 4095;
    s.job.multipliers[0] = 2.0f;
    s.job.multipliers[2] = 1.3f;
    s.job.userCompensation = ev;
    s.job.highlightCorrection = 1;
    s.run();
    uint16_t want = expected16(std::min(1.0, std::exp2(static_cast<double>(ev))));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s.destination[c], want) << ev;
  }
}

TEST(CoreKernel, MatrixActsOnThePixelAsARowVector) {
  Strip s(1, 1, {4000, 2000, 1000});
  s.job.black = 0;
  // Black 0 and white 65535 cancel the 16-bit output scale, so results can be stated in source
  // units: 2500, 2250 and 1250.
  s.job.signedWhite = 65535;
  s.job.matrix = {0.5f, 0.25f, 0.0f, 0.25f, 0.5f, 0.25f, 0.0f, 0.25f, 0.75f};
  s.run();
  EXPECT_NEAR(s.destination[0], 4000 * 0.5 + 2000 * 0.25, 1);
  EXPECT_NEAR(s.destination[1], 4000 * 0.25 + 2000 * 0.5 + 1000 * 0.25, 1);
  EXPECT_NEAR(s.destination[2], 2000 * 0.25 + 1000 * 0.75, 1);
}

TEST(CoreKernel, PixelWithoutSignalTakesTheFirstShadowEntry) {
  Strip s(1, 1, {100, 100, 100});
  s.job.black = 100;
  s.job.signedWhite = 4095;
  s.job.shadowCorrection = 1;
  s.run();
  // This is about 0.000261, or 17 of 65535, so a pixel exactly at black comes out slightly above
  // zero when shadow correction is on.
  double entry0 = 0.0029296875 * std::pow(1.0 / 3.0, 2.2);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(s.destination[c], entry0 * 65535, 1);
}

TEST(CoreKernel, LoneRedCurveMapsEveryChannel) {
  // The table has one float more than the count given to the job, and the extra one repeats the
  // last entry.
  std::vector<float> halve(4097);
  for (size_t i = 0; i < 4096; ++i) halve[i] = static_cast<float>(i) / 4095 * 0.5f;
  halve[4096] = halve[4095];
  Strip s(1, 1, {65535, 32768, 0});
  s.job.signedWhite = 65535;
  s.job.red = {4096, halve.data()};
  s.run();
  // The table spreads its 4096 entries over 0..1, so entry i answers i / 4096.
  EXPECT_NEAR(s.destination[0], 32767, 6);
  // 32768 falls near entry 2048, whose value 2048 / 4095 * 0.5 gives about 16388. That is four
  // above the ideal half, hence the tolerance of 6.
  EXPECT_NEAR(s.destination[1], 16384, 6);
  EXPECT_EQ(s.destination[2], 0);
}

TEST(CoreKernel, StripsGiveTheSameImageOnOneAndEightThreads) {
  // 203 rows do not divide evenly by eight, so equal strips cannot cover the image.
  const uint64_t width = 37, height = 203;
  std::vector<uint16_t> source(width * height * 3);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<uint16_t>((i * 2654435761u) % 4096);
  std::vector<float> curve(4097);
  for (size_t i = 0; i <= 4096; ++i) curve[i] = std::sqrt(std::min<float>(i, 4095) / 4095.0f);
  // Size and buffers stay unset here because core_processing_strips takes them as separate
  // arguments.
  core_strip_job settings;
  settings.black = 128;
  settings.signedWhite = 4095;
  settings.multipliers[0] = 1.8f;
  settings.multipliers[2] = 1.4f;
  settings.matrix = {1.2f, -0.1f, 0.0f, -0.2f, 1.3f, -0.3f, 0.0f, -0.2f, 1.3f};
  settings.highlightRecovery = 50;
  settings.highlightCorrection = 50;
  settings.shadowCorrection = 25;
  settings.green = {4096, curve.data()};
  settings.fillLight = 10;
  settings.contrastType = 4;
  settings.contrast = 20;
  std::vector<uint16_t> one(source.size()), eight(source.size());
  {
    // The count applies only within this block, so the two settings never overlap.
    dispatch::ScopedCpuCount cpus(1);
    ASSERT_EQ(core_processing_strips(width, height, source.data(), one.data(), settings), 0);
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    ASSERT_EQ(core_processing_strips(width, height, source.data(), eight.data(), settings), 0);
  }
  EXPECT_EQ(one, eight);
  // The whole image as a single strip ties the threaded result to a direct kernel call.
  core_strip_job whole = settings;
  whole.width = width;
  whole.rows = height;
  whole.source = source.data();
  std::vector<uint16_t> single(source.size());
  whole.destination = single.data();
  core_processing_kernel(&whole);
  EXPECT_EQ(one, single);
}

TEST(CoreKernelPlan, OnePlanGivesTheSameStripsAsAFreshKernelAndWorksInPlace) {
  const uint64_t width = 23, rows = 9;
  std::vector<uint16_t> source(width * rows * 3);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<uint16_t>((i * 2246822519u) % 4096);
  core_strip_job settings;
  settings.black = 64;
  settings.signedWhite = 4095;
  settings.multipliers[0] = 2.1f;
  settings.highlightRecovery = 30;
  settings.shadowCorrection = 50;
  settings.fillLight = -15;
  Strip fresh(width, rows, source);
  // This assignment overwrites the size and pointers that the constructor stored, so the next four
  // lines must restore them before run().
  fresh.job = settings;
  fresh.job.width = width;
  fresh.job.rows = rows;
  fresh.job.source = fresh.source.data();
  fresh.job.destination = fresh.destination.data();
  fresh.run();
  ASSERT_EQ(fresh.job.result, 0);

  const CoreKernelPlan plan(settings);
  ASSERT_TRUE(plan.ready());
  std::vector<uint16_t> inPlace = source;
  // 207 / 2 = 103 pixels is four rows and 11 pixels, so the cut falls inside a row. The plan
  // counts pixels and needs no row boundary.
  const uint64_t half = width * rows / 2;
  plan.run(inPlace.data(), inPlace.data(), half);
  // Offsets are in samples, three to a pixel, while the count is in pixels. The odd pixel goes to
  // this second part.
  plan.run(inPlace.data() + half * 3, inPlace.data() + half * 3, width * rows - half);
  EXPECT_EQ(inPlace, fresh.destination);
}

// Every route of the kernel gives each pixel the same result whether it is rendered alone or
// among a thousand (several chunks and a remainder), and in place.
TEST(CoreKernelPlan, PixelsRenderAloneAsAmongOthersOnEveryRoute) {
  std::vector<float> curve(1025);
  for (size_t i = 0; i <= 1024; ++i) curve[i] = std::pow(std::min<float>(i, 1023) / 1023.0f, 0.7f);
  // The setters are plain function pointers, so their lambdas cannot capture the curve and receive
  // it as an argument.
  struct Route {
    const char* name;
    void (*set)(core_strip_job&, const float*);
  };
  const Route routes[] = {
      {"neutral", [](core_strip_job&, const float*) {}},
      {"hard clip, matrix, lone red curve",
       [](core_strip_job& s, const float* c) {
         s.highlightCorrection = 1;
         s.matrix = {1.2f, -0.1f, 0.0f, -0.2f, 1.3f, -0.3f, 0.0f, -0.2f, 1.3f};
         s.red = {1024, c};
       }},
      {"shadows, reconstruction, recovery, tone",
       [](core_strip_job& s, const float* c) {
         s.shadowCorrection = 25;
         s.highlightCorrection = 50;
         s.highlightRecovery = 40;
         s.green = {1024, c};
         s.fillLight = 10;
         s.brightnessMidtones = 5;
         s.contrastType = kContrastOnLuminance;
         s.contrast = 20;
       }},
      {"inverted negative with curves",
       [](core_strip_job& s, const float* c) {
         s.signedWhite = -4095;
         s.blue = {1024, c};
         s.shadowFineTune = -10;
       }},
      {"foveon white pixels",
       [](core_strip_job& s, const float*) {
         s.foveon = 1;
         s.highlightCorrection = 1;
         s.shadowCorrection = 100;
         s.matrix = {0.9f, 0.1f, 0.0f, 0.0f, 1.1f, -0.1f, 0.1f, 0.0f, 0.9f};
       }},
  };
  const uint64_t pixels = 1000;
  std::vector<uint16_t> source(pixels * 3);
  // Values run past white 4095 and below black 100, so both ends of the range are exercised.
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<uint16_t>((i * 2654435761u) % 4600);
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    core_strip_job settings = twelve_bit_settings(100);
    // The settings keep only a pointer to the curve, which therefore lives outside the loop and
    // outlasts the plan.
    route.set(settings, curve.data());
    const CoreKernelPlan plan(settings);
    ASSERT_TRUE(plan.ready());
    std::vector<uint16_t> together(source.size()), alone(source.size());
    plan.run(source.data(), together.data(), pixels);
    for (uint64_t p = 0; p < pixels; ++p) plan.run(&source[p * 3], &alone[p * 3], 1);
    // Equality is exact: a chunked path and a remainder path that rounded differently would fail
    // here.
    EXPECT_EQ(together, alone);
    std::vector<uint16_t> inPlace = source;
    plan.run(inPlace.data(), inPlace.data(), pixels);
    EXPECT_EQ(inPlace, together);
  }
}

// The shadow lift, the highlight ramp and the desaturation above white each reach a pixel that
// only that step changes, among pixels that no step changes.
TEST(CoreKernelPlan, EachPerPixelStepReachesAPixelOnlyItChanges) {
  // `set` switches on what the step needs and `off` removes only the step itself, so the two
  // renderings differ in nothing else.
  struct Case {
    const char* name;
    void (*set)(core_strip_job&);
    void (*off)(core_strip_job&);
    uint16_t pixel[3];
  };
  const Case cases[] = {
      {"shadow lift",
       [](core_strip_job& s) { s.shadowCorrection = 25; },
       [](core_strip_job& s) { s.shadowCorrection = 0; },
       {3, 2, 4}},
      {"highlight ramp on blue",
       [](core_strip_job& s) { s.highlightCorrection = 50; },
       [](core_strip_job& s) { s.highlightCorrection = 0; },
       {1800, 1000, 2000}},
      {"desaturation above white",
       [](core_strip_job& s) {
         s.highlightCorrection = 50;
         s.highlightRecovery = 100;
         // An exposure of 2^1.5, about 2.83, lifts the scaled channels of this pixel to about
         // 1.31, 1.04 and 1.08, all above white.
         s.userCompensation = 1.5f;
       },
       [](core_strip_job& s) { s.highlightCorrection = 0; },
       {1000, 1500, 1200}},
  };
  // Scaled by 1.9, 1 and 1.3 over 4095, this pixel is about 0.42, 0.24 and 0.25; the ramp case's
  // pixel is about 0.84, 0.24 and 0.63.
  const uint16_t plain[3] = {900, 1000, 800};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core_strip_job settings = twelve_bit_settings(0);
    c.set(settings);
    // Copied after set(), so supporting values such as recovery and exposure remain in both
    // versions.
    core_strip_job without = settings;
    c.off(without);
    // The pixel among 300 plain ones, so that it shares a chunk with pixels left alone.
    std::vector<uint16_t> source;
    for (int i = 0; i < 300; ++i) source.insert(source.end(), plain, plain + 3);
    std::copy(c.pixel, c.pixel + 3, source.begin() + 3 * 150);
    std::vector<uint16_t> on(source.size()), off(source.size());
    const CoreKernelPlan withStep(settings), withoutStep(without);
    ASSERT_TRUE(withStep.ready() && withoutStep.ready());
    withStep.run(source.data(), on.data(), 300);
    withoutStep.run(source.data(), off.data(), 300);
    const std::vector<uint16_t> stepped(on.begin() + 3 * 150, on.begin() + 3 * 151);
    const std::vector<uint16_t> unstepped(off.begin() + 3 * 150, off.begin() + 3 * 151);
    EXPECT_NE(stepped, unstepped);
    // The first pixel is a plain one and must match exactly, which shows that the step did not
    // spill over to its neighbours.
    EXPECT_TRUE(std::equal(on.begin(), on.begin() + 3, off.begin()));
  }
}

}  // namespace
