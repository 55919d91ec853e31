#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

// Heap blocks hung on the decoder records are plain malloc/calloc blocks released with free, so
// that a record stays a trivially copyable struct of raw owning pointers. Code that fills a block
// holds it in a HeapArray / HeapObject while it works and hands it to the record at the end.

struct FreeDeleter {
  void operator()(void* block) const noexcept { std::free(block); }
};

template <class T>
using HeapArray = std::unique_ptr<T[], FreeDeleter>;
template <class T>
using HeapObject = std::unique_ptr<T, FreeDeleter>;

// A zero-filled block of `count` elements; null when it cannot be allocated or its byte size
// does not fit. A count of 0 still gives a (one-element) block, so null always means failure.
template <class T>
HeapArray<T> heap_array_zeroed(uint64_t count) {
  static_assert(std::is_trivially_copyable_v<T>, "record blocks hold plain data");
  const uint64_t elements = std::max<uint64_t>(count, 1);
  if (elements > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
  return HeapArray<T>(static_cast<T*>(std::calloc(static_cast<size_t>(elements), sizeof(T))));
}

template <class T>
HeapObject<T> heap_object_zeroed() {
  static_assert(std::is_trivially_copyable_v<T>, "record blocks hold plain data");
  return HeapObject<T>(static_cast<T*>(std::calloc(1, sizeof(T))));
}

// Frees what a record slot holds and nulls it; harmless on a null slot.
template <class T>
void release_block(T*& slot) {
  std::free(const_cast<std::remove_const_t<T>*>(slot));
  slot = nullptr;
}

// Hands a block to a record slot; the block the slot held before is released.
template <class T, class U>
void replace_block(T*& slot, std::unique_ptr<U, FreeDeleter> block) {
  release_block(slot);
  slot = block.release();
}

// Replaces the slot with a copy of `values` holding at least `min_count` elements; elements past
// the values are zero, so readers that always take `min_count` (a 3 x 3 matrix, three balance
// values) never read past the block. On allocation failure the slot ends null. Returns success.
template <class T>
bool replace_padded_copy(T*& slot, std::span<const T> values, uint64_t min_count = 0) {
  HeapArray<T> block = heap_array_zeroed<T>(std::max<uint64_t>(values.size(), min_count));
  if (block && !values.empty()) std::memcpy(block.get(), values.data(), values.size_bytes());
  const bool stored = block != nullptr;
  replace_block(slot, std::move(block));
  return stored;
}

// A NUL-terminated heap copy of `text`; null when it cannot be allocated.
inline HeapArray<char> heap_text(std::string_view text) {
  HeapArray<char> copy = heap_array_zeroed<char>(uint64_t{text.size()} + 1);
  if (copy && !text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  return copy;
}

// Replaces a heap text slot (freeing the earlier text). Returns false, with the slot null, when
// the copy cannot be allocated.
inline bool replace_text(char*& slot, std::string_view text) {
  HeapArray<char> copy = heap_text(text);
  const bool stored = copy != nullptr;
  replace_block(slot, std::move(copy));
  return stored;
}

// Copies text into a fixed record buffer, truncated to fit and always NUL-terminated.
template <size_t N>
void copy_text(char (&buffer)[N], std::string_view text) {
  static_assert(N > 0);
  const size_t length = std::min(text.size(), N - 1);
  if (length > 0) std::memcpy(buffer, text.data(), length);
  std::memset(buffer + length, 0, N - length);
}
