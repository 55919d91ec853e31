// Canon CIFF (CRW) files on arbitrary bytes: identification (the heap reader and its colour
// entries) followed by the CRW loader; input that identifies as no CRW file is read as a bare
// heap and then decoded by the CRW loader with a small frame taken from its first bytes. One
// load per input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/identify/ciff_heap.h"
#include "rawdecoder/loaders/canon_crw_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

void read_heap_and_load(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  const uint8_t* b = bytes.data();
  info.order = b[0] & 1 ? 0x4949 : 0x4D4D;
  read_ciff_heap(&info, b[1] % 32, int64_t(bytes.size()) - b[1] % 32);
  info.geometry.raw_width = 8 * (1 + b[2] % 16);
  info.geometry.raw_height = 3 + b[3] % 24;
  info.geometry.left_margin = b[4] % 4;
  info.geometry.top_margin = b[5] % 3;
  info.geometry.width = info.geometry.raw_width - info.geometry.left_margin;
  info.geometry.height = info.geometry.raw_height - info.geometry.top_margin;
  info.canon.canon_crw_table = b[6] % 4 - 1;
  load_on_own_buffers(info, load_canon_crw_raw, info.geometry.width, info.geometry.height);
}

bool crw_loader(LoadRawFn loader) { return loader == load_canon_crw_raw; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 16, crw_loader, read_heap_and_load);
}
