/*
 * Forwards a cancellation check, taking one process-wide mutex when the sniffer is not
 * thread-safe.
 */
#include "platform/dng/dng_abort_sniffer.h"

#include <mutex>

void dng_abort_sniffer::SniffForAbort(dng_abort_sniffer* sniffer) {
  if (!sniffer) return;
  if (sniffer->ThreadSafe()) {
    sniffer->Sniff();
    return;
  }
  static std::mutex serial;
  std::lock_guard lock(serial);
  sniffer->Sniff();
}
