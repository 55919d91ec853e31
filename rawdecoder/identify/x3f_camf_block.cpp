/*
 * Unpacks the camera metadata section of an X3F file into plain bytes. The entry point checks the
 * identifier and coding type, then hands the whole section to one of two decoders, which read
 * their parameters at fixed offsets from its start. One decoder removes a running key by XOR; the
 * other decodes Huffman-coded differences, adds them to predictors and packs pairs of 12-bit
 * results into three bytes.
 */
#include "rawdecoder/identify/x3f_camf_block.h"

#include <cstring>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/foveon_class_code.h"

namespace {

enum CamfCoding : uint32_t { kScrambled = 2, kPredicted = 4 };

constexpr uint64_t kCodingOffset = 8;
constexpr uint64_t kScrambledKeyOffset = 24;
constexpr uint64_t kScrambledDataOffset = 28;
constexpr uint64_t kSeedOffset = 16;
constexpr uint64_t kColumnsOffset = 20;
constexpr uint64_t kTableOffset = 28;
constexpr uint64_t kPredictedDataOffset = 60;
// No camera writes a metadata block near this size; it bounds what a forged size can allocate.
constexpr uint64_t kMaxDecodedBytes = uint64_t{1} << 26;

// The camera's key stream: these constants belong to the file format.
CamfBlock descramble(std::span<const uint8_t> section) {
  if (section.size() < kScrambledDataOffset) return {CamfBlockResult::kBroken, {}};
  ByteReader head(section.data(), section.size(), kByteOrderIntel);
  head.seek(kScrambledKeyOffset);
  uint32_t key = head.u32();
  std::vector<uint8_t> bytes(section.begin() + kScrambledDataOffset, section.end());
  for (uint8_t& byte : bytes) {
    // The modulus keeps the key below 244944, so from the second round on the product stays under
    // 2^32; the first round may wrap with a large starting key.
    key = (key * 1597 + 51749) % 244944;
    // Shifts and a multiplication replace a division: the mask is about key * 256 / 244944, so a
    // key of 100000 gives 104.
    const auto v = static_cast<uint32_t>((uint64_t{key} * 301593171) >> 24);
    byte = static_cast<uint8_t>(byte ^ (((((key << 8) - v) >> 1) + v) >> 17));
  }
  return {CamfBlockResult::kDecoded, std::move(bytes)};
}

CamfBlock decode_predicted(std::span<const uint8_t> section) {
  const CamfBlock broken{CamfBlockResult::kBroken, {}};
  if (section.size() < kPredictedDataOffset) return broken;
  ByteReader head(section.data(), section.size(), kByteOrderIntel);
  head.seek(kSeedOffset);
  const uint16_t seed = head.u16();
  head.seek(kColumnsOffset);
  // Both are 32-bit in the section, so their 64-bit product cannot overflow.
  const uint64_t columns = head.u32(), rows = head.u32();
  FoveonClassTree tree;
  std::span<const uint8_t, kFoveonClassTableBytes> table(section.data() + kTableOffset,
                                                         kFoveonClassTableBytes);
  const std::span<const uint8_t> coded = section.subspan(kPredictedDataOffset);
  // Every value takes at least one bit of the coded data.
  if (!tree.build(table) || columns * rows > uint64_t{coded.size()} * 8 ||
      columns * rows * 12 / 8 > kMaxDecodedBytes) {
    return broken;
  }
  std::vector<uint8_t> bytes(columns * rows * 12 / 8);
  FoveonBits bits(coded);
  // Columns 0 and 1 are predicted from the same column two rows up, hence one slot per row parity
  // and column; later columns from the value two to the left.
  uint16_t vertical[4] = {seed, seed, seed, seed};
  uint16_t horizontal[2] = {};
  size_t out = 0;
  bool code_left_table = false;
  for (uint64_t r = 0; r < rows; ++r) {
    for (uint64_t c = 0; c < columns; ++c) {
      const int n = tree.decode(bits);
      // Only remembered here; the whole block is rejected after the loops.
      code_left_table |= n < 0;
      const auto d = static_cast<uint16_t>(foveon_class_difference(bits, n));
      if (c < 2) {
        uint16_t& v = vertical[2 * (r & 1) + c];
        v = static_cast<uint16_t>(v + d);
        horizontal[c] = v;
      } else {
        horizontal[c & 1] = static_cast<uint16_t>(horizontal[c & 1] + d);
      }
      if (c % 2 == 1) {
        // Values 0xABC and 0x123 become the bytes AB, C1, 23.
        const uint16_t a = horizontal[0], b = horizontal[1];
        bytes[out++] = static_cast<uint8_t>(a >> 4);
        bytes[out++] = static_cast<uint8_t>(((a << 4) | ((b >> 8) & 15)) & 255);
        bytes[out++] = static_cast<uint8_t>(b & 255);
      }
    }
  }
  if (code_left_table || bits.overrun()) return broken;
  return {CamfBlockResult::kDecoded, std::move(bytes)};
}

}  // namespace

CamfBlock decode_camf_block(std::span<const uint8_t> section) {
  if (section.size() < kCodingOffset + 4 || std::memcmp(section.data(), "SECc", 4) != 0) {
    return {};
  }
  ByteReader head(section.data(), section.size(), kByteOrderIntel);
  head.seek(kCodingOffset);
  switch (head.u32()) {
    case kScrambled:
      return descramble(section);
    case kPredicted:
      return decode_predicted(section);
    default:
      return {};
  }
}
