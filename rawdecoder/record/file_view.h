#pragma once

#include <cstdint>
#include <span>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/record/image_info.h"

// The bytes of the file an opening or load step is reading, as the record lends them.
inline std::span<const uint8_t> file_view(const _QVImageInfo* info) {
  if (info == nullptr || info->file_bytes == nullptr) return {};
  return {info->file_bytes, static_cast<size_t>(info->file_bytes_size)};
}

// A reader over the file's bytes from `position` to its end, in `order`. A position outside the
// file gives an empty reader, whose reads are zero, as reads at the end of a file would be.
inline ByteReader file_reader_at(const _QVImageInfo* info, int64_t position, int16_t order) {
  const std::span<const uint8_t> file = file_view(info);
  if (position < 0 || static_cast<uint64_t>(position) >= file.size()) return {nullptr, 0, order};
  return {file.data() + position, file.size() - static_cast<uint64_t>(position), order};
}
