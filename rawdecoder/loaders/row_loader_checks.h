#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/record/image_info.h"

// The validation every row loader makes before it writes a sample: the record's geometry, the
// room in cfa_pix and the bytes the file really holds. Each check stores its code in
// error_code and answers false, so a loader returns before touching the output.

// No sensor has more rows or columns than this; it keeps every size product of the loaders
// (at most two dimensions times 16 bits) far inside 64 bits.
inline constexpr int64_t kMaxFrameDimension = int64_t{1} << 24;

// The stored frame and the image inside it, as non-negative 64-bit values.
struct RowFrame {
  uint64_t raw_width;
  uint64_t raw_height;
  uint64_t width;
  uint64_t height;
  uint64_t top_margin;
  uint64_t left_margin;
};

// False (kLoaderDataError) when a dimension or margin is negative or beyond any sensor.
bool read_row_frame(_QVImageInfo* info, RowFrame* frame);

// For loaders that keep the first `width` samples of `height` stored rows: the frame as above,
// refused (kLoaderDataError) when the image is wider than a stored row, and checked to fit
// height x width samples in cfa_pix.
bool read_cropped_frame(_QVImageInfo* info, RowFrame* frame);

// For loaders that keep the image columns of each stored row, after its left margin: the frame
// as above, refused (kLoaderDataError) when those columns run past a stored row, and cfa_pix as
// height rows of width samples (none, with the error set, otherwise).
std::optional<PlaneView> read_margined_frame(_QVImageInfo* info, RowFrame* frame);

// Samples of one full pixel: red, green and blue.
inline constexpr uint64_t kRgbColours = 3;

// For loaders that write full red, green, blue pixels of the whole stored frame: the frame as
// above, checked to fit raw_height x raw_width pixels in img_pix (kLoaderOutputTooSmall).
bool read_full_pixel_frame(_QVImageInfo* info, RowFrame* frame);

// False (kLoaderOutputTooSmall) when cfa_pix is missing or smaller than `samples`.
bool cfa_pix_holds(_QVImageInfo* info, uint64_t samples);

// cfa_pix as `rows` rows of `columns` samples, each row `stride` samples after the one above;
// none (kLoaderOutputTooSmall) when it is missing, too small, or a row is wider than the stride
// where `overlap` refuses that.
std::optional<PlaneView> cfa_plane(_QVImageInfo* info, uint64_t rows, uint64_t columns,
                                   uint64_t stride, RowOverlap overlap = RowOverlap::kRefused);

// Elements covered by `rows` runs of `run` elements that start every `stride` elements: the
// samples a loader writes at the image's stride, or the bytes its rows take in the file.
inline uint64_t strided_span(uint64_t rows, uint64_t stride, uint64_t run) {
  return rows == 0 || run == 0 ? 0 : (rows - 1) * stride + run;
}

// The loader's view of the file (file_bytes) from the absolute offset `start`, checked to hold
// `bytes` there (kLoaderDataError otherwise). The span runs on to the file's end, so reads past
// those bytes (row tails, read-ahead) see what the file holds there.
std::optional<std::span<const uint8_t>> data_in_view(_QVImageInfo* info, int64_t start,
                                                     uint64_t bytes);

// Bytes of a stream of `samples` samples of `bits` bits each, rounded up to whole `unit`s.
inline uint64_t packed_bytes(uint64_t samples, uint64_t bits, uint64_t unit = 1) {
  const uint64_t unit_bits = unit * 8;
  return (samples * bits + unit_bits - 1) / unit_bits * unit;
}
