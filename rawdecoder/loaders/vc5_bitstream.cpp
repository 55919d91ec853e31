#include "rawdecoder/loaders/vc5_bitstream.h"

namespace {

uint32_t next_word(vc5_bitstream* bits) {
  vc5_stream* stream = bits->stream;
  if (stream == nullptr || stream->position > stream->size ||
      stream->size - stream->position < kVc5WordBytes) {
    bits->error = kVc5EndOfData;
    return 0;
  }
  const uint8_t* at = stream->block + stream->position;
  stream->position += kVc5WordBytes;
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

}  // namespace

int32_t vc5_open_memory_stream(vc5_stream* stream, const uint8_t* block, uint64_t size) {
  if (stream == nullptr) return status_code(kVc5NullArgument);
  *stream = {kVc5MemoryStream, block, block != nullptr ? size : 0, 0};
  return status_code(kVc5Ok);
}

int32_t vc5_bitstream_init(vc5_bitstream* bitstream) {
  if (bitstream == nullptr) return status_code(kVc5NullArgument);
  *bitstream = {};
  return status_code(kVc5Ok);
}

int32_t vc5_bitstream_attach(vc5_bitstream* bitstream, vc5_stream* stream) {
  if (bitstream == nullptr) return status_code(kVc5NullArgument);
  bitstream->stream = stream;
  return status_code(kVc5Ok);
}

int32_t vc5_bitstream_release(vc5_bitstream*) { return status_code(kVc5Ok); }

uint32_t vc5_get_bits(vc5_bitstream* bits, int n) {
  if (n <= 0 || n > kVc5WordBits) return 0;
  if (bits->count >= n) {
    const uint32_t value = n == kVc5WordBits ? bits->buffer : bits->buffer >> (kVc5WordBits - n);
    bits->buffer = n == kVc5WordBits ? 0 : bits->buffer << n;
    bits->count -= n;
    return value;
  }
  // The bits held, then the rest from a new word.
  const int held = bits->count;
  const uint32_t high = held == 0 ? 0 : bits->buffer >> (kVc5WordBits - held);
  const int rest = n - held;
  const uint32_t word = next_word(bits);
  const uint32_t low = word >> (kVc5WordBits - rest);
  bits->buffer = rest == kVc5WordBits ? 0 : word << rest;
  bits->count = kVc5WordBits - rest;
  return rest == kVc5WordBits ? low : (high << rest) | low;
}

void vc5_skip_bytes(vc5_bitstream* bits, uint64_t bytes) {
  vc5_stream* stream = bits->stream;
  if (stream == nullptr) return;
  // Past the end the position stays past it, so the next word read reports the end.
  stream->position = bytes > UINT64_MAX - stream->position ? UINT64_MAX : stream->position + bytes;
}

void vc5_realign(vc5_bitstream* bits) {
  vc5_get_bits(bits, bits->count % 8);
  const uint64_t position = bits->stream != nullptr ? bits->stream->position : 0;
  for (uint64_t k = position + uint64_t(bits->count) / 8; k % kVc5WordBytes != 0; ++k) {
    vc5_get_bits(bits, 8);
  }
}

Vc5Segment vc5_read_segment(vc5_bitstream* bits) {
  const uint32_t tag = vc5_get_bits(bits, 16);
  const uint32_t value = vc5_get_bits(bits, 16);
  return {static_cast<int16_t>(static_cast<uint16_t>(tag)), static_cast<uint16_t>(value)};
}
