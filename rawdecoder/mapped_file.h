#pragma once

#include <cstdint>
#include <span>

// A whole file mapped read-only for one decode, so that loaders read its bytes through a
// bounded view instead of stdio. An empty file, or one that cannot be mapped, gives an empty
// view.
class MappedFile {
 public:
  MappedFile() = default;
  // Maps the file open on `fd`; the descriptor stays the caller's.
  explicit MappedFile(int fd);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool mapped() const { return data_ != nullptr; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};
