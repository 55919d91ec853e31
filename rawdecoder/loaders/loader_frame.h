#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "rawdecoder/record/image_info.h"

// What every pixel loader shares: it takes the record, reads the file's bytes (file_bytes; ifp
// only where the DNG toolkit, LibRaw or the tone curve reads the file), writes 16-bit samples only
// into the buffers the processor attached (never past cfa_pix_size or img_pix_size), reports
// through error_code and polls cancel_loading between rows.

// Codes the loaders leave in error_code besides the record-wide kStatus* codes.
enum class LoaderError : int32_t {
  kLoaderDataError = -1,        // sample beyond the precision, broken stream
  kLoaderOutputTooSmall = -99,  // output buffer missing or too small
  // A load stopped by cancel_loading. Its rows are partial, so it must never be reported (or
  // cached) as a finished image.
  kLoaderCancelled = -9600,
};
using enum LoaderError;
template <>
inline constexpr bool kStatusCodeFamily<LoaderError> = true;

// The test a loader makes before each row or band: true when a stop was requested, after
// storing kLoaderCancelled. The loader then frees its working memory and returns.
inline bool loader_cancelled(_QVImageInfo* info) {
  if (!loading_cancelled(info)) return false;
  info->error_code = status_code(kLoaderCancelled);
  return true;
}

// Records a data error; an earlier failure keeps its own code. Decoding goes on.
inline void loader_data_error(_QVImageInfo* info) {
  if (info->error_code == 0) info->error_code = status_code(kLoaderDataError);
}

// Called by a loader before it reads the black or white level it derives its own from: the
// record's first load keeps them aside, and a later load of the same record (an open document
// keeps what its last load derived) starts again from them.
void start_from_original_levels(_QVImageInfo* info);

// The loaded file's bytes from `offset` to its end; none when `offset` lies outside them.
inline std::optional<std::span<const uint8_t>> file_bytes_from(const _QVImageInfo* info,
                                                               int64_t offset) {
  if (offset < 0 || uint64_t(offset) > info->file_bytes_size || !info->file_bytes) {
    return std::nullopt;
  }
  return std::span<const uint8_t>(info->file_bytes + offset,
                                  info->file_bytes_size - uint64_t(offset));
}

// The product of sizes read from a file, in 64 bits; none when a factor is negative or the
// product overflows.
std::optional<uint64_t> sample_count(std::initializer_list<int64_t> factors);

// True when `buffer` exists and its `size_bytes` hold `samples` 16-bit samples.
inline bool buffer_holds(const uint16_t* buffer, uint64_t size_bytes,
                         std::optional<uint64_t> samples) {
  return buffer != nullptr && samples && *samples <= size_bytes / sizeof(uint16_t);
}

// The progress handler registered with LibRaw: it never asks LibRaw to stop.
int libraw_progress_continue(void* data, int stage, int iteration, int expected);
