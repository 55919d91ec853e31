#pragma once

#include <cstdint>

#include "platform/dng/dng_host.h"

// The system's toolkit host: area tasks run in horizontal bands, one per processor, the last
// band on the calling thread. Bands are a multiple of 4 rows high and, while more than one
// is used, at least one tile width high; fewer processors are used until that holds.
//
// Unlike a host that swallows what goes wrong in a band, this one rethrows the first band's
// error after every band has ended (and then skips Finish), so a cancelled or failed task is
// never mistaken for a finished one.
class qv_dng_host : public dng_host {
 public:
  qv_dng_host();

  void PerformAreaTask(dng_area_task& task, const dng_rect& area,
                       dng_area_task_progress* progress = nullptr) override;
  // The active processor count read when the host was made.
  uint32_t PerformAreaTaskThreads() override { return fThreadCount; }

 private:
  uint32_t fThreadCount;
};
