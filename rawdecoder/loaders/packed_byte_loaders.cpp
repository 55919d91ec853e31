#include <algorithm>
#include <optional>
#include <span>

#include "platform/codec/bit_reader.h"
#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// Four little-endian packed samples per group of 6 (12-bit) or 7 (14-bit) bytes.
struct GroupPacking {
  uint64_t bits;
  uint64_t bytes;
  void (*unpack)(const uint8_t* b, uint16_t* s);
};

// Two 12-bit samples in three bytes, low byte first.
void unpack_12bit_le_pair(const uint8_t* b, uint16_t* s) {
  s[0] = static_cast<uint16_t>(b[0] | (b[1] & 0x0F) << 8);
  s[1] = static_cast<uint16_t>(b[1] >> 4 | b[2] << 4);
}

void unpack_12bit_le_group(const uint8_t* b, uint16_t* s) {
  unpack_12bit_le_pair(b, s);
  unpack_12bit_le_pair(b + 3, s + 2);
}

void unpack_14bit_le_group(const uint8_t* b, uint16_t* s) {
  s[0] = static_cast<uint16_t>(b[0] | (b[1] & 0x3F) << 8);
  s[1] = static_cast<uint16_t>(b[1] >> 6 | b[2] << 2 | (b[3] & 0x0F) << 10);
  s[2] = static_cast<uint16_t>(b[3] >> 4 | b[4] << 4 | (b[5] & 0x03) << 12);
  s[3] = static_cast<uint16_t>(b[5] >> 2 | b[6] << 6);
}

constexpr GroupPacking k12BitGroups{12, 6, unpack_12bit_le_group};
constexpr GroupPacking k14BitGroups{14, 7, unpack_14bit_le_group};

// Rows of whole groups at a file stride of data_length / raw_height bytes; after a row the
// stream skips stride minus the packed row's length.
void load_le_groups_at_stride(_QVImageInfo* info, const GroupPacking& packing) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane =
      cfa_plane(info, f.raw_height, f.raw_width, f.width, RowOverlap::kLaterRowsWin);
  if (!plane) return;
  const uint64_t row_read = (f.raw_width + 3) / 4 * packing.bytes;
  const uint64_t packed_row = f.raw_width * packing.bits / 8;
  const uint64_t stride = f.raw_height > 0 ? info->data_length / f.raw_height : 0;
  // A stride shorter than the packed row would step backwards and decode rows again.
  if (f.raw_height > 0 && stride < packed_row) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const uint64_t skip = stride - packed_row;
  const uint64_t last_row = packed_bytes(f.raw_width, packing.bits);
  const std::optional<std::span<const uint8_t>> data =
      data_in_view(info, info->data_offset, strided_span(f.raw_height, row_read + skip, last_row));
  if (!data) return;
  HeapArray<uint8_t> row = heap_array_zeroed<uint8_t>(row_read);
  if (!row) {
    info->error_code = status_code(kStatusOutOfMemory);
    return;
  }
  ByteReader in(data->data(), data->size());
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    in.read_bytes(row.get(), row_read);
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < out.size(); c += 4) {
      uint16_t group[4];
      packing.unpack(row.get() + c / 4 * packing.bytes, group);
      std::copy_n(group, std::min<uint64_t>(4, out.size() - c), out.begin() + c);
    }
    in.skip(skip);
  }
}

// Olympus E-300 rows: ten 12-bit samples in five 3-byte pairs and one pad byte per 16 bytes.
uint64_t e300_row_bytes(uint64_t samples) { return samples * 16 / 10; }

// Unpacks `count` (even) values; the first of each pair keeps all 16 bits of its two bytes.
void unpack_e300_row(const uint8_t* data, uint64_t size, uint16_t* p, uint64_t count) {
  uint64_t dp = 0, pix = 0;
  for (; pix < count; pix += 2, dp += 3) {
    if ((dp & 15) == 15) ++dp;
    if (dp + 3 > size) break;
    p[pix] = static_cast<uint16_t>(data[dp + 1] << 8 | data[dp]);
    p[pix + 1] = static_cast<uint16_t>(data[dp + 1] >> 4 | data[dp + 2] << 4);
  }
  std::fill(p + pix, p + count, uint16_t{0});
}

// Dead photosites read as 0: the same-colour neighbours two columns away (unmended values)
// stand in, the right one missing near the row's end.
uint16_t e300_mended(const uint16_t* p, uint64_t c, uint64_t width) {
  if (p[c] != 0) return p[c];
  if (c < 2) return p[c + 2];
  if (c + 3 > width) return p[c - 2];
  return static_cast<uint16_t>(((p[c - 2] & 0x0FFF) + (p[c + 2] & 0x0FFF)) >> 1);
}

void load_e300_rows(_QVImageInfo* info, bool mend_zero_samples) {
  RowFrame f;
  if (!read_cropped_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const uint64_t row_bytes = e300_row_bytes(f.raw_width);
  const std::optional<std::span<const uint8_t>> in_view =
      data_in_view(info, info->data_offset, f.height * row_bytes);
  if (!in_view) return;
  // An odd width is unpacked as one more sample; the pair's bytes past the row read as zero.
  const uint64_t count = f.raw_width + (f.raw_width & 1);
  const uint64_t data_size = e300_row_bytes(count);
  HeapArray<uint8_t> data = heap_array_zeroed<uint8_t>(data_size);
  HeapArray<uint16_t> p = heap_array_zeroed<uint16_t>(std::max<uint64_t>(count, 4));
  if (!data || !p) {
    info->error_code = status_code(kStatusOutOfMemory);
    return;
  }
  ByteReader in(in_view->data(), in_view->size());
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    in.read_bytes(data.get(), row_bytes);
    unpack_e300_row(data.get(), data_size, p.get(), count);
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < out.size(); ++c) {
      const uint16_t value = mend_zero_samples ? e300_mended(p.get(), c, f.width) : p[c];
      out[c] = value & 0x0FFF;
    }
  }
}

}  // namespace

void load_packed_12bit_rows_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  // A stored row is raw_width bytes; the bytes after the samples are dropped, and the bit
  // stream runs on across rows without realigning.
  const uint64_t sample_bytes = f.width * 3 / 2;
  const uint64_t dropped = f.raw_width > sample_bytes ? f.raw_width - sample_bytes : 0;
  const uint64_t bits = strided_span(f.height, f.width * 12 + dropped * 8, f.width * 12);
  const std::optional<std::span<const uint8_t>> data =
      data_in_view(info, info->data_offset, (bits + 7) / 8);
  if (!data) return;
  BitReader in(*data);
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    for (uint16_t& sample : plane->row(r)) sample = static_cast<uint16_t>(in.read(12));
    for (uint64_t i = 0; i < dropped; ++i) in.read(8);
  }
}

void load_packed_12bit_le_stride_raw(_QVImageInfo* info) {
  load_le_groups_at_stride(info, k12BitGroups);
}

void load_packed_14bit_le_stride_raw(_QVImageInfo* info) {
  load_le_groups_at_stride(info, k14BitGroups);
}

void load_packed_12bit_le_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const uint64_t columns = f.raw_width & ~uint64_t{1};  // an odd last column is not written
  const std::optional<PlaneView> plane =
      cfa_plane(info, f.raw_height, columns, f.width, RowOverlap::kLaterRowsWin);
  if (!plane) return;
  const uint64_t row_bytes = f.raw_width * 3 / 2;
  const std::optional<std::span<const uint8_t>> data =
      data_in_view(info, info->data_offset, f.raw_height * row_bytes);
  if (!data) return;
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    const uint8_t* row = data->data() + r * row_bytes;
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < out.size(); c += 2) unpack_12bit_le_pair(row + c / 2 * 3, &out[c]);
  }
}

void load_olympus_e300_raw(_QVImageInfo* info) { load_e300_rows(info, false); }

void load_olympus_e300_zero_fill_raw(_QVImageInfo* info) { load_e300_rows(info, true); }
