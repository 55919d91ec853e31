/*
 * Unpacks an uncompressed strip or tile into the pixel buffer, row by row. The data's length is
 * compared with what the rows need before reading starts, because the helpers check no bounds
 * themselves. Float samples are widened to 32 bits; integer samples follow the buffer's pixel
 * type, where full-width ones are loaded whole and other depths are read as a packed bit stream.
 */
#include <cstring>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_tag_types.h"
#include "platform/dng/dng_tile_decoders.h"

namespace {

// A count above 4 would push the first bytes out of `v`. Bytes 12 34 (hex) give 0x1234 when
// big-endian and 0x3412 otherwise.
uint32_t load_bytes(const uint8_t* p, uint32_t count, bool big_endian) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < count; ++i) v = v << 8 | p[big_endian ? i : count - 1 - i];
  return v;
}

// Copying the bytes reinterprets the bits without breaking the aliasing rules.
float bits_to_float(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// IEEE half precision: 1 sign, 5 exponent (bias 15) and 10 fraction bits.
float half_to_float(uint32_t h) {
  const uint32_t sign = (h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1F;
  const uint32_t fraction = h & 0x3FF;
  // All ones in the exponent mean infinity or NaN, so the result's exponent is all ones too and
  // the fraction moves up from 10 to 23 bits.
  if (exponent == 0x1F) return bits_to_float(sign | 0x7F800000u | fraction << 13);
  // Zero and subnormals have no implicit leading one: the value is 2^-14 x fraction / 2^10.
  // Negating the magnitude keeps the sign of a zero.
  if (exponent == 0) {
    const float magnitude = static_cast<float>(fraction) * (1.0f / 16777216.0f);  // 2^-24
    return sign ? -magnitude : magnitude;
  }
  // 112 is the difference of the biases, 127 - 15: 0x3C00 has exponent 15, which becomes 127 and
  // gives 1.0.
  return bits_to_float(sign | (exponent + 112) << 23 | fraction << 13);
}

// The DNG 24-bit float: 1 sign, 7 exponent (bias 63) and 16 fraction bits.
float fp24_to_float(uint32_t v) {
  const uint32_t sign = (v & 0x800000u) << 8;
  const uint32_t exponent = (v >> 16) & 0x7F;
  const uint32_t fraction = v & 0xFFFF;
  if (exponent == 0x7F) return bits_to_float(sign | 0x7F800000u | fraction << 7);
  if (exponent == 0) {
    // 2^-62 x fraction / 2^16
    const float magnitude = static_cast<float>(fraction) * 0x1p-78f;
    return sign ? -magnitude : magnitude;
  }
  // Rebiased by 127 - 63 = 64: 0x3F0000 has exponent 63 and gives 1.0.
  return bits_to_float(sign | (exponent + 64) << 23 | fraction << 7);
}

template <class T>
void unpack_bits(const uint8_t* src, uint64_t samples, uint32_t bits, T* dst) {
  // Bytes enter at the low end and samples leave from the high end: at 12 bits, AB CD EF gives
  // 0xABC and then 0xDEF. At most bits + 7 bits are pending, so samples of up to 32 bits fit; the
  // mask removes bits already used.
  uint64_t buffer = 0;
  uint32_t held = 0;
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  for (uint64_t i = 0; i < samples; ++i) {
    while (held < bits) {
      buffer = buffer << 8 | *src++;
      held += 8;
    }
    held -= bits;
    dst[i] = static_cast<T>((buffer >> held) & mask);
  }
}

template <class T>
void load_whole(const uint8_t* src, uint64_t samples, bool big_endian, T* dst) {
  for (uint64_t i = 0; i < samples; ++i) {
    dst[i] = static_cast<T>(load_bytes(src + i * sizeof(T), sizeof(T), big_endian));
  }
}

void load_floats(const uint8_t* src, uint64_t samples, uint32_t bits, bool big_endian, float* dst) {
  const uint32_t bytes = bits / 8;
  for (uint64_t i = 0; i < samples; ++i) {
    const uint32_t v = load_bytes(src + i * bytes, bytes, big_endian);
    dst[i] = bits == 16 ? half_to_float(v) : bits == 24 ? fp24_to_float(v) : bits_to_float(v);
  }
}

}  // namespace

void DecodeUncompressedTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                            dng_pixel_buffer& out) {
  // Five samples of 12 bits make 60 bits, so such a row takes 8 bytes. Each row is unpacked by a
  // separate call, which skips the padding bits.
  const uint64_t samples = uint64_t{spec.cols} * spec.planes;
  const uint32_t bits = spec.bitsPerSample;
  // Rows start on byte boundaries; packed samples fill bytes from the high bit.
  const uint64_t row_bytes = (samples * bits + 7) / 8;
  if (data.size() < row_bytes * spec.rows) ThrowBadFormat("Uncompressed tile cut short");
  const bool is_float = spec.sampleFormat == 3;
  for (uint32_t r = 0; r < spec.rows; ++r) {
    const uint8_t* src = data.data() + r * row_bytes;
    void* dst = out.DirtyPixel(out.fArea.t + static_cast<int32_t>(r), out.fArea.l, out.fPlane);
    if (is_float) {
      if (out.fPixelType != ttFloat) ThrowProgramError("Float data needs FLOAT pixels");
      load_floats(src, samples, bits, spec.bigEndian, static_cast<float*>(dst));
      continue;
    }
    switch (out.fPixelType) {
      case ttByte:
        if (bits == 8) {
          std::memcpy(dst, src, samples);
        } else {
          unpack_bits(src, samples, bits, static_cast<uint8_t*>(dst));
        }
        break;
      case ttShort:
        if (bits == 16) {
          load_whole(src, samples, spec.bigEndian, static_cast<uint16_t*>(dst));
        } else {
          // Packed samples are read from the high bit down whatever spec.bigEndian says; the byte
          // order matters just for full-width samples.
          unpack_bits(src, samples, bits, static_cast<uint16_t*>(dst));
        }
        break;
      case ttLong:
        if (bits == 32) {
          load_whole(src, samples, spec.bigEndian, static_cast<uint32_t*>(dst));
        } else {
          unpack_bits(src, samples, bits, static_cast<uint32_t*>(dst));
        }
        break;
      default:
        ThrowProgramError("Unexpected pixel type");
    }
  }
}
