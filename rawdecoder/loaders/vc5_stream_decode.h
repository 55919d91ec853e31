#pragma once

#include <cstdint>
#include <span>

#include "rawdecoder/loaders/vc5_decoder.h"

// One VC-5 stream in memory decoded through the decoder's calls in their order (parameters for
// all parts the GoPro data uses and a full decode, the C library's allocator), its planes kept
// until the end of the object, which releases them, the bitstream and the decoder in that order.
class Vc5StreamDecode {
 public:
  Vc5StreamDecode(std::span<const uint8_t> stream, uint32_t pixel_format);
  ~Vc5StreamDecode();
  Vc5StreamDecode(const Vc5StreamDecode&) = delete;
  Vc5StreamDecode& operator=(const Vc5StreamDecode&) = delete;

  int32_t status() const { return status_; }
  // The size the stream declared.
  uint16_t width() const;
  uint16_t height() const;
  const vc5_unpacked_image& image() const { return image_; }

  // The mosaic into `buffer` (`height` rows `pitch_bytes` apart, `buffer_bytes` in all).
  int32_t unpack(uint16_t* buffer, uint64_t pitch_bytes, uint64_t buffer_bytes) const;

 private:
  vc5_parameters parameters_;
  vc5_stream stream_;
  vc5_bitstream bits_;
  vc5_unpacked_image image_;
  vc5_decoder decoder_;
  int32_t status_;
};
