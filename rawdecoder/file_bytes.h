#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A whole file read into memory once for one decode, so that loaders read its bytes through a
// bounded view instead of stdio. Reading rather than mapping keeps a file that another program
// truncates mid-load from killing the process: the copy stays whole.
class FileBytes {
 public:
  // Reads the regular file open on `fd` (the descriptor stays the caller's, its offset is left
  // alone), as long as fstat gave when it was opened. A file that is not regular gives an
  // empty view; one that reads short, or fails to read, gives read_failed().
  explicit FileBytes(int fd);

  bool read_failed() const { return read_failed_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool read_failed_ = false;
};
