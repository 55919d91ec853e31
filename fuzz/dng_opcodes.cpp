// The walk over a stored DNG opcode list for lens-correction opcodes, with the opcode count as
// stored and as capped by the list's size.
#include <cstddef>
#include <cstdint>
#include <span>

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/dng_opcodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _QVImageInfo info;
  clear_image_info(&info);
  for (bool count_limited_by_size : {false, true}) {
    read_lens_opcodes(std::span<const uint8_t>(data, size), count_limited_by_size, &info);
  }
  release_image_info(&info);
  return 0;
}
