/*
 * Checks how an area task is cut into tiles and how a host drives it. FindTileSize picks the tile,
 * ProcessOnThread walks an area tile by tile and asks the sniffer before each one, and
 * PerformAreaTask wraps that between Start and Finish. A recording task keeps the calls it gets,
 * and a counting sniffer cancels after a set number of tiles.
 */
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dng/dng_abort_sniffer.h"
#include "platform/dng/dng_area_task.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_host.h"

namespace {

// Records what the host asks of it.
class RecordingTask : public dng_area_task {
 public:
  RecordingTask(dng_point max_tile, dng_point unit_cell) {
    fMaxTileSize = max_tile;
    fUnitCell = unit_cell;
  }
  void Start(uint32_t thread_count, const dng_rect& area, const dng_point&,
             dng_memory_allocator* allocator, dng_abort_sniffer*) override {
    start_threads = thread_count;
    start_area = area;
    had_allocator = allocator != nullptr;
  }
  void Process(uint32_t thread, const dng_rect& tile, dng_abort_sniffer*) override {
    // Thrown before the tile is recorded, so tiles lists just those that succeeded.
    if (tile.t >= fail_from_row) throw std::runtime_error("band failed");
    // Process may be called from several threads at once, and both lists must grow together.
    std::lock_guard lock(mutex);
    tiles.push_back(tile);
    threads.push_back(thread);
  }
  void Finish(uint32_t thread_count) override { finish_threads = thread_count; }

  int32_t fail_from_row = INT32_MAX;
  uint32_t start_threads = 0;
  uint32_t finish_threads = 0;
  dng_rect start_area;
  bool had_allocator = false;
  std::mutex mutex;
  std::vector<dng_rect> tiles;
  std::vector<uint32_t> threads;
};

class CountingSniffer : public dng_abort_sniffer {
 public:
  void Sniff() override {
    // With cancel_after at 2, the first two calls pass and the third throws.
    if (++calls > cancel_after) ThrowUserCanceled();
  }
  int calls = 0;
  int cancel_after = 1000;
};

TEST(AreaTask, TileSizeIsTheAreaCutToTheLimitsInWholeCells) {
  RecordingTask task({256, 256}, {1, 1});
  EXPECT_EQ(task.FindTileSize(dng_rect(1000u, 100u)), (dng_point{256, 100}));
  RecordingTask cells({10, 10}, {4, 3});
  // The area of 7 by 5 is within the limit of 10 by 10 but is rounded up to whole cells of 4 by 3,
  // giving 8 by 6.
  EXPECT_EQ(cells.FindTileSize(dng_rect(7u, 5u)), (dng_point{8, 6}));
}

TEST(AreaTask, ProcessOnThreadCoversTheAreaOnceAndSniffsBeforeEachTile) {
  RecordingTask task({256, 256}, {1, 1});
  CountingSniffer sniffer;
  task.ProcessOnThread(3, dng_rect(10, 20, 40, 60), {16, 25}, &sniffer, nullptr);
  // Rectangles are top, left, bottom, right. The 30 rows split into 16 + 14 and the 40 columns
  // into 25 + 15, going across before going down.
  const std::vector<dng_rect> expected = {dng_rect(10, 20, 26, 45), dng_rect(10, 45, 26, 60),
                                          dng_rect(26, 20, 40, 45), dng_rect(26, 45, 40, 60)};
  EXPECT_EQ(task.tiles, expected);
  // Four entries of 3, the thread index passed in, one for each tile.
  EXPECT_EQ(task.threads, std::vector<uint32_t>(4, 3));
  EXPECT_EQ(sniffer.calls, 4);
}

TEST(AreaTask, CancelStopsAtTheNextTile) {
  RecordingTask task({256, 256}, {1, 1});
  CountingSniffer sniffer;
  sniffer.cancel_after = 2;
  try {
    task.ProcessOnThread(0, dng_rect(40u, 40u), {10, 40}, &sniffer, nullptr);
    FAIL() << "no cancel";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_user_canceled);
  }
  // Four tiles of 10 rows were due. The third sniff throws before its tile is processed.
  EXPECT_EQ(task.tiles.size(), 2u);
}

TEST(Host, RunsOneBandOnTheCallerAndLetsFailuresOut) {
  dng_host host;
  RecordingTask task({256, 256}, {1, 1});
  host.PerformAreaTask(task, dng_rect(300u, 10u));
  EXPECT_EQ(task.start_threads, 1u);
  EXPECT_EQ(task.start_area, dng_rect(300u, 10u));
  EXPECT_TRUE(task.had_allocator);
  // 300 rows under a limit of 256 give tiles of 256 and 44 rows.
  EXPECT_EQ(task.tiles.size(), 2u);
  EXPECT_EQ(task.finish_threads, 1u);
  EXPECT_EQ(host.PerformAreaTaskThreads(), 1u);

  RecordingTask failing({256, 256}, {1, 1});
  // The second tile starts at row 256, so the first succeeds and the failure comes midway.
  failing.fail_from_row = 256;
  EXPECT_THROW(host.PerformAreaTask(failing, dng_rect(300u, 10u)), std::runtime_error);
  // Still the initial 0: Finish is not called after a failure.
  EXPECT_EQ(failing.finish_threads, 0u);
}

}  // namespace
