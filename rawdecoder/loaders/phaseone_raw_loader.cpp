#include <algorithm>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/phaseone_calibration.h"
#include "rawdecoder/loaders/phaseone_loaders.h"
#include "rawdecoder/loaders/phaseone_rows.h"
#include "rawdecoder/record/file_view.h"

namespace {

constexpr int32_t kFormatWithEvenMask = 1;
constexpr uint16_t kEvenMask = 0x5555;
constexpr uint16_t kMask = 0x1354;

struct RowKey {
  uint16_t a;
  uint16_t b;
  uint16_t mask;
};

// Unmixes each pair of samples; an odd last sample has no partner and is left as stored.
void unmix(std::vector<uint16_t>& row, const RowKey& key) {
  for (size_t i = 0; i + 1 < row.size(); i += 2) {
    const uint16_t a = row[i] ^ key.a, b = row[i + 1] ^ key.b;
    row[i] = static_cast<uint16_t>((a & key.mask) | (b & ~key.mask));
    row[i + 1] = static_cast<uint16_t>((b & key.mask) | (a & ~key.mask));
  }
}

}  // namespace

void load_phase_one_raw(_QVImageInfo* info) {
  const std::optional<PhaseOneFrame> out = phase_one_frame(info);
  if (!out) return;
  const RowFrame& f = out->frame;
  const uint64_t row_bytes = 2 * f.raw_width;
  const int64_t first = info->data_offset + int64_t(f.top_margin * row_bytes);
  const auto data = data_in_view(info, first, f.height * row_bytes);
  if (!data) return;
  std::optional<RowKey> key;
  if (info->phase_one.ph1_key_off > 0) {
    ByteReader words = file_reader_at(info, info->phase_one.ph1_key_off, info->order);
    key = RowKey{words.u16(), words.u16(),
                 info->phase_one.ph1_format == kFormatWithEvenMask ? kEvenMask : kMask};
  }
  ByteReader in(data->data(), f.height * row_bytes, info->order);
  std::vector<uint16_t> row(f.raw_width);
  for (uint64_t r = 0; r < f.height; ++r) {
    if (loader_cancelled(info)) break;
    for (uint16_t& sample : row) sample = in.u16();
    if (key) unmix(row, *key);
    std::copy_n(row.begin() + int64_t(f.left_margin), f.width, out->plane.row(r).begin());
  }
  apply_phase_one_calibration(info);
}
