// A row-loader fuzz input: this header of record fields, then the file's bytes, which the loader
// reads through the byte view as it reads a loaded file. Shared by the packed and unpacked
// loader targets, each with its own table of loaders.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/file_limits.h"
#include "platform/codec/byte_order.h"
#include "rawdecoder/record/image_info.h"

#pragma pack(push, 1)
struct RowLoadFuzzHeader {
  uint8_t loader;  // index into the target's loader table, modulo its length
  uint8_t flags;   // RowLoadFuzzFlag bits
  uint16_t raw_width;
  uint16_t raw_height;
  uint16_t width;
  uint16_t height;
  uint8_t top_margin;
  uint8_t left_margin;
  uint8_t bits_per_sample;
  uint16_t data_offset;
  uint32_t data_length;
};
#pragma pack(pop)
static_assert(sizeof(RowLoadFuzzHeader) == 19);

enum RowLoadFuzzFlag : uint8_t {
  kRowFuzzBigEndian = 1,
  kRowFuzzShortBuffer = 2,  // the output holds one sample less than the stored frame
};

// Runs the chosen loader on the bytes after the header with a CFA buffer as large as the stored
// frame or the image, whichever is larger.
inline void run_row_loader(const uint8_t* data, size_t size, std::span<const LoadRawFn> loaders) {
  RowLoadFuzzHeader h;
  if (size < sizeof h || loaders.empty()) return;
  std::memcpy(&h, data, sizeof h);
  const uint64_t columns = std::max(h.raw_width, h.width);
  const uint64_t rows = std::max(h.raw_height, h.height);
  uint64_t samples = columns * rows;
  if (samples > kFuzzMaxSamples) return;
  if ((h.flags & kRowFuzzShortBuffer) && samples > 0) --samples;
  std::vector<uint16_t> cfa(samples);
  const std::vector<uint8_t> bytes(data + sizeof h, data + size);

  _QVImageInfo info;
  clear_image_info(&info);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  info.order = (h.flags & kRowFuzzBigEndian) ? kByteOrderMotorola : kByteOrderIntel;
  info.geometry.raw_width = h.raw_width;
  info.geometry.raw_height = h.raw_height;
  info.geometry.width = h.width;
  info.geometry.height = h.height;
  info.geometry.top_margin = h.top_margin;
  info.geometry.left_margin = h.left_margin;
  info.bits_per_sample = h.bits_per_sample;
  info.data_offset = h.data_offset;
  info.data_length = h.data_length;
  info.cfa_pix = cfa.data();
  info.cfa_pix_size = samples * sizeof(uint16_t);

  loaders[h.loader % loaders.size()](&info);

  info.cfa_pix = nullptr;
  release_image_info(&info);
}
