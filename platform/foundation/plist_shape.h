#pragma once

#include <cstdint>
#include <span>

namespace foundation {

// libplist builds and frees its trees recursively, so a small hostile file can exhaust the
// stack (deep nesting) or time and memory (many nodes). This check runs before libplist sees
// XML bytes: true when the nesting stays within max_depth and the elements within max_nodes.
bool xml_property_list_shape_is_bounded(std::span<const uint8_t> bytes, int max_depth,
                                        uint64_t max_nodes);

}  // namespace foundation
