#include "platform/icc/icc_tag_directory.h"

#include <lcms2.h>

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;
constexpr size_t kMlucHeaderBytes = 16;
constexpr size_t kMlucRecordBytes = 12;
constexpr uint32_t kMlucType = 0x6D6C7563;  // 'mluc'

uint32_t big_endian_u32(std::span<const uint8_t> bytes, uint64_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
         (uint32_t{bytes[offset + 2]} << 8) | uint32_t{bytes[offset + 3]};
}

}  // namespace

bool icc_description_fits_its_tag(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes + 4) return false;
  const uint64_t tags = big_endian_u32(bytes, kHeaderBytes);
  if (tags > (bytes.size() - kHeaderBytes - 4) / kTagEntryBytes) return false;
  for (uint64_t i = 0; i < tags; ++i) {
    const size_t entry = kHeaderBytes + 4 + i * kTagEntryBytes;
    if (big_endian_u32(bytes, entry) != static_cast<uint32_t>(cmsSigProfileDescriptionTag)) {
      continue;
    }
    const uint64_t offset = big_endian_u32(bytes, entry + 4);
    const uint64_t size = big_endian_u32(bytes, entry + 8);
    if (offset > bytes.size() || size > bytes.size() - offset || size < 8) return false;
    if (big_endian_u32(bytes, offset) != kMlucType) return true;  // other text types: sized by the tag
    if (size < kMlucHeaderBytes) return false;
    const uint64_t records = big_endian_u32(bytes, offset + 8);
    return records <= (size - kMlucHeaderBytes) / kMlucRecordBytes;
  }
  return false;
}

