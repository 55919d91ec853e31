#include <cstdint>
#include <optional>
#include <span>

#include "platform/codec/bit_reader.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

constexpr int32_t kNikonCompression = 34713;
constexpr uint64_t kSamplesPerPad = 10;  // a pad byte after every 10 samples of such files

// One stored row's layout in the bit stream.
struct PackedRow {
  uint64_t samples;
  bool padded;
  uint64_t bits() const { return samples * 12 + (padded ? samples / kSamplesPerPad * 8 : 0); }
};

// Reads a stored row into the image row `out`, stored column c at c - left.
void read_row(BitReader& in, const PackedRow& layout, uint64_t left, std::span<uint16_t> out) {
  for (uint64_t c = 0; c < layout.samples; ++c) {
    const auto sample = static_cast<uint16_t>(in.read(12));
    if (layout.padded && c % kSamplesPerPad == kSamplesPerPad - 1) in.read(8);
    if (c >= left && c - left < out.size()) out[c - left] = sample;
  }
}

bool interlaced(const _QVImageInfo* info) {
  return info->metadata.make[0] == 'O' || info->metadata.model[0] == 'E';
}

// Interlaced files store the even rows, then the odd ones; without a data offset the odd field
// starts in the middle of the file.
void load_interlaced(_QVImageInfo* info, const RowFrame& f, const PlaneView& plane,
                     const PackedRow& layout) {
  const uint64_t field_rows = f.height / 2;
  const bool split_file = info->data_offset == 0;
  const uint64_t first_bytes = ((split_file ? field_rows : f.height) * layout.bits() + 7) / 8;
  const auto even = data_in_view(info, info->data_offset, first_bytes);
  if (!even) return;
  std::optional<std::span<const uint8_t>> odd;
  if (split_file) {
    odd = data_in_view(info, int64_t(info->file_bytes_size / 2), first_bytes);
    if (!odd) return;
  }
  BitReader in(*even);
  for (uint64_t i = 0; i < f.height; ++i) {
    if (loader_cancelled(info)) return;
    if (i == field_rows && odd) in = BitReader(*odd);
    const uint64_t row = (2 * i) % f.height + i / field_rows;
    read_row(in, layout, f.left_margin, plane.row(row));
  }
}

}  // namespace

void load_packed_12bit_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const bool padded = info->tiff_data_compression == kNikonCompression;
  if (interlaced(info)) {
    // Two fields of equal height: an odd or single-row image has no such split.
    if (f.height < 2 || f.height % 2 != 0) {
      info->error_code = status_code(kLoaderDataError);
      return;
    }
    load_interlaced(info, f, *plane, PackedRow{f.raw_width, padded});
    return;
  }
  const bool cropped = f.raw_width != f.width || f.left_margin != 0;
  const PackedRow layout{cropped ? f.raw_width : f.width, padded};
  const auto data = data_in_view(info, info->data_offset, (f.height * layout.bits() + 7) / 8);
  if (!data) return;
  BitReader in(*data);
  for (uint64_t row = 0; row < f.height; ++row) {
    if (loader_cancelled(info)) return;
    read_row(in, layout, cropped ? f.left_margin : 0, plane->row(row));
  }
}
