// The IFD reader on arbitrary bytes: the chain at the header's offset is walked with its
// sub-IFDs, GPS IFD and blocks, then everything it gathered is released.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/tiff_chain_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  _QVImageInfo info;
  read_tiff_chain_record(bytes, info);
  release_image_info(&info);
  return 0;
}
