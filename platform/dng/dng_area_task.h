#pragma once

#include <cstdint>

#include "platform/dng/dng_rect.h"

class dng_abort_sniffer;
class dng_memory_allocator;

// Told after each tile an area task has processed.
class dng_area_task_progress {
 public:
  virtual ~dng_area_task_progress() = default;
  virtual void FinishedTile(const dng_rect& tile) = 0;
};

// Work over a rectangle, cut by a host into bands and by the task into tiles. A host calls
// Start once with the number of bands, ProcessOnThread once per band (bands may run at
// once, each with its own index below that number), then Finish when every band succeeded.
class dng_area_task {
 public:
  explicit dng_area_task(const char* name = "unnamed dng_area_task") : fName(name) {}
  virtual ~dng_area_task() = default;

  uint32_t MaxThreads() const { return fMaxThreads; }
  dng_point UnitCell() const { return fUnitCell; }
  dng_point MaxTileSize() const { return fMaxTileSize; }
  const char* Name() const { return fName; }

  virtual void Start(uint32_t /*threadCount*/, const dng_rect& /*dstArea*/,
                     const dng_point& /*tileSize*/, dng_memory_allocator* /*allocator*/,
                     dng_abort_sniffer* /*sniffer*/) {}
  virtual void Process(uint32_t threadIndex, const dng_rect& tile, dng_abort_sniffer* sniffer) = 0;
  virtual void Finish(uint32_t /*threadCount*/) {}

  // The tile for work over `area`: as large as the maximum tile size allows but no larger
  // than the area, in whole unit cells.
  dng_point FindTileSize(const dng_rect& area) const;

  // Processes the tiles of `area`, row after row of tiles from its top-left corner, asking
  // the sniffer before each tile.
  void ProcessOnThread(uint32_t threadIndex, const dng_rect& area, const dng_point& tileSize,
                       dng_abort_sniffer* sniffer, dng_area_task_progress* progress);

 protected:
  uint32_t fMaxThreads = 128;
  dng_point fUnitCell{1, 1};
  dng_point fMaxTileSize{256, 256};
  const char* fName;
};
