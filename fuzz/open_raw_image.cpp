// The open entry on arbitrary bytes: each input becomes an anonymous file opened by path, and
// the record is released afterwards, so leaks and out-of-bounds accesses show up.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "rawdecoder/image_info.h"
#include "rawdecoder/open_raw_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int descriptor = memfd_create("open_raw_image_input", MFD_CLOEXEC);
  if (descriptor < 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(descriptor, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  if (written == size) {
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    _QVImageInfo info;
    clear_image_info(&info);
    open_raw_image(path.c_str(), &info, 0, false, 0, 0, 0, 0);
    release_image_info(&info);
  }
  close(descriptor);
  return 0;
}
