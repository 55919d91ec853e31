#include <optional>
#include <span>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"

// Continuous MSB-first bit streams that run on across rows, read from the file's byte view
// at data_offset.

namespace {

// Which part of the frame a loader decodes: `rows` x `columns` samples, stored row r going
// to cfa_pix from element r x width.
struct StreamArea {
  uint64_t rows;
  uint64_t columns;
};

// The area's rows in cfa_pix, each starting `width` samples after the one above; a row wider
// than that runs into the next, which overwrites it.
std::optional<PlaneView> area_plane(_QVImageInfo* info, const RowFrame& f, StreamArea area) {
  return cfa_plane(info, area.rows, area.columns, f.width, RowOverlap::kLaterRowsWin);
}

// The stream's bytes, checked to hold `bytes`; bytes read past them (the file's end) are zero.
std::optional<ByteReader> start_stream(_QVImageInfo* info, uint64_t bytes, int16_t order) {
  const std::optional<std::span<const uint8_t>> data = data_in_view(info, info->data_offset, bytes);
  if (!data) return std::nullopt;
  return ByteReader(data->data(), data->size(), order);
}

uint32_t next_le_group(ByteReader& in) {
  uint32_t group = in.u8();
  group |= uint32_t{in.u8()} << 8;
  return group | uint32_t{in.u8()} << 16;
}

// Samples of `bits` (12 or 14) over 32-bit words: a word is appended whenever fewer than
// `bits` unread bits remain.
void load_word_stream(_QVImageInfo* info, const RowFrame& f, StreamArea area, uint32_t bits,
                      bool big_endian) {
  const std::optional<PlaneView> plane = area_plane(info, f, area);
  if (!plane) return;
  std::optional<ByteReader> in = start_stream(info, packed_bytes(area.rows * area.columns, bits, 4),
                                              big_endian ? kByteOrderMotorola : kByteOrderIntel);
  if (!in) return;
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  uint64_t accumulator = 0;
  uint32_t unread = 0;
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < out.size(); ++c) {
      if (unread < bits) {
        accumulator = accumulator << 32 | in->u32();
        unread += 32 - bits;
      } else {
        unread -= bits;
      }
      out[c] = static_cast<uint16_t>(accumulator >> unread & mask);
    }
  }
}

// Samples over little-endian 24-bit groups, each pair of columns swapped. Some layouts add a
// pad byte after every tenth sample of a row and hand back the row's odd bits at its end.
struct GroupStream {
  uint32_t bits;
  bool pad_after_ten;
  bool realign_rows;
};

// Bytes the decode takes from the file up to its last group: all the groups, and the pad
// bytes that come before the last one.
uint64_t group_stream_bytes(StreamArea area, const GroupStream& s) {
  const uint64_t row_bits = area.columns * s.bits;
  const uint64_t pads_per_row = s.pad_after_ten ? area.columns / 10 : 0;
  uint64_t unread = 0, groups = 0, pads = 0, pads_before_last = 0;
  for (uint64_t r = 0; r < area.rows; ++r) {
    const uint64_t row_groups = row_bits > unread ? (row_bits - unread + 23) / 24 : 0;
    if (row_groups > 0) {
      const uint64_t last_sample = (unread + 24 * (row_groups - 1)) / s.bits;
      pads_before_last = pads + (s.pad_after_ten ? last_sample / 10 : 0);
    }
    groups += row_groups;
    unread = unread + 24 * row_groups - row_bits;
    if (s.realign_rows) unread += row_bits % 8;
    pads += pads_per_row;
  }
  return 3 * groups + pads_before_last;
}

void load_group_stream(_QVImageInfo* info, const RowFrame& f, StreamArea area,
                       const GroupStream& s) {
  const std::optional<PlaneView> plane = area_plane(info, f, area);
  if (!plane) return;
  std::optional<ByteReader> in = start_stream(info, group_stream_bytes(area, s), kByteOrderIntel);
  if (!in) return;
  const uint64_t mask = (uint64_t{1} << s.bits) - 1;
  const int64_t row_bits = static_cast<int64_t>(area.columns * s.bits);
  uint64_t accumulator = 0;
  int64_t unread = 0;
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < out.size(); ++c) {
      for (unread -= s.bits; unread < 0; unread += 24) {
        accumulator = accumulator << 24 | next_le_group(*in);
      }
      // Column c lands at c ^ 1. A row of odd length has no partner for its last sample,
      // which would only spill into the next row's first column before that row rewrites it.
      if ((c ^ 1) < out.size()) out[c ^ 1] = static_cast<uint16_t>(accumulator >> unread & mask);
      if (s.pad_after_ten && c % 10 == 9) in->skip(1);
    }
    if (s.realign_rows) unread += row_bits % 8;
  }
}

constexpr GroupStream k12BitGroupStream{12, false, false};

}  // namespace

void load_packed_12bit_dword_le_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  load_word_stream(info, f, {f.height, f.width}, 12, false);
}

void load_packed_12bit_dword_le_raw_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  load_word_stream(info, f, {f.raw_height, f.raw_width}, 12, false);
}

void load_packed_12bit_dword_be_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  load_word_stream(info, f, {f.height, f.width}, 12, true);
}

void load_packed_14bit_dword_le_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  load_word_stream(info, f, {f.raw_height, f.raw_width}, 14, false);
}

void load_packed_24le_swapped_skip_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  if (info->bits_per_sample < 1 || info->bits_per_sample > 16) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const GroupStream stream{info->bits_per_sample, true, true};
  load_group_stream(info, f, {f.raw_height, f.raw_width}, stream);
}

void load_packed_12bit_24le_swapped_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  load_group_stream(info, f, {f.height, f.width}, k12BitGroupStream);
}

// Reading each group byte by byte only changed what an exhausted file yielded; the file is
// now checked to hold every group, so both names decode alike.
void load_packed_12bit_24le_swapped_fgetc_raw(_QVImageInfo* info) {
  load_packed_12bit_24le_swapped_raw(info);
}
