// The IFD reader on arbitrary bytes: the chain at the header's offset is walked with its
// sub-IFDs, GPS IFD and blocks, then everything it gathered is released.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "rawdecoder/image_info.h"
#include "rawdecoder/stream_reader.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
  if (stream == nullptr) return 0;
  _QVImageInfo info;
  clear_image_info(&info);
  set_opening_defaults(&info);
  set_identification_defaults(&info);
  info.ifp = stream;
  info.order = static_cast<int16_t>(read_u16(stream, kByteOrderIntel));
  read_u16(stream, info.order);
  read_tiff_ifd_chain(0, read_u32(stream, info.order), &info);
  std::fclose(stream);
  info.ifp = nullptr;
  release_image_info(&info);
  return 0;
}
