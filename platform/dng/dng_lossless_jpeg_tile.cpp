#include <vector>

#include "platform/codec/lossless_jpeg.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_tile_decoders.h"
#include "platform/dng/dng_tile_sample_writer.h"

void DecodeLosslessJpegTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                            dng_pixel_buffer& out) {
  if (data.empty()) ThrowBadFormat("Empty lossless JPEG tile");
  if (IsSequentialDctJpeg(data)) {
    DecodeSequentialDctTile(data, spec, out);
    return;
  }
  // The tile's bytes are the decoder's whole stream.
  DecompressInfo state;
  if (ljpeg_open(&state, data, false) != LjpegOpenResult::kReady) {
    ThrowBadFormat("Lossless JPEG header");
  }
  const uint64_t row_samples = uint64_t{spec.cols} * spec.planes;
  const uint64_t needed = row_samples * spec.rows;
  const uint64_t frame_row = ljpeg_row_samples(&state, false);
  const uint64_t frame = frame_row * static_cast<uint64_t>(state.image_height);
  // The frame holds the tile's samples in row order, whatever its own shape; a strip cut
  // short at the image's end may still be coded at full length.
  const bool same_count = frame == needed;
  const bool full_strip = frame_row == row_samples && frame > needed &&
                          static_cast<uint64_t>(state.image_height) <= spec.fullRows;
  if (!same_count && !full_strip) ThrowBadFormat("Lossless JPEG frame does not fit the tile");
  std::vector<uint16_t> decoded(frame);
  if (!ljpeg_set_output(&state, decoded, false)) ThrowBadFormat("Lossless JPEG frame");
  state.ssss16_extra_bits = ljpeg_ssss16_extra_bits_for(static_cast<int32_t>(spec.dngVersion));
  ljpeg_decode_rows(&state);
  if (state.status != 0) ThrowBadFormat("Lossless JPEG data");

  dng_tile_sample_writer(out, spec.rows, row_samples).Append(decoded.data(), decoded.size());
}
