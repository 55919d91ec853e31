#include "rawdecoder/record/kodak_difference_block.h"

#include <algorithm>

#include "platform/codec/byte_reader.h"

namespace {

constexpr int kMaxDifferenceBits = 12;

// Six 16-bit words carry eight 12-bit samples: the top nibbles of the words make the first
// two samples, their low 12 bits the other six.
void read_packed_block(int16_t* out, int n, ByteReader& in) {
  for (int i = 0; i < n; i += 8) {
    uint16_t r[6];
    for (uint16_t& word : r) word = in.u16();
    out[i] = static_cast<int16_t>((r[0] >> 12) << 8 | (r[2] >> 12) << 4 | r[4] >> 12);
    out[i + 1] = static_cast<int16_t>((r[1] >> 12) << 8 | (r[3] >> 12) << 4 | r[5] >> 12);
    for (int k = 0; k < 6; ++k) out[i + 2 + k] = static_cast<int16_t>(r[k] & 0xFFF);
  }
}

}  // namespace

int decode_kodak_difference_block(int16_t* out, int count, ByteReader& in) {
  const uint64_t start = in.position();
  const int n = (std::clamp(count, 0, kKodakBlockMaxValues) + 3) & ~3;
  uint8_t lengths[kKodakBlockMaxValues];
  for (int j = 0; j < n / 2; ++j) {
    const uint8_t codes = in.u8();
    lengths[2 * j] = codes & 15;
    lengths[2 * j + 1] = codes >> 4;
    if (lengths[2 * j] > kMaxDifferenceBits || lengths[2 * j + 1] > kMaxDifferenceBits) {
      in.seek(start);
      read_packed_block(out, n, in);
      return 1;
    }
  }
  // Two big-endian 16-bit words are appended above the bits held at each refill.
  uint64_t bitbuf = 0;
  int held = 0;
  if (n % 8 == 4) {
    const uint64_t high = in.u8();
    bitbuf = high << 8 | in.u8();
    held = 16;
  }
  for (int i = 0; i < n; ++i) {
    const int len = lengths[i];
    if (held < len) {
      const uint64_t b0 = in.u8(), b1 = in.u8();
      const uint64_t b2 = in.u8(), b3 = in.u8();
      bitbuf += b0 << (held + 8) | b1 << held | b2 << (held + 24) | b3 << (held + 16);
      held += 32;
    }
    int32_t value = static_cast<int32_t>(bitbuf & ((uint64_t{1} << len) - 1));
    bitbuf >>= len;
    held -= len;
    if (len > 0 && (value & (1 << (len - 1))) == 0) value -= (1 << len) - 1;
    out[i] = static_cast<int16_t>(value);
  }
  return 0;
}
