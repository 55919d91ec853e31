#pragma once

#include <cstdint>
#include <span>

// ISO base-media boxes, as HEIF files and JPEG XL containers hold them: a 32-bit big-endian size
// (1: a 64-bit size follows the type; 0: the box runs to the file's end) and a four-character
// type, then the payload.
namespace image_source_formats {

// One past the last byte the top-level boxes declare, walking from `start`: past the file's end
// when the file ends inside a box or a box's header. A size smaller than its header stops the
// walk where that box begins, as nothing after it can be told.
uint64_t declared_boxes_end(std::span<const uint8_t> bytes, uint64_t start = 0);

}  // namespace image_source_formats
