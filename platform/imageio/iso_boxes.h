#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/codec/byte_reader.h"

// ISO base-media boxes, as HEIF files and JPEG XL containers hold them: a 32-bit big-endian size
// (1: a 64-bit size follows the type; 0: the box runs to the file's end) and a four-character
// type, then the payload.
namespace image_source_formats {

inline constexpr uint64_t kIsoBoxHeaderBytes = 8;
inline constexpr uint64_t kIsoLargeBoxHeaderBytes = 16;

struct IsoBoxHeader {
  uint32_t type = 0;
  uint64_t header_bytes = 0;
  uint64_t size = 0;  // the whole box's, header included
};

// The header of the box at the reader's position, which the reader then stands after; a box
// that runs to the end takes the rest of the reader. Nullopt when the header itself is cut.
std::optional<IsoBoxHeader> read_iso_box_header(ByteReader& in);

// One past the last byte the top-level boxes declare, walking from `start`: past the file's end
// when the file ends inside a box or a box's header. A size smaller than its header stops the
// walk where that box begins, as nothing after it can be told.
uint64_t declared_boxes_end(std::span<const uint8_t> bytes, uint64_t start = 0);

}  // namespace image_source_formats
