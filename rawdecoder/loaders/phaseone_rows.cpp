#include "rawdecoder/loaders/phaseone_rows.h"

#include <algorithm>
#include <limits>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/phaseone_calibration.h"
#include "rawdecoder/record/camera_names.h"

namespace {

constexpr int32_t kUnshiftedFormat = 8;  // the one compressed format stored at full scale
constexpr int kSampleShift = 2;
constexpr int32_t kCompressedWhite = 0xFFFC;
constexpr int32_t kAchromaticBlack = 255;

// `count` values of 16 bits at `offset`, in the file's byte order; none (kLoaderDataError) when
// they are not all in the file.
template <class T>
std::optional<std::vector<T>> read_table(_QVImageInfo* info, int64_t offset, uint64_t count,
                                         uint64_t value_bytes) {
  const auto bytes = data_in_view(info, offset, count * value_bytes);
  if (!bytes) return std::nullopt;
  ByteReader in(bytes->data(), count * value_bytes, info->order);
  std::vector<T> values(count);
  for (T& value : values) value = static_cast<T>(value_bytes == 4 ? in.u32() : in.u16());
  return values;
}

}  // namespace

std::optional<PhaseOneFrame> phase_one_frame(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return std::nullopt;
  if (f.top_margin + f.height > f.raw_height || f.left_margin + f.width > f.raw_width) {
    info->error_code = status_code(kLoaderDataError);
    return std::nullopt;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return std::nullopt;
  return PhaseOneFrame{f, *plane};
}

std::optional<PhaseOneTables> phase_one_tables(_QVImageInfo* info, const RowFrame& frame) {
  PhaseOneTables tables;
  auto strips =
      read_table<uint32_t>(info, info->phase_one.phase_one_strip_offset, frame.raw_height, 4);
  if (!strips) return std::nullopt;
  tables.strips = std::move(*strips);
  if (info->phase_one.ph1_black_off != 0) {
    auto columns =
        read_table<int16_t>(info, uint32_t(info->phase_one.ph1_black_off), 2 * frame.raw_height, 2);
    if (!columns) return std::nullopt;
    tables.column_black = std::move(*columns);
  }
  if (info->phase_one.ph1_black_off2 != 0) {
    auto rows =
        read_table<int16_t>(info, uint32_t(info->phase_one.ph1_black_off2), 2 * frame.raw_width, 2);
    if (!rows) return std::nullopt;
    tables.row_black = std::move(*rows);
  }
  return tables;
}

void store_phase_one_row(const _QVImageInfo& info, const PhaseOneFrame& out,
                         const PhaseOneTables& tables, uint64_t raw_row,
                         std::span<const uint16_t> samples) {
  const int shift = info.phase_one.ph1_format == kUnshiftedFormat ? 0 : kSampleShift;
  const uint64_t width = out.frame.width;
  const uint64_t split_col =
      info.phase_one.ph1_split_col != 0 ? uint64_t(uint32_t(info.phase_one.ph1_split_col)) : width;
  const uint64_t split_row = info.phase_one.ph1_split_row != 0
                                 ? uint64_t(uint32_t(info.phase_one.ph1_split_row))
                                 : out.frame.height;
  const bool columns = !tables.column_black.empty();
  const bool rows = !tables.row_black.empty();
  const uint64_t k = raw_row < split_row ? 0 : 1;
  const std::span<uint16_t> target = out.plane.row(raw_row - out.frame.top_margin);
  for (uint64_t col = 0; col < width; ++col) {
    const uint64_t h = col < split_col ? 0 : 1;
    int64_t v = (int64_t{samples[out.frame.left_margin + col]} << shift) - info.phase_one.ph1_black;
    if (columns) {
      const int64_t column_black = tables.column_black[2 * raw_row + h];
      v += rows ? -(column_black + tables.row_black[2 * col + k]) / 2 : column_black;
    }
    target[col] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF));
  }
}

void finish_phase_one_compressed_load(_QVImageInfo* info) {
  const int64_t white = int64_t{kCompressedWhite} - info->phase_one.ph1_black;
  info->levels.maximum = static_cast<int32_t>(std::clamp<int64_t>(
      white, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  info->levels.black = starts_with(info->metadata.model, "ACHROMATIC") ? kAchromaticBlack : 0;
  apply_phase_one_calibration(info);
}
