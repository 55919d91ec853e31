/*
 * Decodes the TIFF header, setting the byte order before the fields that depend on it.
 */
#include "rawdecoder/ifd/tiff_header.h"

TiffHeader read_tiff_header(ByteReader header) {
  const auto order = static_cast<int16_t>(header.u16());
  header.set_order(order);
  header.u16();  // the magic number
  return {order, header.u32()};
}
