#include <cstdint>
#include <optional>
#include <span>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr int kSampleBits = 10;
constexpr int kWordBits = 16;
constexpr uint32_t kSampleMask = 0x3FF;
constexpr int32_t kMaximum = 1023;

// The stream of little-endian words, most significant bit first, one sample at a time.
class TenBitWords {
 public:
  explicit TenBitWords(const uint8_t* words) : next_(words) {}

  uint32_t sample() {
    if (held_ >= kSampleBits) {
      held_ -= kSampleBits;
    } else {
      held_ += kWordBits - kSampleBits;
      bits_ = bits_ << kWordBits | load_u16(next_, kByteOrderIntel);
      next_ += 2;
    }
    return bits_ >> held_ & kSampleMask;
  }

 private:
  const uint8_t* next_;
  uint32_t bits_ = 0;
  int held_ = 0;
};

}  // namespace

void load_canon_10bit_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  // Rows are whole words, so each row starts on a sample boundary.
  if (f.raw_width * kSampleBits % kWordBits != 0) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const uint64_t row_bytes = f.raw_width * kSampleBits / 8;
  const auto data = data_in_view(info, info->data_offset, f.raw_height * row_bytes);
  if (!data) return;
  TenBitWords in(data->data());
  start_from_original_levels(info);
  int64_t black_sum = info->levels.black, black_count = 0;
  for (uint64_t r = 0; r < f.raw_height; ++r) {
    const bool visible = r >= f.top_margin && r - f.top_margin < f.height;
    for (uint64_t c = 0; c < f.raw_width; ++c) {
      const uint32_t sample = in.sample();
      const bool inside = c >= f.left_margin && c - f.left_margin < f.width;
      if (visible && inside) {
        plane->row(r - f.top_margin)[c - f.left_margin] = static_cast<uint16_t>(sample);
      } else if (c > 1 && c - f.left_margin != f.width) {
        black_sum += sample;
        ++black_count;
      }
    }
    if (visible) fill_zero_samples(plane->row(r - f.top_margin));
  }
  if (black_count > 0) info->levels.black = static_cast<int32_t>(black_sum / black_count);
  info->levels.maximum = kMaximum;
}
