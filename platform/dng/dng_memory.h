#pragma once

#include <cstdint>
#include <memory>

// A block of memory owned by the toolkit; its contents start undefined.
class dng_memory_block {
 public:
  explicit dng_memory_block(uint64_t size);  // throws dng_error_memory when it cannot be had
  dng_memory_block(const dng_memory_block&) = delete;
  dng_memory_block& operator=(const dng_memory_block&) = delete;

  void* Buffer() { return fData.get(); }
  const void* Buffer() const { return fData.get(); }
  uint64_t LogicalSize() const { return fSize; }

 private:
  std::unique_ptr<uint8_t[]> fData;
  uint64_t fSize;
};

// Where the toolkit's image and scratch memory comes from.
class dng_memory_allocator {
 public:
  virtual ~dng_memory_allocator() = default;
  virtual std::unique_ptr<dng_memory_block> Allocate(uint64_t size);
};

// The allocator a host without one of its own uses.
dng_memory_allocator& DefaultMemoryAllocator();
