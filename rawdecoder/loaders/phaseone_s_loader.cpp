#include <algorithm>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/phaseone_loaders.h"
#include "rawdecoder/loaders/phaseone_rows.h"
#include "rawdecoder/loaders/samsung_word_bits.h"

namespace {

constexpr uint64_t kIiqSGroupSamples = 8;
constexpr int kRawBits = 14;
constexpr int kRawLength = 9;   // the length that carries a whole 14-bit value
constexpr int kMaxLength = 16;  // lengths beyond any real stream are held here
constexpr int kHeaderBits = 16;
constexpr uint32_t kShiftMask = 7;

// The length after a prefix code that gives it outright.
int coded_length(SamsungWordBits& bits) {
  if (bits.read(1)) return bits.read(1) ? 2 : 3;
  if (bits.read(1)) return bits.read(1) ? 4 : 1;
  if (bits.read(1)) return bits.read(1) ? 5 : 6;
  static constexpr int kLastLengths[4] = {9, 8, 0, 7};
  return kLastLengths[bits.read(2)];
}

void update_length(SamsungWordBits& bits, int& length) {
  const uint32_t selector = bits.read(2);
  length =
      selector == 0 ? coded_length(bits) : std::clamp(length + int(selector) - 2, 0, kMaxLength);
}

// A difference coded in `length` bits with `extra` of them below the base shift; a length below
// the extra bits shifts the difference down instead of up.
uint16_t coded_sample(SamsungWordBits& bits, uint16_t predictor, int shift, int length, int extra) {
  if (length == kRawLength) return static_cast<uint16_t>(bits.read(kRawBits));
  const int64_t d = bits.read(shift + extra);
  const int scale = length - extra;
  const int64_t scaled = scale >= 0 ? d << scale : d >> -scale;
  const int bias_bits = shift + length - 1;
  const int64_t bias = bias_bits >= 0 ? (int64_t{1} << bias_bits) - 1 : 0;
  return static_cast<uint16_t>(predictor + scaled - bias);
}

void decode_row(SamsungWordBits& bits, std::vector<uint16_t>& row) {
  const int shift = int(bits.read(kHeaderBits) & kShiftMask);
  uint16_t predictor[2] = {0, 0};
  int length[2] = {0, 0};
  const uint64_t groups = row.size() / kIiqSGroupSamples;
  for (uint64_t g = 0; g < groups; ++g) {
    update_length(bits, length[0]);
    update_length(bits, length[1]);
    const int extra = bits.read(1) ? 0 : int(bits.read(2)) + 1;
    for (uint64_t i = 0; i < kIiqSGroupSamples; ++i) {
      const uint64_t parity = i & 1;
      predictor[parity] = coded_sample(bits, predictor[parity], shift, length[parity], extra);
      row[g * kIiqSGroupSamples + i] = predictor[parity];
    }
  }
  for (uint64_t c = groups * kIiqSGroupSamples; c < row.size(); ++c) {
    row[c] = static_cast<uint16_t>(bits.read(kRawBits));
  }
}

}  // namespace

void load_phase_one_compressed2_raw(_QVImageInfo* info) {
  const std::optional<PhaseOneFrame> out = phase_one_frame(info);
  if (!out) return;
  const RowFrame& f = out->frame;
  const std::optional<PhaseOneTables> tables = phase_one_tables(info, f);
  if (!tables) return;
  // Every row ends where the next begins, the last at the end of the raw data.
  const auto data = data_in_view(info, info->data_offset, info->data_length);
  if (!data) return;
  std::vector<uint16_t> row(f.raw_width);
  for (uint64_t raw_row = f.top_margin; raw_row < f.top_margin + f.height; ++raw_row) {
    if (loader_cancelled(info)) break;
    const uint64_t start = tables->strips[raw_row];
    const uint64_t end =
        raw_row + 1 < f.raw_height ? tables->strips[raw_row + 1] : uint64_t{info->data_length};
    if (start >= end || end > info->data_length) {
      info->error_code = kPhaseOneStripError;
      return;
    }
    SamsungWordBits bits(data->subspan(start, end - start), kByteOrderIntel);
    decode_row(bits, row);
    if (bits.overrun()) {
      info->error_code = status_code(kLoaderDataError);
      return;
    }
    store_phase_one_row(*info, *out, *tables, raw_row, row);
  }
  finish_phase_one_compressed_load(info);
}
