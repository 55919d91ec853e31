#include "platform/foundation/plist_shape.h"

#include <cstring>
#include <string_view>

namespace foundation {
namespace {

bool starts_with(std::span<const uint8_t> bytes, uint64_t at, std::string_view text) {
  return at + text.size() <= bytes.size() &&
         std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

}  // namespace

// Counts elements and tracks <array>/<dict> nesting; text inside comments is counted too,
// which can only make the estimate larger.
bool xml_property_list_shape_is_bounded(std::span<const uint8_t> bytes, int max_depth,
                                        uint64_t max_nodes) {
  int64_t depth = 0;
  uint64_t nodes = 0;
  for (uint64_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '<') continue;
    if (starts_with(bytes, i + 1, "/array") || starts_with(bytes, i + 1, "/dict")) {
      --depth;
      continue;
    }
    if (++nodes > max_nodes) return false;
    if (!starts_with(bytes, i + 1, "array") && !starts_with(bytes, i + 1, "dict")) continue;
    uint64_t close = i + 1;
    while (close < bytes.size() && bytes[close] != '>') ++close;
    const bool empty_element = close < bytes.size() && bytes[close - 1] == '/';
    if (!empty_element && ++depth > max_depth) return false;
  }
  return true;
}

}  // namespace foundation
