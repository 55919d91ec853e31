#include "export/iim_block.h"

namespace {

constexpr uint8_t kTagMarker = 0x1C;
constexpr uint64_t kHeaderSize = 5;
constexpr uint16_t kExtendedLength = 0x8000;
// Longer length fields would describe data sets beyond 4 GiB, which no block holds.
constexpr uint64_t kMaxLengthBytes = 4;
constexpr size_t kMaxStandardLength = 0x7FFF;

}  // namespace

std::vector<IimDataSet> parseIimBlock(std::span<const uint8_t> bytes) {
  std::vector<IimDataSet> data_sets;
  uint64_t at = 0;
  while (bytes.size() - at >= kHeaderSize && bytes[at] == kTagMarker) {
    const uint8_t record = bytes[at + 1];
    const uint8_t number = bytes[at + 2];
    const uint16_t stated = static_cast<uint16_t>(bytes[at + 3] << 8 | bytes[at + 4]);
    at += kHeaderSize;
    uint64_t length = stated;
    if (stated & kExtendedLength) {
      const uint64_t length_bytes = stated & ~kExtendedLength;
      if (length_bytes == 0 || length_bytes > kMaxLengthBytes || length_bytes > bytes.size() - at) {
        break;
      }
      length = 0;
      for (uint64_t i = 0; i < length_bytes; ++i) length = length << 8 | bytes[at + i];
      at += length_bytes;
    }
    if (length > bytes.size() - at) break;
    const auto data = bytes.subspan(at, length);
    data_sets.push_back({record, number, std::vector<uint8_t>(data.begin(), data.end())});
    at += length;
  }
  return data_sets;
}

std::vector<uint8_t> serializeIimBlock(std::span<const IimDataSet> data_sets) {
  std::vector<uint8_t> block;
  for (const IimDataSet& set : data_sets) {
    block.insert(block.end(), {kTagMarker, set.record, set.number});
    const uint64_t length = set.data.size();
    if (length <= kMaxStandardLength) {
      block.push_back(static_cast<uint8_t>(length >> 8));
      block.push_back(static_cast<uint8_t>(length));
    } else {
      block.insert(block.end(), {0x80, 0x04});
      for (int shift = 24; shift >= 0; shift -= 8)
        block.push_back(static_cast<uint8_t>(length >> shift));
    }
    block.insert(block.end(), set.data.begin(), set.data.end());
  }
  return block;
}
