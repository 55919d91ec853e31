// The open entry on arbitrary bytes: each input is opened as a file's bytes in memory, under a
// path where no companion file lies, and the record is released afterwards, so leaks and
// out-of-bounds accesses show up.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/file_limits.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_on_one_thread();
  if (size == 0) return 0;
  _QVImageInfo info;
  clear_image_info(&info);
  open_raw_image_on_bytes(std::span(data, size), "/nonexistent/fuzz/input.raw", &info, 0, false, 0,
                          0, 0, 0);
  release_image_info(&info);
  return 0;
}
