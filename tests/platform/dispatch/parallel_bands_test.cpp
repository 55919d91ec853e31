/*
 * Checks parallel_bands, which runs a function once for each band index on the shared pool and the
 * calling thread, and returns when the work has ended. The caller takes the last band itself.
 * After a failure, bands not yet started are skipped and the exception comes out in the caller. A
 * small row filter joins it to plan_bands and the processor count, to show that the split does not
 * change the result.
 */
#include "platform/dispatch/parallel_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/thread_pool.h"

namespace dispatch {
namespace {

TEST(ParallelBands, RunsEveryBandOnceWithTheLastOnTheCaller) {
  for (int64_t count : {0, 1, 2, 7, 100}) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    // Needs no atomic: the last band alone writes it, and it is read after parallel_bands has
    // returned.
    std::thread::id last_band_thread;
    parallel_bands(count, [&](int64_t band) {
      runs[static_cast<size_t>(band)]++;
      if (band == count - 1) last_band_thread = std::this_thread::get_id();
    });
    for (auto& r : runs) EXPECT_EQ(r.load(), 1) << count;
    if (count > 0) {
      EXPECT_EQ(last_band_thread, std::this_thread::get_id());
    }
  }
}

// A row filter over a strip plan, reading neighbour rows of other bands.
std::vector<float> blur_rows(const std::vector<float>& in, int64_t width, int64_t height) {
  // Each band writes its own rows of out and reads neighbour rows from in, which nobody changes.
  // Filtering in place would make the result depend on which band ran first.
  std::vector<float> out(in.size());
  const auto bands = plan_bands(0, height, physical_cpu_count(), strip_band_rule());
  parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t b) {
    for (int64_t y = bands[size_t(b)].begin; y < bands[size_t(b)].end; ++y) {
      // The edge rows stand in for their missing neighbour, so the weights still add up to 1: row
      // 0 counts 0.75 itself and 0.25 the row below.
      const int64_t up = y > 0 ? y - 1 : y;
      const int64_t down = y + 1 < height ? y + 1 : y;
      for (int64_t x = 0; x < width; ++x) {
        out[size_t(y * width + x)] = 0.25f * in[size_t(up * width + x)] +
                                     0.5f * in[size_t(y * width + x)] +
                                     0.25f * in[size_t(down * width + x)];
      }
    }
  });
  return out;
}

TEST(ParallelBands, SameResultOnOneAndEightThreads) {
  const int64_t width = 37;
  const int64_t height = 301;
  std::vector<float> image(size_t(width * height));
  for (size_t i = 0; i < image.size(); ++i) image[i] = std::sin(float(i) * 0.37f) * 1000.0f;
  std::vector<float> one;
  std::vector<float> eight;
  {
    ScopedCpuCount cpus(1);
    one = blur_rows(image, width, height);
  }
  {
    ScopedCpuCount cpus(8);
    // Makes sure that eight processors really split this image, or the comparison would prove
    // nothing.
    ASSERT_GT(plan_bands(0, height, 8, strip_band_rule()).size(), 1u);
    eight = blur_rows(image, width, height);
  }
  // Exact equality is fair for floats here, as each pixel comes from the same expression whatever
  // band it falls in.
  EXPECT_EQ(one, eight);
}

TEST(ParallelBands, RethrowsTheFailureAfterEveryStartedBandHasEnded) {
  for (int64_t failing : {0, 5, 11}) {  // 11 is the caller's own band
    std::atomic<int> running{0};
    std::atomic<int> finished{0};
    try {
      parallel_bands(12, [&](int64_t band) {
        running++;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Counted down before the throw, so that a failing band also counts as ended.
        running--;
        if (band == failing) throw std::runtime_error("band " + std::to_string(band));
        finished++;
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "band " + std::to_string(failing));
    }
    // A band still running now would be using locals that are about to go out of scope.
    EXPECT_EQ(running.load(), 0);
  }
}

TEST(ParallelBands, SkipsBandsNotYetStartedOnceOneFails) {
  std::atomic<int> finished{0};
  EXPECT_THROW(parallel_bands(1000,
                              [&](int64_t band) {
                                // The caller's band fails at once while the others take at least a
                                // millisecond each, so most of the 999 should still be waiting to
                                // start.
                                if (band == 999) throw std::runtime_error("caller's band");
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                finished++;
                              }),
               std::runtime_error);
  EXPECT_LT(finished.load(), 500);
}

TEST(ParallelBands, NestedCallsFinishEvenWhenThePoolIsBusy) {
  // More outer bands than workers, each blocking its worker in an inner call.
  const int64_t outer = shared_pool().worker_count() * 2 + 1;
  std::atomic<int64_t> inner_runs{0};
  parallel_bands(outer, [&](int64_t) {
    parallel_bands(6, [&](int64_t) { parallel_bands(3, [&](int64_t) { inner_runs++; }); });
  });
  EXPECT_EQ(inner_runs.load(), outer * 6 * 3);
}

}  // namespace
}  // namespace dispatch
