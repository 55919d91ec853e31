#include <algorithm>
#include <iterator>
#include <optional>
#include <span>

#include "platform/codec/bit_reader.h"
#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/loaders/two_field_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint64_t kInterlacedFieldAlignment = 4096;
constexpr int kInterlacedSampleBits = 10;
constexpr uint64_t kE2100MaxWidth = 3072;
constexpr uint64_t kE2100GroupBytes = 12;
constexpr uint64_t kE2100GroupSamples = 8;
constexpr uint16_t k12BitMask = 0x0FFF;

bool refuse(_QVImageInfo* info) {
  info->error_code = status_code(kLoaderDataError);
  return false;
}

// Eight 12-bit samples from a group whose bytes are stored in a shuffled order.
void unpack_e2100_group(const uint8_t* d, uint16_t* s) {
  const auto pair = [](uint8_t high, uint8_t low) { return uint32_t{high} << 8 | low; };
  s[0] = static_cast<uint16_t>(d[3] << 4 | d[2] >> 4);
  s[1] = static_cast<uint16_t>(pair(d[2], d[1]));
  s[2] = static_cast<uint16_t>(d[0] << 4 | d[7] >> 4);
  s[3] = static_cast<uint16_t>(pair(d[7], d[6]));
  s[4] = static_cast<uint16_t>(d[5] << 4 | d[4] >> 4);
  s[5] = static_cast<uint16_t>(pair(d[4], d[11]));
  s[6] = static_cast<uint16_t>(d[10] << 4 | d[9] >> 4);
  s[7] = static_cast<uint16_t>(pair(d[9], d[8]));
}

}  // namespace

void load_packed_10bit_interlaced_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  // Rows 2i mod height visit every row once only for an odd height.
  if (f.height % 2 == 0) {
    refuse(info);
    return;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const uint64_t row_bytes = packed_bytes(f.width, kInterlacedSampleBits);
  const uint64_t even_rows = (f.height + 1) / 2;
  const uint64_t second_field = (even_rows * f.raw_width + kInterlacedFieldAlignment - 1) /
                                kInterlacedFieldAlignment * kInterlacedFieldAlignment;
  const auto data =
      data_in_view(info, 0, second_field + strided_span(f.height / 2, f.raw_width, row_bytes));
  if (!data) return;
  for (uint64_t i = 0; i < f.height; ++i) {
    if (loader_cancelled(info)) return;
    const uint64_t r = 2 * i % f.height;
    const uint64_t offset =
        r % 2 == 0 ? i * f.raw_width : second_field + (i - even_rows) * f.raw_width;
    BitReader in(data->subspan(offset));
    for (uint16_t& sample : plane->row(r)) {
      sample = static_cast<uint16_t>(in.read(kInterlacedSampleBits));
    }
  }
}

void load_nikon_e2100_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  if (f.height % 2 != 0 || f.width > kE2100MaxWidth) {
    refuse(info);
    return;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const uint64_t row_bytes = f.width * 3 / 2;
  const uint64_t field_bytes = f.height / 2 * row_bytes;
  const uint64_t second_field = info->file_bytes_size / 2;
  const auto first = data_in_view(info, info->data_offset, field_bytes);
  const auto second = first ? data_in_view(info, int64_t(second_field), field_bytes) : first;
  if (!second) return;
  uint8_t row[kE2100MaxWidth * 3 / 2] = {};
  for (uint64_t i = 0; i < f.height; ++i) {
    if (loader_cancelled(info)) return;
    const uint64_t field = i / (f.height / 2), r = 2 * (i % (f.height / 2)) + field;
    const uint8_t* stored = (field == 0 ? *first : *second).data() + i % (f.height / 2) * row_bytes;
    // Bytes past the row's end (a width that is not a multiple of 8) read as zero.
    std::fill(std::begin(row), std::end(row), uint8_t{0});
    std::copy_n(stored, row_bytes, row);
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < out.size(); c += kE2100GroupSamples) {
      uint16_t group[kE2100GroupSamples];
      unpack_e2100_group(row + c / kE2100GroupSamples * kE2100GroupBytes, group);
      for (uint64_t k = 0; k < kE2100GroupSamples && c + k < out.size(); ++k) {
        out[c + k] = group[k] & k12BitMask;
      }
    }
  }
}

void load_half_interleaved_16bit_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  // Odd heights would write one row twice and leave the last one empty.
  if (f.height % 2 != 0) {
    refuse(info);
    return;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const uint64_t row_bytes = f.width * sizeof(uint16_t);
  const auto data = data_in_view(info, info->data_offset, f.height * row_bytes);
  if (!data) return;
  for (uint64_t i = 0; i < f.height; ++i) {
    if (loader_cancelled(info)) return;
    const std::span<uint16_t> out = plane->row(i / 2 + (i % 2 == 1 ? f.height / 2 : 0));
    const uint8_t* stored = data->data() + i * row_bytes;
    for (uint64_t c = 0; c < out.size(); ++c) out[c] = load_u16(stored + 2 * c, info->order);
  }
}
