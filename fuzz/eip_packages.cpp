// EIP packages on arbitrary bytes: the zip directory walk that finds the raw member, then the
// member's identification as a file of its own, with the refusal renamed for the package. The
// record is released afterwards, so leaks and out-of-bounds accesses show up.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/file_limits.h"
#include "rawdecoder/eip_package.h"
#include "rawdecoder/record/image_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_on_one_thread();
  _QVImageInfo info;
  clear_image_info(&info);
  open_eip_package_on_bytes(std::span(data, size), &info, 0, 0, 0, 0, 0);
  release_image_info(&info);
  return 0;
}
