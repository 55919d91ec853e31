#pragma once

#include <cstdint>
#include <limits>

#include "rawdecoder/image_info.h"
#include "rawdecoder/record_heap.h"

// The lossless-JPEG stream description read by the loaders that decode with trees in the
// record's node pool (and by identification, to size files).
struct _LJPEG_Header {
  int32_t precision = 0;
  int32_t rows = 0;
  int32_t columns = 0;     // samples per line per component
  int32_t components = 0;  // as the frame states, plus `subsampled`
  int32_t subsampled = 0;  // 1 for the sub-sampled luma/chroma kind (first sampling byte 0x21)
  int32_t predictor = 0;
  int32_t restart_interval = 0;  // kNoRestartInterval when the stream has none
  int32_t column0_predictors[4] = {};
  _DCRawDecode* trees[4] = {};
  HeapArray<uint16_t> row_buffer;  // two lines of columns x components samples
};

inline constexpr int32_t kNoRestartInterval = std::numeric_limits<int32_t>::max();

// Reads the stream header at ifp's position up to and including the SOS segment, building the
// DHT trees in the record's pool (which it resets). Returns 1 with the row buffer allocated and
// zero_after_ff set, else 0: no SOI, a broken marker, the pool or the row buffer not allocatable
// (error_code kStatusOutOfMemory and kLoaderDataError respectively).
int ljpeg_read_header(_LJPEG_Header* header, _QVImageInfo* info);
