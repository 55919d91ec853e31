#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/foundation/property_list.h"

namespace foundation {

// What a binary property list may expand to. Objects can be shared by any number of parents,
// so a small file can describe a huge tree; shared objects count at each use.
struct BinaryPropertyListLimits {
  int max_depth = 0;
  uint64_t max_nodes = 0;          // values, dictionary keys included
  uint64_t max_payload_bytes = 0;  // the bytes of all strings and data together
};

// Reads a binary property list ("bplist00") without handing a byte of it to another library.
// nullopt when a table, offset, count or reference does not fit the file, when a reference
// closes a cycle, when the tree would pass `limits`, for object kinds outside PlistValue (null,
// fill, sets), for dictionary keys that are not strings, and for strings that hold U+0000 or
// are not valid UTF-16. Integers keep their 64 bits (the low ones of a 128-bit integer); a UID
// reads as {"CF$UID": n}.
std::optional<PlistValue> parse_binary_property_list(std::span<const uint8_t> bytes,
                                                     const BinaryPropertyListLimits& limits);

}  // namespace foundation
