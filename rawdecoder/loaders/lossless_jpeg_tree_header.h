#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "platform/codec/decode_tree.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

// The lossless-JPEG stream description read by the loaders that decode with code trees.
struct _LJPEG_Header {
  int32_t precision = 0;
  int32_t rows = 0;
  int32_t columns = 0;     // samples per line per component
  int32_t components = 0;  // as the frame states, plus `subsampled`
  int32_t subsampled = 0;  // 1 for the sub-sampled luma/chroma kind (first sampling byte 0x21)
  int32_t predictor = 0;
  int32_t restart_interval = 0;  // kNoRestartInterval when the stream has none
  int32_t column0_predictors[4] = {};
  DecodeTreePool pool;
  DecodeTreePool::Root trees[4] = {};
  HeapArray<uint16_t> row_buffer;  // two lines of columns x components samples
  uint64_t scan_offset = 0;        // where the coded data start, from the stream's first byte
};

inline constexpr int32_t kNoRestartInterval = std::numeric_limits<int32_t>::max();

// Reads the stream header at the start of `stream` up to and including the SOS segment,
// building the DHT trees. Returns 1 with the row buffer allocated, else 0: no SOI, a broken
// marker, or the row buffer not allocatable (error_code kNoMemoryShownAsDataError). A pool that
// runs out stores kStatusDecodePoolExhausted in error_code.
int ljpeg_read_header(_LJPEG_Header* header, std::span<const uint8_t> stream, _QVImageInfo* info);
