#pragma once

#include <atomic>
#include <cstdint>

#include "platform/dng/dng_abort_sniffer.h"

// Turns the caller's integer cancel flag (non-zero: cancel) into the toolkit's user-cancel
// error. The flag stays the caller's and is only read; it may be set from any thread.
class qv_dng_abort_sniffer : public dng_abort_sniffer {
 public:
  explicit qv_dng_abort_sniffer(const int32_t* cancelFlag) : fCancelFlag(cancelFlag) {}
  // A flag the caller already keeps as an atomic.
  explicit qv_dng_abort_sniffer(const std::atomic<int32_t>* cancelFlag)
      : fAtomicCancelFlag(cancelFlag) {}

  bool ThreadSafe() const override { return true; }
  void Sniff() override;

 private:
  std::atomic<uint8_t> fGuard{0};
  const int32_t* fCancelFlag = nullptr;
  const std::atomic<int32_t>* fAtomicCancelFlag = nullptr;
};
