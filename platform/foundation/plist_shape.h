#pragma once

#include <cstdint>
#include <span>

namespace foundation {

// libplist builds and frees its trees recursively and copies a binary object once for every
// reference to it, so a small hostile file can exhaust the stack (deep nesting) or time and
// memory (objects shared at every level). This check runs before libplist sees the bytes:
// true when the nesting stays within max_depth and the tree (shared objects counted at each
// use) within max_nodes. Binary input whose tables are inconsistent, or with a dictionary key
// holding a NUL character (libplist asserts on reading one), also gives false.
bool property_list_shape_is_bounded(std::span<const uint8_t> bytes, int max_depth,
                                    uint64_t max_nodes);

}  // namespace foundation
