#include <optional>
#include <span>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/minolta_loaders.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint64_t kStoredRows = 1481;
constexpr uint64_t kRowBytes = 768;
constexpr uint64_t kFrameRows = 986;
constexpr uint64_t kFrameColumns = 1534;
constexpr uint64_t kRowsPerBox = 82;
constexpr uint64_t kBoxPitch = 12;
// Stored rows from here on come from the third sensor; the last five fill the frame's foot.
constexpr uint64_t kThirdSensorRow = 984;
constexpr uint64_t kFootRows = 1476;
constexpr int kRd175Maximum = 510;

struct RowTarget {
  uint64_t row;
  uint64_t box;
  bool used;
};

RowTarget target_of(uint64_t i) {
  if (i < kFootRows) {
    const uint64_t box = i / kRowsPerBox;
    const uint64_t offset = i < kThirdSensorRow ? (box | 1) : 2 * box - 24;
    return {(i % kRowsPerBox) * kBoxPitch + offset, box, true};
  }
  switch (i - kFootRows) {
    case 0: return {984, 0, true};
    case 2: return {985, 1, true};
    case 4: return {985, 0, true};
    default: return {0, 0, false};
  }
}

// An odd box of the first two sensors covers two rows: its samples alternate between them,
// the missing ones interpolated from their neighbours.
void write_interpolated(const PlaneView& plane, uint64_t row, const uint8_t* p) {
  const std::span<uint16_t> here = plane.row(row), other = plane.row(row ^ 1);
  here[0] = static_cast<uint16_t>(p[0] * 2);
  for (uint64_t c = 2; c < kFrameColumns - 1; ++c) {
    const uint16_t value = ((c + 1) & 2) ? static_cast<uint16_t>(p[c / 2 - 1] + p[c / 2 + 1])
                                         : static_cast<uint16_t>(p[c / 2] * 2);
    plane.row(row ^ (c & 1))[c] = value;
  }
  other[1] = static_cast<uint16_t>(p[1] * 2);
  other[kFrameColumns - 1] = static_cast<uint16_t>(p[kRowBytes - 3] * 2);
}

void write_every_other(const PlaneView& plane, uint64_t row, const uint8_t* p) {
  const std::span<uint16_t> out = plane.row(row);
  uint64_t i = 0;
  for (uint64_t c = row & 1; c < kFrameColumns; c += 2) out[c] = static_cast<uint16_t>(p[i++] * 2);
}

}  // namespace

void load_minolta_rd175_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  if (f.width < kFrameColumns || f.height < kFrameRows) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, kFrameRows, kFrameColumns, f.width);
  if (!plane) return;
  const auto data = data_in_view(info, info->data_offset, kStoredRows * kRowBytes);
  if (!data) return;
  for (uint64_t i = 0; i < kStoredRows; ++i) {
    if (loader_cancelled(info)) return;
    const RowTarget t = target_of(i);
    if (!t.used) continue;
    const uint8_t* p = data->data() + i * kRowBytes;
    if (t.box % 2 == 1 && t.box < 12) {
      write_interpolated(*plane, t.row, p);
    } else {
      write_every_other(*plane, t.row, p);
    }
  }
  info->levels.maximum = kRd175Maximum;
}
