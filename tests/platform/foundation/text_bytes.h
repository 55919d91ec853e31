#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace foundation {

// The bytes of `text`, as the property-list readers take a file's contents.
inline std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace foundation
