#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A byte buffer written in big-endian order, for the file structures of our own writers.
class BigEndianBytes {
 public:
  void u8(uint8_t v) { bytes_.push_back(v); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v >> 8));
    u8(static_cast<uint8_t>(v));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v >> 16));
    u16(static_cast<uint16_t>(v));
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v >> 32));
    u32(static_cast<uint32_t>(v));
  }
  // ASCII bytes as they are, and as UTF-16 code units.
  void text(std::string_view ascii) { bytes_.insert(bytes_.end(), ascii.begin(), ascii.end()); }
  void utf16(std::string_view ascii) {
    for (char c : ascii) u16(static_cast<uint8_t>(c));
  }
  void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  void append(std::span<const uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};
