/*
 * Runs the toolkit's area tasks over horizontal bands of rows. Each task goes through Start, one
 * ProcessOnThread call per band and Finish, with the band's index as its thread index.
 */
#include "rawdecoder/dng_bridge/qv_dng_host.h"

#include <algorithm>
#include <vector>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dng/dng_area_task.h"
#include "platform/dng/dng_memory.h"

// At least 1, so callers sizing per-thread storage by this count never get zero.
qv_dng_host::qv_dng_host()
    : fThreadCount(static_cast<uint32_t>(std::max<int64_t>(dispatch::active_cpu_count(), 1))) {}

void qv_dng_host::PerformAreaTask(dng_area_task& task, const dng_rect& area,
                                  dng_area_task_progress* progress) {
  const dng_point tileSize = task.FindTileSize(area);
  const int64_t processors =
      std::min<int64_t>(dispatch::active_cpu_count(), int64_t{task.MaxThreads()});
  const uint32_t height = area.H();
  // In a toolkit point `h` is the horizontal part, so the tile's width sets the least band height.
  const std::vector<dispatch::RowBand> bands =
      dispatch::plan_bands(area.t, height, processors, dispatch::area_task_band_rule(tileSize.h));

  // A small or empty area, or a task limited to one thread, runs whole on the calling thread.
  if (bands.size() < 2) {
    task.Start(1, area, tileSize, &Allocator(), Sniffer());
    task.ProcessOnThread(0, area, tileSize, Sniffer(), progress);
    task.Finish(1);
    return;
  }

  auto band_area = [&](int64_t k) {
    return dng_rect(static_cast<int32_t>(bands[k].begin), area.l,
                    static_cast<int32_t>(bands[k].end), area.r);
  };
  const auto count = static_cast<uint32_t>(bands.size());
  // The tile size is asked for again because a band is lower than the whole area. Start and every
  // band must use this same size.
  const dng_point bandTile = task.FindTileSize(band_area(0));
  task.Start(count, area, bandTile, &Allocator(), Sniffer());
  dispatch::parallel_bands(count, [&](int64_t k) {
    task.ProcessOnThread(static_cast<uint32_t>(k), band_area(k), bandTile, Sniffer(), progress);
  });
  task.Finish(count);
}
