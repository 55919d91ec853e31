// Canon files on arbitrary bytes: identification (the CR3 boxes, the CR2 rules and their maker
// notes) followed by the Canon loader it chose, and the CR2, dual-pixel and sRAW loaders run
// straight on the bytes with a small frame taken from the first bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "rawdecoder/format_identification.h"
#include "rawdecoder/image_info.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/stream_reader.h"

namespace {

// Frames larger than this are not worth the fuzzer's time.
constexpr int64_t kMaxSamples = int64_t{1} << 22;

bool canon_loader(LoadRawFn loader) {
  return loader == load_canon_cr2_raw || loader == load_canon_sraw_raw;
}

void identify_and_load(std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  set_opening_defaults(&info);
  info.ifp = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!info.ifp) return;
  const bool identified = identify_raw_format(&info) == kStatusSuccess;
  if (identified && canon_loader(info.load_raw) &&
      int64_t{info.raw_width} * info.raw_height * 2 <= kMaxSamples &&
      int64_t{info.width} * info.height * 2 <= kMaxSamples &&
      prepare_load_buffers(&info) == kStatusSuccess) {
    info.error_code = 0;
    if (stream_seek(info.ifp, info.data_offset)) info.load_raw(&info);
    release_load_buffers(&info);
  }
  std::fclose(info.ifp);
  info.ifp = nullptr;
  release_image_info(&info);
}

void load_directly(std::vector<uint8_t>& bytes, LoadRawFn loader) {
  _QVImageInfo info;
  clear_image_info(&info);
  info.ifp = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!info.ifp) return;
  const uint8_t* b = bytes.data();
  info.raw_width = info.width = 2 + (b[0] % 64) * 2;
  info.raw_height = info.height = 1 + b[1] % 32;
  info.cr2_slice[0] = b[2] % 3;
  info.cr2_slice[1] = b[3];
  info.cr2_slice[2] = static_cast<uint16_t>(info.raw_width - info.cr2_slice[0] * b[3]);
  info.canon_black_margin = b[4] % 8;
  info.canon_model_id = 0x80000200u + b[5];
  info.data_length_canon_dual_pixel = b[6] & 1;
  for (uint16_t& m : info.sraw_mul) m = 1024;
  const size_t samples = size_t(info.raw_width) * size_t(info.raw_height);
  std::vector<uint16_t> cfa(samples), dual(samples), rgb(samples * 4);
  info.cfa_pix = cfa.data();
  info.cfa_pix_canon_dual_pixel = dual.data();
  info.cfa_pix_size = samples * sizeof(uint16_t);
  info.img_pix = rgb.data();
  info.img_pix_size = rgb.size() * sizeof(uint16_t);
  loader(&info);
  std::fclose(info.ifp);
  info.ifp = nullptr;
  info.cfa_pix = info.cfa_pix_canon_dual_pixel = info.img_pix = nullptr;
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  identify_and_load(bytes);
  for (LoadRawFn loader : {load_canon_cr2_raw, load_canon_dual_pixel_raw, load_canon_sraw_raw}) {
    load_directly(bytes, loader);
  }
  return 0;
}
