#include <optional>
#include <span>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

// A masked-border row: image samples, then kMaskGap unused words, then kMaskedWords words
// of light-shielded pixels that measure the black level.
constexpr uint64_t kMaskGap = 4;
constexpr uint64_t kMaskedWords = 56;

enum class WordOrder { kRecord, kBigEndian };

int16_t word_order(const _QVImageInfo* info, WordOrder order) {
  return order == WordOrder::kBigEndian ? kByteOrderMotorola : info->order;
}

// The 16-bit words at the start of `bytes` into `out`, one per sample.
void read_words(std::span<const uint8_t> bytes, std::span<uint16_t> out, int16_t order) {
  const uint8_t* b = bytes.data();
  if (is_little_endian_order(order)) {
    for (uint64_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
  } else {
    for (uint64_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<uint16_t>(b[2 * i] << 8 | b[2 * i + 1]);
  }
}

// The view `skip` bytes past data_offset, checked to hold `bytes` from there.
std::optional<std::span<const uint8_t>> data_after(_QVImageInfo* info, uint64_t skip,
                                                   uint64_t bytes) {
  const std::optional<std::span<const uint8_t>> data =
      data_in_view(info, info->data_offset, skip + bytes);
  if (!data) return std::nullopt;
  return data->subspan(skip);
}

// Cropped 16-bit rows: the image's rows start top_margin rows and left_margin columns into
// the stored frame.
void load_cropped_words(_QVImageInfo* info, WordOrder order, bool mend_zero_samples) {
  RowFrame f;
  if (!read_cropped_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const uint64_t row_bytes = f.raw_width * sizeof(uint16_t);
  const uint64_t skip = f.top_margin * row_bytes + f.left_margin * sizeof(uint16_t);
  const auto data = data_after(info, skip, strided_span(f.height, row_bytes, f.width * 2));
  if (!data) return;
  const int16_t byte_order = word_order(info, order);
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    read_words(data->subspan(r * row_bytes), plane->row(r), byte_order);
    if (mend_zero_samples) fill_zero_samples(plane->row(r));
  }
}

}  // namespace

void fill_zero_samples(std::span<uint16_t> row) {
  if (row.size() <= 4) return;
  for (uint64_t c = 2; c + 3 <= row.size(); ++c) {
    if (row[c] == 0) row[c] = static_cast<uint16_t>((row[c - 2] + row[c + 2]) >> 1);
  }
}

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
  const std::optional<PlaneView> plane = cfa_plane(info, f.raw_height, f.raw_width, f.raw_width);
  if (!plane) return;
  const uint64_t row_bytes = f.raw_width * sizeof(uint16_t);
  const auto data = data_after(info, 0, f.raw_height * row_bytes);
  if (!data) return;
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    read_words(data->subspan(r * row_bytes), plane->row(r), info->order);
  }
}

void load_unpacked_16bit_mask_black_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const uint64_t image_words =
      f.raw_width > kMaskGap + kMaskedWords ? f.raw_width - kMaskGap - kMaskedWords : 0;
  const std::optional<PlaneView> plane =
      cfa_plane(info, f.raw_height, image_words, f.width, RowOverlap::kLaterRowsWin);
  if (!plane) return;
  const uint64_t row_bytes = f.raw_width * sizeof(uint16_t);
  const auto data = data_after(info, 0, f.raw_height * row_bytes);
  if (!data) return;
  uint64_t masked_sum = 0;
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) break;
    const std::span<const uint8_t> row = data->subspan(r * row_bytes, row_bytes);
    read_words(row, plane->row(r), info->order);
    for (uint64_t c = image_words + kMaskGap; c < f.raw_width; ++c) {
      masked_sum += load_u16(row.data() + 2 * c, info->order);
    }
  }
  // The divisor counts every row, so a cancelled load gives a lower black; it fails anyway.
  if (f.raw_height > 0) {
    info->levels.black = static_cast<int32_t>(masked_sum / (f.raw_height * kMaskedWords));
  }
}

void load_eight_bit_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_cropped_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const auto data = data_after(info, 0, strided_span(f.height, f.raw_width, f.width));
  if (!data) return;
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) break;
    const uint8_t* row = data->data() + r * f.raw_width;
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < out.size(); ++c) out[c] = row[c];
  }
  info->levels.maximum = 255;
}
