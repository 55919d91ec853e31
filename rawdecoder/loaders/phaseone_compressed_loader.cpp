#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/phaseone_loaders.h"
#include "rawdecoder/loaders/phaseone_rows.h"
#include "rawdecoder/loaders/samsung_word_bits.h"

namespace {

constexpr int32_t kCurvedFormat = 5;  // small samples go through a square-law curve
constexpr uint16_t kCurvedLimit = 255;
constexpr int kAbsoluteLength = 14;  // a length that carries a whole 16-bit value
constexpr int kAbsoluteBits = 16;
constexpr int kMaxLengthPrefix = 5;
constexpr uint64_t kGroup = 8;
constexpr int kLengths[10] = {8, 7, 6, 9, 11, 10, 5, 12, 14, 13};

std::array<uint16_t, kCurvedLimit + 1> square_law_curve() {
  std::array<uint16_t, kCurvedLimit + 1> curve{};
  for (size_t i = 0; i < curve.size(); ++i) {
    curve[i] = static_cast<uint16_t>(std::floor(double(i * i) / 3.969 + 0.5));
  }
  return curve;
}

// A new length after up to five zero bits; no zero keeps the length.
void read_length(SamsungWordBits& bits, int& length) {
  int zeros = 0;
  while (zeros < kMaxLengthPrefix && bits.read(1) == 0) ++zeros;
  if (zeros > 0) length = kLengths[(zeros - 1) * 2 + int(bits.read(1))];
}

// One raw row, both parities predicted from the previous sample of their own.
void decode_row(SamsungWordBits& bits, std::vector<uint16_t>& row, bool curved,
                const std::array<uint16_t, kCurvedLimit + 1>& curve) {
  const uint64_t grouped = row.size() / kGroup * kGroup;
  int length[2] = {kAbsoluteLength, kAbsoluteLength};
  uint16_t predictor[2] = {0, 0};
  for (uint64_t c = 0; c < row.size(); ++c) {
    if (c >= grouped) {
      length[0] = length[1] = kAbsoluteLength;
    } else if (c % kGroup == 0) {
      read_length(bits, length[0]);
      read_length(bits, length[1]);
    }
    const int parity = int(c & 1);
    const int l = length[parity];
    if (l == kAbsoluteLength) {
      predictor[parity] = static_cast<uint16_t>(bits.read(kAbsoluteBits));
    } else {
      const int32_t step = int32_t(bits.read(l)) + 1 - (int32_t{1} << (l - 1));
      predictor[parity] = static_cast<uint16_t>(predictor[parity] + step);
    }
    const uint16_t sample = predictor[parity];
    row[c] = curved && sample <= kCurvedLimit ? curve[sample] : sample;
  }
}

}  // namespace

void load_phase_one_compressed_raw(_QVImageInfo* info) {
  const std::optional<PhaseOneFrame> out = phase_one_frame(info);
  if (!out) return;
  const RowFrame& f = out->frame;
  const std::optional<PhaseOneTables> tables = phase_one_tables(info, f);
  if (!tables) return;
  const bool curved = info->phase_one.ph1_format == kCurvedFormat;
  const auto curve = square_law_curve();
  // A row runs on to the end of the raw data, never into what the file holds after it.
  const auto data = data_in_view(info, info->data_offset, info->data_length);
  if (!data) return;
  const std::span<const uint8_t> raw_data = data->first(info->data_length);
  std::vector<uint16_t> row(f.raw_width);
  for (uint64_t raw_row = f.top_margin; raw_row < f.top_margin + f.height; ++raw_row) {
    if (loader_cancelled(info)) break;
    const uint64_t start = tables->strips[raw_row];
    if (start >= raw_data.size()) {
      info->error_code = kPhaseOneStripError;
      return;
    }
    SamsungWordBits bits(raw_data.subspan(start), info->order);
    decode_row(bits, row, curved, curve);
    if (bits.overrun()) {
      info->error_code = status_code(kLoaderDataError);
      return;
    }
    store_phase_one_row(*info, *out, *tables, raw_row, row);
  }
  finish_phase_one_compressed_load(info);
}
