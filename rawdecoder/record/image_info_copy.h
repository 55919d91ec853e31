#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rawdecoder/record/image_info.h"

// A copy of a record whose cancel flag another thread may set meanwhile (the processor's record
// while a document switch asks it to stop): the flag is read atomically, the rest as bytes.
inline _QVImageInfo copy_of_image_info(const _QVImageInfo& from) {
  static_assert(sizeof from.cancel_loading == 1);
  constexpr size_t flag = offsetof(_QVImageInfo, cancel_loading);
  _QVImageInfo to{};
  const auto* bytes = reinterpret_cast<const unsigned char*>(&from);
  auto* out = reinterpret_cast<unsigned char*>(&to);
  std::memcpy(out, bytes, flag);
  std::memcpy(out + flag + 1, bytes + flag + 1, sizeof from - flag - 1);
  to.cancel_loading = std::atomic_ref<uint8_t>(const_cast<uint8_t&>(from.cancel_loading))
                          .load(std::memory_order_relaxed);
  return to;
}
