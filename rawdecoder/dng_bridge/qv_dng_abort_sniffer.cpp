#include "rawdecoder/dng_bridge/qv_dng_abort_sniffer.h"

#include "platform/dng/dng_errors.h"

void qv_dng_abort_sniffer::Sniff() {
  // The exchange is a full barrier: a flag set before it is seen.
  fGuard.exchange(1, std::memory_order_seq_cst);
  const int32_t flag =
      fAtomicCancelFlag
          ? fAtomicCancelFlag->load(std::memory_order_relaxed)
          : std::atomic_ref<const int32_t>(*fCancelFlag).load(std::memory_order_relaxed);
  fGuard.store(0, std::memory_order_relaxed);
  if (flag != 0) ThrowUserCanceled();
}
