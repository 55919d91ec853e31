#include <optional>
#include <span>

#include "platform/codec/bit_reader.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/olympus_loaders.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

constexpr uint64_t kCSeriesSampleBits = 12;
constexpr uint64_t kFieldAlignment = 2048;

}  // namespace

void load_olympus_cseries_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  // The rows split into two equal fields; an odd or single-row height has no such split.
  if (f.height < 2 || f.height % 2 != 0) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const uint64_t field_rows = f.height / 2;
  const uint64_t second_field =
      (3 * f.height * f.width / 4 + kFieldAlignment - 1) / kFieldAlignment * kFieldAlignment;
  const uint64_t field_bytes = packed_bytes(field_rows * f.width, kCSeriesSampleBits);
  const std::optional<std::span<const uint8_t>> data =
      data_in_view(info, info->data_offset, second_field + field_bytes);
  if (!data) return;
  // Even rows come first, odd rows from the aligned second field; each field is one stream.
  BitReader fields[2] = {BitReader(*data), BitReader(data->subspan(second_field))};
  for (uint64_t i = 0; i < f.height; ++i) {
    if (loader_cancelled(info)) return;
    const uint64_t field = i / field_rows;
    BitReader& in = fields[field];
    for (uint16_t& sample : plane->row(2 * (i % field_rows) + field)) {
      sample = static_cast<uint16_t>(in.read(int(kCSeriesSampleBits)));
    }
  }
}
