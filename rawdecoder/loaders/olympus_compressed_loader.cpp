#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/codec/bit_reader.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/olympus_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

constexpr uint64_t kHeaderBytes = 7;
constexpr int kMaxZeroRun = 12;
constexpr int kOrfSampleBits = 16;
constexpr int kSmoothJump = 32;

// The coding state of one column parity, reset at every row.
struct ParityState {
  uint16_t magnitude = 0;  // c0
  int32_t average = 0;     // c1
  int32_t small_count = 0;  // c2
};

// The bit stream, counting what it takes so that a stream running past its bytes is caught.
class OlympusBits {
 public:
  OlympusBits(std::span<const uint8_t> bytes, uint64_t limit_bytes)
      : in_(bytes), limit_bits_(limit_bytes * 8) {}
  uint32_t take(int n) {
    if (n <= 0) return 0;
    used_ += uint64_t(n);
    return in_.read(n);
  }
  bool overrun() const { return used_ > limit_bits_; }

 private:
  BitReader in_;
  uint64_t limit_bits_;
  uint64_t used_ = 0;
};

// The difference (times 4 plus the low bits) the next code gives, updating the parity's state.
int32_t decode_difference(OlympusBits& in, ParityState& s) {
  const int i = s.small_count < 3 ? 2 : 0;
  int nbits = 2 + i;
  while (nbits + i < kOrfSampleBits && (s.magnitude >> (nbits + i)) != 0) ++nbits;
  const int32_t sign = in.take(1) ? -1 : 0;
  const int32_t low = static_cast<int32_t>(in.take(2));
  int32_t high = 0;
  while (high < kMaxZeroRun && in.take(1) == 0) ++high;
  if (high == kMaxZeroRun) high = static_cast<int32_t>(in.take(kOrfSampleBits - nbits) >> 1);
  s.magnitude = static_cast<uint16_t>(high << nbits | static_cast<int32_t>(in.take(nbits)));
  const int32_t diff = (s.magnitude ^ sign) + s.average;
  s.average = (3 * diff + s.average) >> 5;
  s.small_count = s.magnitude > 16 ? 0 : s.small_count + 1;
  return 4 * diff + low;
}

int32_t predict(const PlaneView& plane, uint64_t row, uint64_t col) {
  if (row < 2 && col < 2) return 0;
  if (row < 2) return plane.row(row)[col - 2];
  if (col < 2) return plane.row(row - 2)[col];
  const int32_t w = plane.row(row)[col - 2];
  const int32_t n = plane.row(row - 2)[col];
  const int32_t nw = plane.row(row - 2)[col - 2];
  if ((w < nw && nw < n) || (n < nw && nw < w)) {
    if (std::abs(w - nw) > kSmoothJump || std::abs(n - nw) > kSmoothJump) return w + n - nw;
    return (w + n) >> 1;
  }
  return std::abs(w - nw) > std::abs(n - nw) ? w : n;
}

// The CFA colour code of each position of the 2 x 2 cell, from the pattern's first row.
std::array<int, 4> cell_colours(uint32_t filters) {
  const uint32_t first = filters & 3, second = (filters >> 2) & 3;
  switch (first) {
    case 0:
      return second == 1 ? std::array{0, 1, 3, 2} : std::array{0, 3, 1, 2};
    case 1:
      return second == 0 ? std::array{1, 0, 2, 3} : std::array{1, 2, 0, 3};
    case 2:
      return second == 1 ? std::array{2, 1, 3, 0} : std::array{2, 3, 1, 0};
    default:
      return second == 0 ? std::array{3, 0, 2, 1} : std::array{3, 2, 0, 1};
  }
}

// Raises each colour's black to the highest of the four, so one level serves the image.
void equalise_black_levels(const _QVImageInfo* info, const PlaneView& plane) {
  const uint16_t* levels = info->levels.black_levels;
  const uint16_t highest = *std::max_element(levels, levels + 4);
  const std::array<int, 4> colours = cell_colours(info->filters);
  for (uint64_t r = 0; r < plane.height(); ++r) {
    const std::span<uint16_t> row = plane.row(r);
    for (uint64_t c = 0; c < row.size(); ++c) {
      const uint32_t lift = highest - levels[colours[(r & 1) * 2 + (c & 1)]];
      row[c] = static_cast<uint16_t>(
          std::min<uint32_t>(row[c] + lift, std::numeric_limits<uint16_t>::max()));
    }
  }
}

}  // namespace

void load_olympus_compressed_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const auto strip = data_in_view(info, info->data_offset, info->data_length);
  if (!strip) return;
  if (info->data_length < kHeaderBytes) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  OlympusBits in(strip->subspan(kHeaderBytes), info->data_length - kHeaderBytes);
  for (uint64_t row = 0; row < f.height; ++row) {
    if (loader_cancelled(info)) return;
    ParityState state[2];
    const std::span<uint16_t> out = plane->row(row);
    for (uint64_t col = 0; col < f.width; ++col) {
      const int32_t step = decode_difference(in, state[col & 1]);
      out[col] = static_cast<uint16_t>(predict(*plane, row, col) + step);
    }
    if (in.overrun()) {
      info->error_code = status_code(kLoaderDataError);
      return;
    }
  }
  if (info->levels.needs_per_channel_black) equalise_black_levels(info, *plane);
}
