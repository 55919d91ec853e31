// Kodak's compression 262: 8-bit values predicted from their neighbours in strips of 32 rows,
// the differences coded with two fixed Huffman trees chosen by the checkerboard position.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/byte_order.h"
#include "platform/codec/decode_tree.h"
#include "rawdecoder/loaders/kodak_bit_stream.h"
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/curve_table.h"

namespace {

constexpr uint64_t kStripRows = 32;
constexpr uint64_t kStripEntryBytes = 4;

// DHT-style: 16 counts of the codes of length 1 to 16, then the symbols in code order.
constexpr std::array<uint8_t, 26> kEvenTree = {0, 1, 5, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr std::array<uint8_t, 26> kOddTree = {0, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

int32_t clamp_to_int32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

void load_kodak_262_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.raw_height, f.width, f.width);
  if (!plane) return;
  const uint64_t strips = (f.raw_height + 63) >> 5;
  const auto table = data_in_view(info, info->data_offset, strips * kStripEntryBytes);
  if (!table) return;
  // Every value takes at least two bits, so a strip's rows need that much of the file before
  // their prediction buffer is made.
  if (f.raw_width * std::min(f.raw_height, kStripRows) / 4 > info->file_bytes_size) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  uint16_t curve[kCurveTableSize];
  read_curve_table(curve, info);
  DecodeTreePool pool;
  std::array<DecodeTreePool::Root, 2> trees{};
  pool.build(kEvenTree, &trees[0]);
  pool.build(kOddTree, &trees[1]);
  const int64_t width = int64_t(f.raw_width);
  std::vector<uint8_t> predicted(f.raw_width * kStripRows);
  std::optional<KodakBitStream> in;
  start_from_original_levels(info);
  int64_t black = info->levels.black;
  int64_t p = 0;
  for (uint64_t r = 0; r < f.raw_height; ++r) {
    if (loader_cancelled(info)) return;
    if (r % kStripRows == 0) {
      if (in && in->past_end()) break;
      const int64_t offset =
          load_u32(table->data() + r / kStripRows * kStripEntryBytes, kByteOrderMotorola);
      const auto strip = file_bytes_from(info, offset);
      if (!strip) {
        info->error_code = status_code(kLoaderDataError);
        return;
      }
      in.emplace(*strip, KodakBitStream::AfterFf::kSkipped);
      p = 0;
    }
    const std::span<uint16_t> out = plane->row(r);
    for (int64_t c = 0; c < width; ++c, ++p) {
      const int64_t chess = int64_t((r + uint64_t(c)) & 1);
      int64_t a = chess ? p - 2 : p - width - 1;
      int64_t b = chess ? p - 2 * width : p - width + 1;
      if (c <= chess) a = -1;
      if (a < 0) a = b;
      if (b < 0) b = a;
      if (a < 0 && c > 1) a = b = p - 2;
      const int32_t prediction = a < 0 ? 0 : (predicted[size_t(a)] + predicted[size_t(b)]) >> 1;
      const int length = pool.walk(trees[size_t(chess)], *in);
      int32_t difference = 0;
      if (length > 0) {
        const int32_t v = int32_t(in->read(length));
        difference = (v & (1 << (length - 1))) ? v : v - ((1 << length) - 1);
      }
      predicted[size_t(p)] = static_cast<uint8_t>(prediction + difference);
      const uint16_t value = curve[predicted[size_t(p)]];
      if (uint64_t(c) >= f.left_margin && uint64_t(c) - f.left_margin < f.width) {
        out[uint64_t(c) - f.left_margin] = value;
      } else {
        black += value;
      }
    }
  }
  if (in && in->past_end()) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  if (f.width < f.raw_width && f.height > 0) black /= int64_t((f.raw_width - f.width) * f.height);
  info->levels.black = clamp_to_int32(black);
}
