// Canon files on arbitrary bytes: identification (the CR3 boxes, the CR2 rules and their maker
// notes) followed by the Canon loader it chose; input that identifies as no Canon file goes
// straight to the CR2, dual-pixel or sRAW loader (picked by its eighth byte) with a small frame
// taken from its first bytes. One load per input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

bool canon_loader(LoadRawFn loader) {
  return loader == load_canon_cr2_raw || loader == load_canon_sraw_raw;
}

void load_directly(std::vector<uint8_t>& bytes, LoadRawFn loader) {
  _QVImageInfo info;
  clear_image_info(&info);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  const uint8_t* b = bytes.data();
  info.geometry.raw_width = info.geometry.width = 2 + (b[0] % 64) * 2;
  info.geometry.raw_height = info.geometry.height = 1 + b[1] % 32;
  info.canon.cr2_slice[0] = b[2] % 3;
  info.canon.cr2_slice[1] = b[3];
  info.canon.cr2_slice[2] =
      static_cast<uint16_t>(info.geometry.raw_width - info.canon.cr2_slice[0] * b[3]);
  info.canon.canon_black_margin = b[4] % 8;
  info.canon.canon_model_id = 0x80000200u + b[5];
  info.canon.data_length_canon_dual_pixel = b[6] & 1;
  for (uint16_t& m : info.canon.sraw_mul) m = 1024;
  const size_t samples = size_t(info.geometry.raw_width) * size_t(info.geometry.raw_height);
  std::vector<uint16_t> cfa(samples), dual(samples), rgb(samples * 4);
  info.cfa_pix = cfa.data();
  info.cfa_pix_canon_dual_pixel = dual.data();
  info.cfa_pix_size = samples * sizeof(uint16_t);
  info.img_pix = rgb.data();
  info.img_pix_size = rgb.size() * sizeof(uint16_t);
  loader(&info);
  info.cfa_pix = info.cfa_pix_canon_dual_pixel = info.img_pix = nullptr;
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 8, canon_loader, [](std::vector<uint8_t>& bytes) {
    constexpr LoadRawFn kDirect[] = {load_canon_cr2_raw, load_canon_dual_pixel_raw,
                                     load_canon_sraw_raw};
    load_directly(bytes, kDirect[bytes[7] % std::size(kDirect)]);
  });
}
