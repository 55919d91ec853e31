#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A whole file read into memory once for one decode, so that loaders read its bytes through a
// bounded view instead of stdio. Reading rather than mapping keeps a file that another program
// truncates mid-load from killing the process: the copy stays whole.
class FileBytes {
 public:
  enum class Status { kRead, kReadShort, kOutOfMemory };

  // Reads the regular file open on `fd` (the descriptor stays the caller's, its offset is left
  // alone), as long as fstat gave when it was opened. A file that is not regular gives an
  // empty view; one that reads short or fails to read gives kReadShort, and one too large to
  // hold kOutOfMemory, each with an empty view.
  explicit FileBytes(int fd);

  Status status() const { return status_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  Status status_ = Status::kRead;
};
