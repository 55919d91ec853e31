#include "rawdecoder/loaders/pentax_frame_decoder.h"

#include "rawdecoder/record/image_info.h"

namespace {

constexpr int kCodeLengthShift = 8;
constexpr uint16_t kDifferenceLengthMask = 0xFF;

}  // namespace

PentaxFrameDecoder::PentaxFrameDecoder(const uint16_t* lookup, std::span<const uint8_t> data,
                                       uint64_t coded)
    : lookup_(lookup), bits_(data), limit_bits_(uint64_t{data.size()} * 8), coded_(coded) {}

int32_t PentaxFrameDecoder::next_difference() {
  const uint16_t entry = lookup_[bits_.peek(kPentaxCodeBits)];
  const int code_length = entry >> kCodeLengthShift;
  if (code_length == 0) {
    bad_code_ = true;
    return 0;
  }
  bits_.read(code_length);
  const int length = entry & kDifferenceLengthMask;
  consumed_ += uint64_t(code_length + length);
  if (length == 0) return 0;
  const int32_t v = static_cast<int32_t>(bits_.read(length));
  return v < (1 << (length - 1)) ? v - ((1 << length) - 1) : v;
}

bool PentaxFrameDecoder::next_row(std::span<uint16_t> out) {
  uint16_t(&vertical)[2] = vertical_[row_ & 1];
  for (uint64_t c = 0; c < coded_; ++c) {
    const int32_t diff = next_difference();
    uint16_t& h = horizontal_[c & 1];
    if (c < 2) {
      vertical[c] = static_cast<uint16_t>(vertical[c] + diff);
      h = vertical[c];
    } else {
      h = static_cast<uint16_t>(h + diff);
    }
    if (c < out.size()) out[c] = h;
  }
  ++row_;
  return !bad_code_ && consumed_ <= limit_bits_;
}
