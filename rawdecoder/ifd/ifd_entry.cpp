#include "rawdecoder/ifd/ifd_entry.h"

#include <cstring>

#include "rawdecoder/image_info.h"
#include "rawdecoder/stream_reader.h"

uint32_t tiff_type_size(uint32_t type) {
  static constexpr uint8_t kSizes[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? kSizes[type] : 1;
}

void read_ifd_entry_header(int64_t base, _QVImageInfo* info, uint32_t* tag, uint32_t* type,
                           uint32_t* count, int64_t* next) {
  FILE* stream = info->ifp;
  *tag = read_u16(stream, info->order);
  *type = read_u16(stream, info->order);
  *count = read_u32(stream, info->order);
  const int64_t value_field = stream_tell(stream);
  *next = value_field + 4;
  if (uint64_t{tiff_type_size(*type)} * *count <= 4) return;
  const int64_t data = base + read_u32(stream, info->order);
  if (!stream_seek(stream, data)) fseeko(stream, 0, SEEK_END);
}

double read_tiff_float(_QVImageInfo* info, uint32_t type) {
  if (type == kTiffDouble) return read_f64(info->ifp, info->order);
  return read_f32(info->ifp, info->order);
}

uint16_t rotation_to_orientation(int32_t degrees) {
  static constexpr uint16_t kFromCode[8] = {1, 2, 4, 3, 5, 8, 6, 7};
  const uint16_t input = static_cast<uint16_t>(degrees);
  switch (static_cast<uint16_t>(input + 3600) % 360) {
    case 90:
      return 6;
    case 180:
      return 3;
    case 270:
      return 8;
    default:
      return input <= 7 ? kFromCode[input] : 1;
  }
}
