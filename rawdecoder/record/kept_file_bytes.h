#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "rawdecoder/record/file_bytes.h"

// Files read by their open and kept for their load, so that each is read once, within a limit
// on the bytes kept at once: a batch opens every file before it loads the first, and a long
// one must not hold them all. A file past the limit is simply read again by its load.
class KeptFileBytes {
 public:
  explicit KeptFileBytes(uint64_t limit) : limit_(limit) {}

  // `file` held until its last holder lets it go, counted against the limit meanwhile; null
  // when it would pass the limit, or when it read nothing.
  std::shared_ptr<const FileBytes> keep(FileBytes file);

  // The bytes held now.
  uint64_t held() const { return held_->load(); }

  // The documents' budget: a sixteenth of the physical memory (64 MiB when that is unknown).
  static KeptFileBytes& shared();

 private:
  uint64_t limit_;
  // Shared with what is held, so that a holder may outlive the budget.
  std::shared_ptr<std::atomic<uint64_t>> held_ = std::make_shared<std::atomic<uint64_t>>(0);
};
