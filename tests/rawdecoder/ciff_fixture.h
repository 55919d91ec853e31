#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Writes small Canon CIFF (CRW) files: a 26-byte little-endian header, then one heap whose
// entries hold bytes, in-place values or nested heaps.
namespace ciff_fixtures {

struct Entry {
  uint16_t type = 0;
  std::vector<uint8_t> data;  // stored in the heap's data area
  uint32_t value = 0;         // the length field, for entries that keep their value in place
};

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) put16(out, v);
  return out;
}

// Data of `size` zero bytes with 16-bit `values` placed at their byte offsets.
inline std::vector<uint8_t> block(size_t size,
                                  std::initializer_list<std::pair<size_t, uint32_t>> values) {
  std::vector<uint8_t> out(size);
  for (const auto& [at, v] : values) {
    out.at(at) = uint8_t(v);
    out.at(at + 1) = uint8_t(v >> 8);
  }
  return out;
}

inline bool in_place(uint16_t type) {
  return type == 0x5029 || type == 0x580B || type == 0x580E || type == 0x5813 || type == 0x5814;
}

// The data of every entry in order, the directory, and its offset in the last four bytes.
inline std::vector<uint8_t> heap(const std::vector<Entry>& entries) {
  std::vector<uint8_t> out;
  std::vector<uint32_t> offsets;
  for (const Entry& e : entries) {
    offsets.push_back(uint32_t(out.size()));
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  const uint32_t directory = uint32_t(out.size());
  put16(out, uint32_t(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    put16(out, entries[i].type);
    put32(out, in_place(entries[i].type) ? entries[i].value : uint32_t(entries[i].data.size()));
    put32(out, offsets[i]);
  }
  put32(out, directory);
  return out;
}

inline Entry nested(uint16_t type, const std::vector<Entry>& entries) {
  return {type, heap(entries), 0};
}

inline Entry names(const std::string& make, const std::string& model) {
  Entry e{0x080A, {}, 0};
  e.data.assign(make.begin(), make.end());
  e.data.push_back(0);
  e.data.insert(e.data.end(), model.begin(), model.end());
  e.data.push_back(0);
  return e;
}

// Sensor information: the stored frame and the image's first and last columns and rows
// (counted from 0 for the first).
inline Entry sensor(uint32_t raw_width, uint32_t raw_height, uint32_t left, uint32_t top,
                    uint32_t right, uint32_t bottom) {
  return {0x1031, words({0, raw_width, raw_height, 0, 0, left, top, right, bottom}), 0};
}

// The PowerShot 600's packing: eight 10-bit samples in ten bytes, the high bits of each in a
// byte of its own, the low bits of the first four and of the last four gathered in bytes 1 and 9.
inline std::vector<uint8_t> ten_bit_groups(const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> out;
  for (size_t g = 0; g + 8 <= samples.size(); g += 8) {
    const uint16_t* s = samples.data() + g;
    out.insert(out.end(),
               {uint8_t(s[0] >> 2),
                uint8_t((s[0] & 3) << 6 | (s[1] & 3) << 4 | (s[2] & 3) << 2 | (s[3] & 3)),
                uint8_t(s[1] >> 2), uint8_t(s[2] >> 2), uint8_t(s[3] >> 2), uint8_t(s[4] >> 2),
                uint8_t(s[5] >> 2), uint8_t(s[6] >> 2), uint8_t(s[7] >> 2),
                uint8_t((s[4] & 3) | (s[5] & 3) << 2 | (s[6] & 3) << 4 | (s[7] & 3) << 6)});
  }
  return out;
}

inline std::vector<uint8_t> file(const std::vector<Entry>& entries) {
  std::vector<uint8_t> out = {'I', 'I'};
  constexpr uint32_t kHeaderLength = 26;
  put32(out, kHeaderLength);
  for (char c : std::string("HEAPCCDR")) out.push_back(uint8_t(c));
  out.resize(kHeaderLength);
  const std::vector<uint8_t> body = heap(entries);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace ciff_fixtures
