#include <optional>
#include <span>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/loaders/sony_keystream.h"
#include "rawdecoder/loaders/sony_loaders.h"

namespace {

// The scrambled header and the byte that says where its key is.
constexpr int64_t kKeyPointerAt = 200896;
constexpr int64_t kHeaderAt = 164600;
constexpr uint64_t kSrfHeaderBytes = 40;
constexpr uint64_t kDataKeyAt = 22;  // four bytes, least significant first
constexpr uint64_t kFirstMaskedColumn = 9;
constexpr int32_t kSrfMaximum = 0x3FF0;

std::optional<uint32_t> srf_data_key(_QVImageInfo* info) {
  const std::optional<std::span<const uint8_t>> pointer = data_in_view(info, kKeyPointerAt, 1);
  if (!pointer) return std::nullopt;
  const std::optional<std::span<const uint8_t>> key =
      data_in_view(info, kKeyPointerAt + 4 * int64_t((*pointer)[0]), 4);
  const std::optional<std::span<const uint8_t>> header =
      data_in_view(info, kHeaderAt, kSrfHeaderBytes);
  if (!key || !header) return std::nullopt;
  std::vector<uint8_t> h(header->begin(), header->begin() + kSrfHeaderBytes);
  SonyKeystream(load_u32(key->data(), kByteOrderMotorola)).descramble(h);
  return load_u32(h.data() + kDataKeyAt, kByteOrderIntel);
}

}  // namespace

void load_sony_srf_raw(_QVImageInfo* info) {
  RowFrame f;
  const std::optional<PlaneView> plane = read_margined_frame(info, &f);
  if (!plane) return;
  const std::optional<uint32_t> data_key = srf_data_key(info);
  if (!data_key) return;
  const uint64_t row_bytes = f.raw_width * 2;
  const std::optional<std::span<const uint8_t>> data =
      data_in_view(info, info->data_offset, row_bytes * f.height);
  if (!data) return;
  info->order = kByteOrderMotorola;
  SonyKeystream stream(*data_key);
  std::vector<uint8_t> row(row_bytes);
  const bool masked = f.left_margin > kFirstMaskedColumn;
  start_from_original_levels(info);
  int64_t black_sum = info->levels.black;
  for (uint64_t r = 0; r < f.height && !loader_cancelled(info); ++r) {
    std::copy_n(data->begin() + int64_t(r * row_bytes), row_bytes, row.begin());
    stream.descramble(row);
    const auto sample = [&](uint64_t c) {
      return load_u16(row.data() + 2 * c, kByteOrderMotorola);
    };
    if (masked) {
      for (uint64_t c = kFirstMaskedColumn; c < f.left_margin; ++c) black_sum += sample(c);
    }
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < out.size(); ++c) out[c] = sample(f.left_margin + c);
  }
  if (masked && f.height > 0) {
    info->levels.black =
        static_cast<int32_t>(black_sum / int64_t((f.left_margin - kFirstMaskedColumn) * f.height));
  }
  info->levels.maximum = kSrfMaximum;
}
