/*
 * Decodes single 12-byte directory entries, with the type sizes and orientation codes needed to
 * interpret them.
 */
#include "rawdecoder/ifd/ifd_entry.h"

uint32_t tiff_type_size(uint32_t type) {
  static constexpr uint8_t kSizes[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? kSizes[type] : 1;
}

IfdEntry read_ifd_entry(ByteReader& directory, int64_t position) {
  IfdEntry entry{};
  entry.tag = directory.u16();
  entry.type = directory.u16();
  entry.count = directory.u32();
  directory.read_bytes(entry.value, sizeof entry.value);
  entry.position = position;
  return entry;
}

uint16_t rotation_to_orientation(int32_t degrees) {
  static constexpr uint16_t kFromCode[8] = {1, 2, 4, 3, 5, 8, 6, 7};
  const uint16_t input = static_cast<uint16_t>(degrees);
  // The sum is cut back to 16 bits before the remainder, which makes negative angles work: -90 is
  // held as 65446, plus 3600 wraps to 3510, and 3510 % 360 is 270.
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
