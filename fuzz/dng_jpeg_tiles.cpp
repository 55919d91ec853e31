// One DNG tile on arbitrary bytes through the sequential-DCT or the lossy-JPEG decoder; a
// header (fuzz/dng_jpeg_tiles_input.h) gives the tile's size, planes and depth.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include "fuzz/dng_jpeg_tiles_input.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_tag_types.h"
#include "platform/dng/dng_tile_decoders.h"

// Folds the header's bytes into a valid tile description, sizes a sample buffer from it and runs
// the decoder that the parity of the decoder byte picks. A dng_exception is an ordinary outcome
// for a malformed tile and is swallowed; any other exception escapes and counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JpegTileFuzzHeader h;
  if (size < sizeof h) return 0;
  std::memcpy(&h, data, sizeof h);
  dng_tile_spec spec;
  // The remainder plus one keeps a side within 1 to 64: a byte of 63 gives 64, and 64 gives 1
  // again.
  spec.rows = spec.fullRows = 1 + h.rows % kJpegTileFuzzMaxSide;
  spec.cols = 1 + h.cols % kJpegTileFuzzMaxSide;
  spec.planes = 1 + h.planes % kJpegTileFuzzMaxPlanes;
  spec.bitsPerSample = kJpegTileFuzzBits[h.bits % std::size(kJpegTileFuzzBits)];
  const uint32_t pixel_type = spec.bitsPerSample == 8 ? ttByte : ttShort;
  // At most 64 x 64 x 4 = 16384 samples. They take 16 bits each at every depth, so 8-bit output
  // fills only half of the buffer.
  std::vector<uint16_t> samples(uint64_t{spec.rows} * spec.cols * spec.planes);
  dng_pixel_buffer out(dng_rect(spec.rows, spec.cols), 0, spec.planes, pixel_type, samples.data());
  const std::span<const uint8_t> tile(data + sizeof h, size - sizeof h);
  try {
    if (h.decoder % 2 == 0) {
      if (IsSequentialDctJpeg(tile)) DecodeSequentialDctTile(tile, spec, out);
    } else {
      DecodeLossyJpegTile(tile, spec, out);
    }
  } catch (const dng_exception&) {
  }
  return 0;
}
