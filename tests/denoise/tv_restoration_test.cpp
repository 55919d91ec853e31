#include "denoise/tv_restoration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/denoise/noise_fixture.h"

namespace {

// On a flat image the split gradient stays 0 and u does not move: the earliest stop comes
// after iteration 2 (L2) or 3 (L1, Poisson), so one iteration fewer reaches the limit.
TEST(TvRestoration, FlatImageStopsAtTheEarliestIteration) {
  struct Case {
    tv_noise_model model;
    int32_t max_iterations;
    TvResult result;
  } cases[] = {{TV_NOISE_L2, 1, kTvIterationLimit},      {TV_NOISE_L2, 2, kTvConverged},
               {TV_NOISE_L1, 2, kTvIterationLimit},      {TV_NOISE_L1, 3, kTvConverged},
               {TV_NOISE_POISSON, 2, kTvIterationLimit}, {TV_NOISE_POISSON, 3, kTvConverged},
               {TV_NOISE_L2, 0, kTvIterationLimit}};
  for (const Case& c : cases) {
    std::vector<float> f(2 * 6 * 5);
    for (size_t i = 0; i < f.size(); ++i) f[i] = i < 30 ? 0.3f : 0.6f;
    std::vector<float> u = f;
    tv_options options = tv_default_options;
    options.noise_model = c.model;
    options.max_iterations = c.max_iterations;
    EXPECT_EQ(tv_restore(u.data(), f.data(), 6, 5, 2, &options), c.result) << c.model;
    for (size_t i = 0; i < f.size(); ++i) ASSERT_NEAR(u[i], f[i], 1e-6f);
  }
}

TEST(TvRestoration, ZeroImageAndBadArguments) {
  std::vector<float> f(4 * 4, 0.0f), u(16, 0.7f);
  EXPECT_EQ(tv_restore(u.data(), f.data(), 4, 4, 1, nullptr), kTvConverged);
  EXPECT_EQ(u, f);
  tv_options bad_model = tv_default_options;
  bad_model.noise_model = 3;
  std::vector<float> g(16, 0.5f);
  EXPECT_EQ(tv_restore(u.data(), g.data(), 1, 16, 1, nullptr), kTvFailed);
  EXPECT_EQ(tv_restore(u.data(), g.data(), 4, 4, 0, nullptr), kTvFailed);
  EXPECT_EQ(tv_restore(g.data(), g.data(), 4, 4, 1, nullptr), kTvFailed);
  EXPECT_EQ(tv_restore(u.data(), g.data(), 4, 4, 1, &bad_model), kTvFailed);
}

TEST(TvRestoration, NoiseModelNames) {
  const std::pair<const char*, int32_t> cases[] = {{"l1", TV_NOISE_L1},
                                                   {"Laplacian", TV_NOISE_L1},
                                                   {"Poisson", TV_NOISE_POISSON},
                                                   {"gaussian", TV_NOISE_L2},
                                                   {nullptr, TV_NOISE_L2}};
  for (auto [name, model] : cases) {
    tv_options options = tv_default_options;
    options.noise_model = -1;
    EXPECT_EQ(tv_set_noise_model(&options, name), 1);
    EXPECT_EQ(options.noise_model, model);
  }
  tv_options options = tv_default_options;
  options.noise_model = TV_NOISE_L1;
  EXPECT_EQ(tv_set_noise_model(&options, "median"), 0);
  EXPECT_EQ(options.noise_model, TV_NOISE_L1);
  EXPECT_EQ(tv_set_noise_model(nullptr, "L2"), 0);
}

// Every model brings a noisy two-channel image closer to the clean one, with the same bytes on
// one and eight processors (the image is many bands tall, with a partial last band), with the
// baseline vector loops, when started from f whatever u holds (not-a-number), and with Bregman
// planes in the caller's room, which holds leftovers (not-a-number) when it is given.
TEST(TvRestoration, RestoresTowardsTheCleanImageOnAnyProcessorCount) {
  const int32_t w = 90, h = 141;
  std::vector<float> clean = noisy_plane(w, h, 0.0f, 1), f = noisy_plane(w, h, 0.05f, 7);
  const std::vector<float> clean2 = clean;
  clean.insert(clean.end(), clean2.begin(), clean2.end());
  const std::vector<float> f2 = noisy_plane(w, h, 0.05f, 8);
  f.insert(f.end(), f2.begin(), f2.end());
  for (tv_noise_model model : {TV_NOISE_L2, TV_NOISE_L1, TV_NOISE_POISSON}) {
    tv_options options = tv_default_options;
    options.noise_model = model;
    options.lambda = model == TV_NOISE_POISSON ? 8.0f : model == TV_NOISE_L1 ? 1.5f : 20.0f;
    options.max_iterations = 40;
    auto restored = [&](const tv_options& run_options) {
      std::vector<float> u = run_options.start_from_f ? std::vector<float>(f.size(), NAN) : f;
      EXPECT_NE(tv_restore(u.data(), f.data(), w, h, 2, &run_options), kTvFailed);
      return u;
    };
    auto [one, eight] = on_one_and_eight<std::vector<float>>([&] { return restored(options); });
    EXPECT_EQ(one, eight) << model;
    EXPECT_EQ(with_baseline_vectors<std::vector<float>>([&] { return restored(options); }), one)
        << model;
    EXPECT_LT(rms_error(one, clean), 0.7 * rms_error(f, clean)) << model;
    std::vector<float> room(2 * f.size(), std::nanf(""));
    tv_options in_room = options;
    in_room.bregman = room.data();
    EXPECT_EQ(restored(in_room), one) << model;
    tv_options from_f = options;
    from_f.start_from_f = true;
    EXPECT_EQ(restored(from_f), one) << model;
  }
}

}  // namespace
