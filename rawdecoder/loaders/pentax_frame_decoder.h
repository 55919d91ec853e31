#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/codec/bit_reader.h"

struct _QVImageInfo;

// One frame of Pentax compressed data: per sample a Huffman code (looked up in the maker note's
// table, first_decode) announcing the bit length of a difference. The first two samples of a
// row are predicted from the first two of the row two above, the others from the previous
// sample of the same colour; all in 16-bit arithmetic.
class PentaxFrameDecoder {
 public:
  // `coded` samples per row; the stream may run to the end of `data` and no further.
  PentaxFrameDecoder(const uint16_t* lookup, std::span<const uint8_t> data, uint64_t coded);

  // Decodes the next row; its first `kept` samples (at most the coded ones) go to `out`. False
  // once a code that the table does not hold turns up or the stream runs past its data.
  bool next_row(std::span<uint16_t> out);

 private:
  int32_t next_difference();

  const uint16_t* lookup_;
  BitReader bits_;
  uint64_t limit_bits_;
  uint64_t consumed_ = 0;
  bool bad_code_ = false;
  uint64_t coded_;
  uint64_t row_ = 0;
  uint16_t vertical_[2][2] = {};
  uint16_t horizontal_[2] = {};
};
