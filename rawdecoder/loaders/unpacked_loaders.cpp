#include <bit>
#include <cstring>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record_heap.h"
#include "rawdecoder/stream_reader.h"

namespace {

// A masked-border row: image samples, then kMaskGap unused words, then kMaskedWords words
// of light-shielded pixels that measure the black level.
constexpr uint64_t kMaskGap = 4;
constexpr uint64_t kMaskedWords = 56;

enum class WordOrder { kRecord, kBigEndian };

bool words_are_big_endian(const _QVImageInfo* info, WordOrder order) {
  return order == WordOrder::kBigEndian || !is_little_endian_order(info->order);
}

// Reads `count` 16-bit words into `words` as host values; words past the end read as zero.
void read_words(FILE* stream, uint16_t* words, uint64_t count, bool big_endian) {
  read_bytes(stream, words, count * sizeof(uint16_t));
  if (big_endian == (std::endian::native == std::endian::big)) return;
  for (uint64_t i = 0; i < count; ++i) {
    words[i] = static_cast<uint16_t>(words[i] << 8 | words[i] >> 8);
  }
}

// Some sensors store dead photosites as 0: each becomes the mean of its same-colour
// neighbours two columns away, using neighbours already mended on its left.
void fill_zero_samples(uint16_t* row, uint64_t width) {
  if (width <= 4) return;
  for (uint64_t c = 2; c + 3 <= width; ++c) {
    if (row[c] == 0) row[c] = static_cast<uint16_t>((row[c - 2] + row[c + 2]) >> 1);
  }
}

// Cropped 16-bit rows: the image's rows start top_margin rows and left_margin columns into
// the stored frame, and each read takes a whole stored row's worth of words from there.
void load_cropped_words(_QVImageInfo* info, WordOrder order, bool mend_zero_samples) {
  RowFrame f;
  if (!read_cropped_frame(info, &f)) return;
  const uint64_t skip = (f.top_margin * f.raw_width + f.left_margin) * sizeof(uint16_t);
  if (!skip_to_data(info, skip, strided_span(f.height, f.raw_width, f.width) * 2)) return;
  HeapArray<uint16_t> row = heap_array_zeroed<uint16_t>(f.raw_width);
  if (!row) {
    info->error_code = kStatusOutOfMemory;
    return;
  }
  const bool big_endian = words_are_big_endian(info, order);
  for (uint64_t r = 0; r < f.height; ++r) {
    if (loader_cancelled(info)) return;
    read_words(info->ifp, row.get(), f.raw_width, big_endian);
    if (mend_zero_samples) fill_zero_samples(row.get(), f.width);
    std::memcpy(info->cfa_pix + r * f.width, row.get(), f.width * sizeof(uint16_t));
  }
}

}  // namespace

void load_unpacked_16bit_raw(_QVImageInfo* info) {
  load_cropped_words(info, WordOrder::kRecord, false);
}

void load_unpacked_16bit_be_raw(_QVImageInfo* info) {
  load_cropped_words(info, WordOrder::kBigEndian, false);
}

void load_unpacked_16bit_zero_fill_raw(_QVImageInfo* info) {
  load_cropped_words(info, WordOrder::kRecord, true);
}

void load_unpacked_16bit_full_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const uint64_t samples = f.raw_height * f.raw_width;
  if (!cfa_pix_holds(info, samples)) return;
  if (!seek_to_data(info, info->data_offset, samples * sizeof(uint16_t))) return;
  const bool big_endian = words_are_big_endian(info, WordOrder::kRecord);
  for (uint64_t r = 0; r < f.raw_height; ++r) {
    if (loader_cancelled(info)) return;
    read_words(info->ifp, info->cfa_pix + r * f.raw_width, f.raw_width, big_endian);
  }
}

void load_unpacked_16bit_mask_black_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const uint64_t image_words =
      f.raw_width > kMaskGap + kMaskedWords ? f.raw_width - kMaskGap - kMaskedWords : 0;
  if (!cfa_pix_holds(info, strided_span(f.raw_height, f.width, image_words))) return;
  if (!skip_to_data(info, 0, f.raw_height * f.raw_width * sizeof(uint16_t))) return;
  HeapArray<uint16_t> row = heap_array_zeroed<uint16_t>(f.raw_width);
  if (!row) {
    info->error_code = kStatusOutOfMemory;
    return;
  }
  const bool big_endian = words_are_big_endian(info, WordOrder::kRecord);
  uint64_t masked_sum = 0;
  for (uint64_t r = 0; r < f.raw_height; ++r) {
    if (loader_cancelled(info)) break;
    read_words(info->ifp, row.get(), f.raw_width, big_endian);
    std::memcpy(info->cfa_pix + r * f.width, row.get(), image_words * sizeof(uint16_t));
    for (uint64_t c = image_words + kMaskGap; c < f.raw_width; ++c) masked_sum += row[c];
  }
  // The divisor counts every row, so a cancelled load gives a lower black; it fails anyway.
  if (f.raw_height > 0) {
    info->black = static_cast<int32_t>(masked_sum / (f.raw_height * kMaskedWords));
  }
}

void load_eight_bit_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_cropped_frame(info, &f)) return;
  if (!skip_to_data(info, 0, strided_span(f.height, f.raw_width, f.width))) return;
  HeapArray<uint8_t> row = heap_array_zeroed<uint8_t>(f.raw_width);
  if (!row) {
    info->error_code = kStatusOutOfMemory;
    return;
  }
  for (uint64_t r = 0; r < f.height; ++r) {
    if (loader_cancelled(info)) break;
    read_bytes(info->ifp, row.get(), f.raw_width);
    uint16_t* out = info->cfa_pix + r * f.width;
    for (uint64_t c = 0; c < f.width; ++c) out[c] = row[c];
  }
  info->maximum = 255;
}
