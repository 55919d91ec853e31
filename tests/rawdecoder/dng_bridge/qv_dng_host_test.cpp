#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/cpu_count.h"
#include "platform/dng/dng_area_task.h"
#include "platform/dng/dng_errors.h"
#include "rawdecoder/dng_bridge/qv_dng_abort_sniffer.h"
#include "rawdecoder/dng_bridge/qv_dng_host.h"

namespace {

// Records the rows each band covered, from the tiles it was given.
class BandRecorder : public dng_area_task {
 public:
  explicit BandRecorder(uint32_t max_threads = 128) { fMaxThreads = max_threads; }
  void Start(uint32_t threads, const dng_rect&, const dng_point& tile, dng_memory_allocator*,
             dng_abort_sniffer*) override {
    started = threads;
    tile_size = tile;
  }
  void Process(uint32_t band, const dng_rect& tile, dng_abort_sniffer*) override {
    if (tile.t >= fail_from_row) throw std::runtime_error("band failed");
    std::lock_guard lock(mutex);
    auto [it, fresh] = bands.try_emplace(band, tile.t, tile.b);
    it->second.first = std::min(it->second.first, tile.t);
    it->second.second = std::max(it->second.second, tile.b);
    if (fresh) band_threads[band] = std::this_thread::get_id();
    ++tiles;
  }
  void Finish(uint32_t threads) override { finished = threads; }

  std::vector<std::pair<int32_t, int32_t>> rows() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& [band, span] : bands) out.push_back(span);
    return out;
  }

  int32_t fail_from_row = INT32_MAX;
  uint32_t started = 0;
  uint32_t finished = 0;
  dng_point tile_size;
  int tiles = 0;
  std::mutex mutex;
  std::map<uint32_t, std::pair<int32_t, int32_t>> bands;
  std::map<uint32_t, std::thread::id> band_threads;
};

struct PlanCase {
  int32_t rows;
  int64_t processors;
  int32_t columns;  // the tile width follows from it, at most 256
  std::vector<std::pair<int32_t, int32_t>> bands;
};

std::vector<std::pair<int32_t, int32_t>> even_bands(int32_t count, int32_t height, int32_t end) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t k = 0; k < count; ++k)
    out.emplace_back(k * height, k + 1 == count ? end : (k + 1) * height);
  return out;
}

class HostPlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(HostPlanTest, BandsFollowTheTable) {
  const PlanCase& c = GetParam();
  dispatch::ScopedCpuCount cpus(c.processors);
  qv_dng_host host;
  BandRecorder task;
  host.PerformAreaTask(task, dng_rect(c.rows, c.columns));
  EXPECT_EQ(task.rows(), c.bands);
  EXPECT_EQ(task.started, c.bands.size());
  EXPECT_EQ(task.finished, c.bands.size());
  // The last band runs on the calling thread.
  EXPECT_EQ(task.band_threads[static_cast<uint32_t>(c.bands.size() - 1)],
            std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostPlanTest,
    testing::Values(PlanCase{1000, 8, 300, {{0, 332}, {332, 664}, {664, 1000}}},
                    PlanCase{500, 8, 300, {{0, 500}}},
                    PlanCase{4000, 8, 300, even_bands(8, 500, 4000)},
                    PlanCase{3000, 12, 300, even_bands(11, 272, 3000)},
                    PlanCase{100, 9, 4, even_bands(12, 8, 100)}, PlanCase{7, 64, 1, {{0, 7}}},
                    PlanCase{3, 64, 1, {{0, 3}}}));

TEST(Host, TaskLimitedToOneThreadRunsOnTheCaller) {
  dispatch::ScopedCpuCount cpus(8);
  qv_dng_host host;
  BandRecorder task(1);
  host.PerformAreaTask(task, dng_rect(4000u, 300u));
  EXPECT_EQ(task.rows(), (std::vector<std::pair<int32_t, int32_t>>{{0, 4000}}));
  EXPECT_EQ(task.band_threads[0], std::this_thread::get_id());
}

TEST(Host, ThreadCountIsTheActiveProcessorCount) {
  dispatch::ScopedCpuCount cpus(5);
  qv_dng_host host;
  EXPECT_EQ(host.PerformAreaTaskThreads(), 5u);
}

TEST(Host, FailedBandIsRethrownAndFinishIsSkipped) {
  dispatch::ScopedCpuCount cpus(8);
  qv_dng_host host;
  BandRecorder task;
  task.fail_from_row = 1500;
  EXPECT_THROW(host.PerformAreaTask(task, dng_rect(4000u, 300u)), std::runtime_error);
  EXPECT_EQ(task.finished, 0u);
}

TEST(Sniffer, CancelFlagGivesTheUserCancelError) {
  dispatch::ScopedCpuCount cpus(8);
  int32_t cancel = 1;
  qv_dng_abort_sniffer sniffer(&cancel);
  EXPECT_TRUE(sniffer.ThreadSafe());
  qv_dng_host host;
  host.SetSniffer(&sniffer);
  BandRecorder task;
  try {
    host.PerformAreaTask(task, dng_rect(4000u, 300u));
    FAIL() << "not cancelled";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_user_canceled);
  }
  EXPECT_EQ(task.tiles, 0);
  EXPECT_EQ(task.finished, 0u);
  cancel = 0;
  host.PerformAreaTask(task, dng_rect(4000u, 300u));
  EXPECT_EQ(task.finished, 8u);
}

// A task that raises the flag from its first tile: every band stops at its next tile.
class CancellingTask : public dng_area_task {
 public:
  explicit CancellingTask(int32_t* flag) : flag_(flag) { fMaxTileSize = {4, 300}; }
  void Process(uint32_t, const dng_rect&, dng_abort_sniffer*) override {
    std::atomic_ref<int32_t>(*flag_).store(1);
    ++tiles;
  }
  std::atomic<int> tiles{0};

 private:
  int32_t* flag_;
};

TEST(Sniffer, FlagRaisedDuringTheTaskStopsEveryBand) {
  dispatch::ScopedCpuCount cpus(4);
  int32_t cancel = 0;
  qv_dng_abort_sniffer sniffer(&cancel);
  qv_dng_host host;
  host.SetSniffer(&sniffer);
  CancellingTask task(&cancel);
  EXPECT_THROW(host.PerformAreaTask(task, dng_rect(4000u, 300u)), dng_exception);
  EXPECT_LE(task.tiles.load(), 4);  // at most one tile per band of the 250 there are
}

}  // namespace
