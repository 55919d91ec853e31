/*
 * Supplies heap blocks and one shared default allocator, turning the standard exceptions of a
 * failed buffer allocation into the toolkit's memory error.
 */
#include "platform/dng/dng_memory.h"

#include <new>

#include "platform/dng/dng_errors.h"

dng_memory_block::dng_memory_block(uint64_t size) : fSize(size) {
  try {
    // A size of 0 still gets one byte, so Buffer() is not null while LogicalSize() stays 0.
    fData = std::make_unique_for_overwrite<uint8_t[]>(size ? size : 1);
  } catch (const std::bad_alloc&) {
    ThrowMemoryFull();
  } catch (const std::length_error&) {
    ThrowMemoryFull();
  }
}

std::unique_ptr<dng_memory_block> dng_memory_allocator::Allocate(uint64_t size) {
  return std::make_unique<dng_memory_block>(size);
}

dng_memory_allocator& DefaultMemoryAllocator() {
  // Built on the first call and shared by all callers.
  static dng_memory_allocator allocator;
  return allocator;
}
