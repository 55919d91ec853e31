// The lossless-JPEG decoders on arbitrary bytes. The first byte picks the path: the row
// decoder, its scaled YCbCr variant, the tree-coded loader (with or without Canon slices) or the
// Hasselblad loader; the rest is the stream.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/file_limits.h"
#include "platform/codec/byte_order.h"
#include "platform/codec/lossless_jpeg.h"
#include "rawdecoder/loaders/lossless_jpeg_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

void decode_stream(std::span<const uint8_t> bytes, bool scaled) {
  DecompressInfo info;
  if (ljpeg_open(&info, bytes, scaled) != LjpegOpenResult::kReady) return;
  const uint64_t samples = ljpeg_row_samples(&info, scaled) * uint64_t(info.image_height);
  if (samples > kFuzzMaxSamples) return;
  std::vector<uint16_t> out(samples);
  if (!ljpeg_set_output(&info, out, scaled)) return;
  info.ssss16_extra_bits = 1;
  if (scaled) {
    ljpeg_decode_rows_scaled(&info, 1.5f, 1.0f, 0.5f);
  } else {
    ljpeg_decode_rows(&info);
  }
}

void run_loader(std::span<const uint8_t> bytes, uint8_t mode) {
  _QVImageInfo info;
  clear_image_info(&info);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  info.order = kByteOrderIntel;
  std::vector<uint16_t> cfa(48 * 32);
  info.geometry.raw_width = info.geometry.width = 48;
  info.geometry.raw_height = info.geometry.height = 32;
  info.cfa_pix = cfa.data();
  info.cfa_pix_size = cfa.size() * sizeof(uint16_t);
  if (mode == 3) {
    info.canon.cr2_slice[0] = 2;
    info.canon.cr2_slice[1] = 16;
    info.canon.cr2_slice[2] = 16;
    info.dng.dng_version = 0x01000000;
  }
  if (mode == 4) {
    load_hasselblad_compressed_raw(&info);
  } else {
    load_lossless_jpeg_raw(&info);
  }
  info.cfa_pix = nullptr;
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0] % 5;
  if (mode <= 1) {
    decode_stream({data + 1, size - 1}, mode == 1);
    return 0;
  }
  run_loader({data + 1, size - 1}, mode);
  return 0;
}
