#pragma once

#include <cstdint>

#include "platform/codec/byte_reader.h"

// The 8-byte TIFF header at the reader's position: the byte-order mark ("II" or "MM", taken as
// it stands), the magic number (not tested) and the first IFD's offset, read in that order.
// Bytes past the reader's end read as zeroes.
struct TiffHeader {
  int16_t order;
  uint32_t first_ifd_offset;
};

TiffHeader read_tiff_header(ByteReader header);
