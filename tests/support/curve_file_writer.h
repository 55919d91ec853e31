#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Writers of the curve files the settings panel reads, for its tests and fuzz seeds.
namespace test_support {

// 16-bit big-endian words (curves and transfer-function files); values are taken as int16.
std::vector<uint8_t> big_endian_words(std::initializer_list<int> values);

// A transfer-function file: the version, thirteen levels, zero-padded to 114 bytes.
std::vector<uint8_t> transfer_function_file(const std::array<int, 13>& levels, int version = 4);

// Our own tone-curve file ("KCRV", little-endian). A record in use (flag 0, two points or
// more) carries its points; any other only its header.
struct OwnToneCurveRecord {
  uint16_t channel = 0;
  std::vector<std::pair<uint16_t, uint16_t>> points;  // (input, output) on 0..65535
  uint16_t flag = 0;
};
std::vector<uint8_t> own_tone_curve_file(std::string_view name,
                                         const std::vector<OwnToneCurveRecord>& records);

// A Leaf tone-curve file: records behind 52-byte headers, "PKTS" big-endian or "STKP"
// little-endian. `extraLength` is added to the stated data length (a damaged record).
struct LeafRecord {
  std::string name;
  std::string data;
  uint32_t extraLength = 0;
};
std::vector<uint8_t> leaf_tone_curve_file(bool littleEndian,
                                          const std::vector<LeafRecord>& records);

// An "fcrv" file: byte order mark, 4 bytes, the announced count, the (input, output) points as
// 32-bit fractions, then 4 trailing bytes.
std::vector<uint8_t> fcrv_file(bool littleEndian,
                               const std::vector<std::pair<uint32_t, uint32_t>>& points,
                               uint32_t announced);

}  // namespace test_support
