/*
 * Cuts an area into tiles and runs a task over them on the calling thread. FindTileSize() derives
 * the tile from the task's limits; ProcessOnThread() walks the grid and reports each finished
 * tile.
 */
#include "platform/dng/dng_area_task.h"

#include <algorithm>

#include "platform/dng/dng_abort_sniffer.h"
#include "platform/dng/dng_errors.h"

namespace {

// Rounds up to whole units, so the result can pass max_extent: area 1000, limit 256 and unit 6
// give 258. An extent of 0 still gives one unit.
int32_t tile_extent(uint32_t area_extent, int32_t max_extent, int32_t unit) {
  const int64_t limited = std::clamp<int64_t>(area_extent, 1, max_extent);
  return static_cast<int32_t>((limited + unit - 1) / unit * unit);
}

}  // namespace

dng_point dng_area_task::FindTileSize(const dng_rect& area) const {
  if (fUnitCell.v < 1 || fUnitCell.h < 1 || fMaxTileSize.v < 1 || fMaxTileSize.h < 1) {
    ThrowProgramError("Bad area task tile limits");
  }
  return {tile_extent(area.H(), fMaxTileSize.v, fUnitCell.v),
          tile_extent(area.W(), fMaxTileSize.h, fUnitCell.h)};
}

void dng_area_task::ProcessOnThread(uint32_t threadIndex, const dng_rect& area,
                                    const dng_point& tileSize, dng_abort_sniffer* sniffer,
                                    dng_area_task_progress* progress) {
  if (tileSize.v < 1 || tileSize.h < 1) ThrowProgramError("Bad tile size");
  // Counted in 64 bits, since the step past the last row could overflow int32_t near its maximum.
  for (int64_t top = area.t; top < area.b; top += tileSize.v) {
    const auto bottom = static_cast<int32_t>(std::min<int64_t>(top + tileSize.v, area.b));
    for (int64_t left = area.l; left < area.r; left += tileSize.h) {
      const auto right = static_cast<int32_t>(std::min<int64_t>(left + tileSize.h, area.r));
      const dng_rect tile(static_cast<int32_t>(top), static_cast<int32_t>(left), bottom, right);
      // Cancelling throws from here, which abandons the remaining tiles of this band.
      dng_abort_sniffer::SniffForAbort(sniffer);
      Process(threadIndex, tile, sniffer);
      if (progress) progress->FinishedTile(tile);
    }
  }
}
