#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/bit_reader.h"
#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/loaders/sony_loaders.h"

namespace {

constexpr uint64_t kArw2BlockBytes = 16;
constexpr uint64_t kArw2BlockSamples = 16;
constexpr uint64_t kMinBlockColumns = 31;  // a row narrower than one block pair stores nothing
constexpr uint32_t kArw2Max = 2047;
constexpr uint32_t kDeltaBits = 7;
constexpr uint32_t kFirstDeltaBit = 30;
constexpr uint64_t kSpareBytes = 2;  // the last delta's 16-bit read runs past the row
constexpr uint32_t kCurveSize = 4096;

// ARW1 lengths: the longest run of zero bits before the one that ends it.
constexpr int kArw1MaxZeroRun = 13;
constexpr int kLongestLength = 17;

// Bits taken from a stream that knows how many it holds.
class CountedBits {
 public:
  explicit CountedBits(std::span<const uint8_t> bytes) : in_(bytes), held_(bytes.size() * 8) {}
  uint32_t read(int n) {
    taken_ += uint64_t(n);
    return in_.read(n);
  }
  bool overran() const { return taken_ > held_; }

 private:
  BitReader in_;
  uint64_t held_;
  uint64_t taken_ = 0;
};

int arw1_length(CountedBits& in) {
  switch (in.read(2)) {
    case 3:
      return 1;
    case 2:
      return 2;
    case 1:
      return in.read(1) == 0 ? 3 : 0;
    default:
      break;
  }
  for (int zeros = 0; zeros < kArw1MaxZeroRun; ++zeros) {
    if (in.read(1) == 1) return 4 + zeros;
  }
  in.read(1);
  return kLongestLength;
}

int32_t arw1_difference(CountedBits& in) {
  const int length = arw1_length(in);
  if (length == 0) return 0;
  const auto v = static_cast<int32_t>(in.read(length));
  if ((v >> (length - 1) & 1) == 0) return v - ((1 << length) - 1);
  return v;
}

// One block's 16 values; the 16-bit reads of the deltas may take the two bytes after it.
void decode_arw2_block(const uint8_t* block, int16_t order, uint32_t (&values)[kArw2BlockSamples]) {
  const uint32_t w = load_u32(block, order);
  const uint32_t max = w & 0x7FF, min = w >> 11 & 0x7FF;
  const uint32_t imax = w >> 22 & 0xF, imin = w >> 26 & 0xF;
  const int32_t spread = int32_t(max) - int32_t(min);
  int shift = 0;
  while (shift < 4 && spread >= (128 << shift)) ++shift;
  uint32_t position = kFirstDeltaBit;
  for (uint32_t k = 0; k < kArw2BlockSamples; ++k) {
    if (k == imax) {
      values[k] = max;
    } else if (k == imin) {
      values[k] = min;
    } else {
      const uint32_t d = load_u16(block + (position >> 3), order) >> (position & 7) & 0x7F;
      values[k] = std::min(min + (d << shift), kArw2Max);
      position += kDeltaBits;
    }
  }
}

}  // namespace

void build_sony_arw2_curve(const uint16_t (&knots)[6], uint16_t (&curve)[kCurveSize]) {
  std::fill(std::begin(curve), std::end(curve), uint16_t{0});
  for (int i = 0; i < 5; ++i) {
    for (uint32_t j = uint32_t(knots[i]) + 1; j <= knots[i + 1] && j < kCurveSize; ++j) {
      curve[j] = static_cast<uint16_t>(curve[j - 1] + (1u << i));
    }
  }
}

void load_sony_arw1_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane =
      cfa_plane(info, std::min(f.height, f.raw_height), std::min(f.width, f.raw_width), f.width);
  if (!plane) return;
  const std::optional<std::span<const uint8_t>> data = data_in_view(info, info->data_offset, 0);
  if (!data) return;
  CountedBits in(*data);
  int32_t sum = 0;
  for (uint64_t col = f.raw_width; col-- > 0;) {
    uint64_t row = 0;
    do {
      if (loader_cancelled(info)) return;
      if (row == f.raw_height) row = 1;
      sum += arw1_difference(in);
      if (row < plane->height() && col < plane->width()) {
        plane->row(row)[col] = static_cast<uint16_t>(sum);
      }
      row += 2;
    } while (row <= f.raw_height);
    if (in.overran()) {
      info->error_code = status_code(kLoaderDataError);
      return;
    }
  }
}

void load_sony_arw2_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const uint64_t columns = std::min(f.width, f.raw_width);
  const std::optional<PlaneView> plane = cfa_plane(info, f.raw_height, columns, f.width);
  if (!plane) return;
  const std::optional<std::span<const uint8_t>> data =
      data_in_view(info, info->data_offset, f.raw_width * f.raw_height);
  if (!data) return;
  uint16_t curve[kCurveSize];
  build_sony_arw2_curve(info->sony.sony_curve, curve);
  std::vector<uint8_t> row(f.raw_width + kSpareBytes);
  for (uint64_t r = 0; r < f.raw_height; ++r) {
    if (loader_cancelled(info)) return;
    std::copy_n(data->begin() + int64_t(r * f.raw_width), f.raw_width, row.begin());
    if (f.raw_width < kMinBlockColumns) continue;
    const std::span<uint16_t> out = plane->row(r);
    const uint8_t* block = row.data();
    for (uint64_t col = 0; col < f.raw_width - 30; block += kArw2BlockBytes) {
      uint32_t values[kArw2BlockSamples];
      decode_arw2_block(block, info->order, values);
      for (uint64_t k = 0; k < kArw2BlockSamples; ++k) {
        if (col + 2 * k < out.size()) out[col + 2 * k] = curve[2 * values[k]];
      }
      col += (col & 1) ? 31 : 1;
    }
  }
}
