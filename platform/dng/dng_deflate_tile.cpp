/*
 * Decodes a Deflate-compressed tile. The data are inflated to exactly the size the tile's samples
 * need, unpacked into the pixel buffer by DecodeUncompressedTile, and freed of their predictor.
 * Floating-point predictors work on bytes and are undone before unpacking; horizontal differences
 * work on sample values and are undone in the buffer afterwards.
 */
#include <limits>
#include <vector>

#include <zlib.h>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_ifd.h"
#include "platform/dng/dng_tag_types.h"
#include "platform/dng/dng_tile_decoders.h"

namespace {

// How many pixels back each predictor takes its prediction from.
uint32_t predictor_pixels(uint32_t predictor) {
  // The default also covers the null predictor, for which DecodeDeflateTile never uses the result.
  switch (predictor) {
    case cpHorizontalDifferenceX2:
    case cpFloatingPointX2:
      return 2;
    case cpHorizontalDifferenceX4:
    case cpFloatingPointX4:
      return 4;
    default:
      return 1;
  }
}

bool is_float_predictor(uint32_t predictor) {
  return predictor == cpFloatingPoint || predictor == cpFloatingPointX2 ||
         predictor == cpFloatingPointX4;
}

std::vector<uint8_t> inflate_exactly(std::span<const uint8_t> data, uint64_t size) {
  // zlib counts bytes in uInt, so a larger size would be cut short by the casts below.
  if (data.size() > std::numeric_limits<uInt>::max() || size > std::numeric_limits<uInt>::max()) {
    ThrowBadFormat("Deflate tile too large");
  }
  std::vector<uint8_t> out(size);
  // Zeroed allocator fields make zlib use its default allocation functions.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) ThrowMemoryFull();
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(size);
  // All output space is offered at once. If the stream holds more than the tile, inflate stops
  // with Z_BUF_ERROR and a full buffer, which is accepted below.
  const int result = inflate(&z, Z_FINISH);
  const bool filled = z.avail_out == 0;
  // Frees zlib's state before the check that may throw.
  inflateEnd(&z);
  // Data that end early, or are damaged, fail; bytes beyond the tile's samples are ignored.
  if (!filled || (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK)) {
    ThrowBadFormat("Deflate data damaged or short");
  }
  return out;
}

// Floating-point predictors: each row was split into byte planes (most significant bytes of
// all samples first) and the bytes differenced; undo both, leaving big-endian samples.
std::vector<uint8_t> undo_float_predictor(const std::vector<uint8_t>& coded,
                                          const dng_tile_spec& spec) {
  const uint32_t bytes = spec.bitsPerSample / 8;
  const uint64_t samples = uint64_t{spec.cols} * spec.planes;
  const uint64_t row_bytes = samples * bytes;
  // The distance is in bytes and the differencing ignores plane borders: the first bytes of one
  // byte plane are predicted from the end of the plane before it.
  const uint64_t stride = uint64_t{spec.planes} * predictor_pixels(spec.predictor);
  std::vector<uint8_t> plain(coded.size());
  std::vector<uint8_t> row(row_bytes);
  for (uint64_t r = 0; r < spec.rows; ++r) {
    const uint8_t* src = coded.data() + r * row_bytes;
    for (uint64_t i = 0; i < row_bytes; ++i) {
      // Uses bytes of this row that are already restored, so it must run left to right. Sums wrap
      // modulo 256: 250 + 10 gives 4.
      row[i] = static_cast<uint8_t>(src[i] + (i >= stride ? row[i - stride] : 0));
    }
    uint8_t* dst = plain.data() + r * row_bytes;
    for (uint64_t s = 0; s < samples; ++s) {
      // With two 32-bit samples in a row, byte 2 of sample 1 is taken from 2 * 2 + 1 = 5 and goes
      // to 1 * 4 + 2 = 6.
      for (uint32_t b = 0; b < bytes; ++b) dst[s * bytes + b] = row[b * samples + s];
    }
  }
  return plain;
}

template <class T>
void undo_horizontal_difference(dng_pixel_buffer& out, const dng_tile_spec& spec) {
  const uint64_t samples = uint64_t{spec.cols} * spec.planes;
  const uint64_t stride = uint64_t{spec.planes} * predictor_pixels(spec.predictor);
  for (uint32_t r = 0; r < spec.rows; ++r) {
    T* row = out.DirtyPixel_T<T>(out.fArea.t + static_cast<int32_t>(r), out.fArea.l, out.fPlane);
    // The first `stride` samples are stored as they are. The row is treated as one contiguous run
    // with its planes interleaved, and sums wrap at the width of T.
    for (uint64_t i = stride; i < samples; ++i) row[i] = static_cast<T>(row[i] + row[i - stride]);
  }
}

}  // namespace

void DecodeDeflateTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                       dng_pixel_buffer& out) {
  const uint64_t samples = uint64_t{spec.cols} * spec.planes;
  // Rows are padded to whole bytes: three 12-bit samples are 36 bits and take 5 bytes.
  const uint64_t row_bytes = (samples * spec.bitsPerSample + 7) / 8;
  std::vector<uint8_t> plain = inflate_exactly(data, row_bytes * spec.rows);
  dng_tile_spec stored = spec;
  if (is_float_predictor(spec.predictor)) {
    plain = undo_float_predictor(plain, spec);
    // undo_float_predictor puts the most significant byte first whatever the file's byte order, so
    // the copied spec has to say so.
    stored.bigEndian = true;
  }
  DecodeUncompressedTile(plain, stored, out);
  if (spec.predictor == cpNullPredictor || is_float_predictor(spec.predictor)) return;
  switch (out.fPixelType) {
    case ttByte:
      undo_horizontal_difference<uint8_t>(out, spec);
      break;
    case ttShort:
      undo_horizontal_difference<uint16_t>(out, spec);
      break;
    case ttLong:
      undo_horizontal_difference<uint32_t>(out, spec);
      break;
    default:
      ThrowBadFormat("Predictor for this sample type");
  }
}
