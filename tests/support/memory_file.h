#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace test_support {

// Bytes opened read-only as a stdio stream (fmemopen), for code that reads through FILE*.
class MemoryFile {
 public:
  explicit MemoryFile(std::vector<uint8_t> bytes);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  FILE* get() const { return stream_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  FILE* stream_ = nullptr;
};

}  // namespace test_support
