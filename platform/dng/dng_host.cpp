/*
 * Supplies the allocator and the plain way to run an area task, in which the calling thread takes
 * the whole area as one band between Start and Finish.
 */
#include "platform/dng/dng_host.h"

#include "platform/dng/dng_area_task.h"
#include "platform/dng/dng_memory.h"

dng_memory_allocator& dng_host::Allocator() const {
  return fAllocator ? *fAllocator : DefaultMemoryAllocator();
}

void dng_host::PerformAreaTask(dng_area_task& task, const dng_rect& area,
                               dng_area_task_progress* progress) {
  const dng_point tileSize = task.FindTileSize(area);
  task.Start(1, area, tileSize, &Allocator(), Sniffer());
  task.ProcessOnThread(0, area, tileSize, Sniffer(), progress);
  task.Finish(1);
}
