#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

// A whole file read into memory once for one decode, so that loaders read its bytes through a
// bounded view instead of stdio. Reading rather than mapping keeps a file that another program
// truncates mid-load from killing the process: the copy stays whole. The block is not cleared
// first (the read fills it) and sits on huge pages, so reading a large file costs one copy.
class FileBytes {
 public:
  enum class Status { kRead, kReadShort, kOutOfMemory };

  // Reads the regular file open on `fd` (the descriptor stays the caller's, its offset is left
  // alone), as long as fstat gave when it was opened. A file that is not regular gives an
  // empty view; one that reads short or fails to read gives kReadShort, and one too large to
  // hold kOutOfMemory, each with an empty view.
  explicit FileBytes(int fd);

  Status status() const { return status_; }
  std::span<const uint8_t> bytes() const { return {block_.get(), size_}; }

 private:
  struct Free {
    void operator()(uint8_t* block) const { std::free(block); }
  };
  std::unique_ptr<uint8_t, Free> block_;
  uint64_t size_ = 0;
  Status status_ = Status::kRead;
};
