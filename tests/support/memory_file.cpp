/*
 * Opens an owned byte vector as a read-only stdio stream.
 */
#include "tests/support/memory_file.h"

#include <stdexcept>

namespace test_support {

MemoryFile::MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  static uint8_t no_bytes[1];
  // An empty vector may have a null data pointer, so fmemopen gets a placeholder.
  uint8_t* data = bytes_.empty() ? no_bytes : bytes_.data();
  stream_ = fmemopen(data, bytes_.size(), "r");
  if (stream_ == nullptr) throw std::runtime_error("fmemopen failed");
}

MemoryFile::~MemoryFile() { std::fclose(stream_); }

}  // namespace test_support
