#pragma once

#include <cstdint>

#include "platform/dng/dng_rect.h"

class dng_abort_sniffer;
class dng_area_task;
class dng_area_task_progress;
class dng_memory_allocator;

// What the toolkit asks of its caller: memory, the cancellation check, and the running of
// area tasks. This host runs every task on the calling thread; a host that runs bands in
// parallel overrides PerformAreaTask.
class dng_host {
 public:
  explicit dng_host(dng_memory_allocator* allocator = nullptr, dng_abort_sniffer* sniffer = nullptr)
      : fAllocator(allocator), fSniffer(sniffer) {}
  virtual ~dng_host() = default;
  dng_host(const dng_host&) = delete;
  dng_host& operator=(const dng_host&) = delete;

  // The host's allocator, or the toolkit's default one.
  dng_memory_allocator& Allocator() const;

  dng_abort_sniffer* Sniffer() const { return fSniffer; }
  void SetSniffer(dng_abort_sniffer* sniffer) { fSniffer = sniffer; }

  // Start, ProcessOnThread over the whole area as band 0, and Finish; failures propagate.
  virtual void PerformAreaTask(dng_area_task& task, const dng_rect& area,
                               dng_area_task_progress* progress = nullptr);
  // How many threads the host's area tasks may use.
  virtual uint32_t PerformAreaTaskThreads() { return 1; }

 private:
  dng_memory_allocator* fAllocator;
  dng_abort_sniffer* fSniffer;
};
