/*
 * Walks the big-endian tag table of an ICC profile to its first description tag and checks the
 * sizes declared there against the bytes present. Each bound is tested before the read that relies
 * on it.
 */
#include "platform/icc/icc_tag_directory.h"

#include <lcms2.h>

#include "platform/codec/byte_order.h"

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;
constexpr size_t kMlucHeaderBytes = 16;
constexpr size_t kMlucRecordBytes = 12;
constexpr uint32_t kMlucType = 0x6D6C7563;  // 'mluc'

}  // namespace

bool icc_description_fits_its_tag(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes + 4) return false;
  const uint64_t tags = load_u32(bytes.data() + kHeaderBytes, kByteOrderMotorola);
  // Dividing bounds the loop without a product: 400 bytes leave room for (400 - 132) / 12 = 22
  // entries.
  if (tags > (bytes.size() - kHeaderBytes - 4) / kTagEntryBytes) return false;
  for (uint64_t i = 0; i < tags; ++i) {
    const size_t entry = kHeaderBytes + 4 + i * kTagEntryBytes;
    if (load_u32(bytes.data() + entry, kByteOrderMotorola) !=
        static_cast<uint32_t>(cmsSigProfileDescriptionTag)) {
      continue;
    }
    const uint64_t offset = load_u32(bytes.data() + entry + 4, kByteOrderMotorola);
    const uint64_t size = load_u32(bytes.data() + entry + 8, kByteOrderMotorola);
    // Testing the offset first keeps the subtraction from wrapping.
    if (offset > bytes.size() || size > bytes.size() - offset || size < 8) return false;
    if (load_u32(bytes.data() + offset, kByteOrderMotorola) != kMlucType)
      return true;  // other text types: sized by the tag
    if (size < kMlucHeaderBytes) return false;
    const uint64_t records = load_u32(bytes.data() + offset + 8, kByteOrderMotorola);
    // A 40-byte tag holds at most (40 - 16) / 12 = 2 records.
    return records <= (size - kMlucHeaderBytes) / kMlucRecordBytes;
  }
  // A profile without a description tag is refused too.
  return false;
}

