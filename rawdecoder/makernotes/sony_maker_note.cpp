/*
 * Walks a Sony maker note and copies a few of its entries into the image record. Most values sit
 * in the entry itself; the multi-shot block and the Minolta sub-IFD are reached through an offset
 * counted from the same base as the note. The block is deciphered with a table built on first use.
 * An entry that fails its checks leaves its fields as they were.
 */
#include "rawdecoder/makernotes/sony_maker_note.h"

#include <algorithm>
#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_walk.h"
#include "rawdecoder/ifd/positioned_reader.h"
#include "rawdecoder/record/image_info.h"

namespace {

enum class SonyNoteTag : uint16_t {
  kVignettingCorrection = 0x2011,
  kAberrationCorrection = 0x2012,
  kDistortionCorrection = 0x2013,
  kMultiShotBlock = 0x9400,
  kModelId = 0xB001,
  kLensType = 0xB027,
  kMinoltaSubIfd = 0xB028,
};

enum class MinoltaThumbnailTag : uint16_t { kOffset = 0x0088, kLength = 0x0089 };

constexpr uint32_t kCipherModulus = 249;
constexpr uint32_t kMinMultiShotCount = 5;
constexpr uint32_t kMaxMultiShotBytes = 32;
// One more than kImageCountAt, the highest index read from the block.
constexpr uint32_t kMultiShotBytesNeeded = 23;
constexpr uint8_t kMultiShotVersions[] = {0x26, 0x28, 0x32};
constexpr size_t kMultiShotMarkAt = 9;
constexpr uint8_t kMultiShotMark = 23;
constexpr size_t kImageNumberAt = 18;
constexpr size_t kImageCountAt = 22;
constexpr uint32_t kLensTypeScaledFrom = 1000;

// A switch is cleared only by a single 32-bit zero. Other values leave it alone, so this never
// turns one on.
void clear_switch_on_zero(const IfdEntry& entry, int16_t order, bool& enabled) {
  if (entry.type == kTiffLong && entry.count == 1 && entry.value_reader(order).u32() == 0) {
    enabled = false;
  }
}

void read_multi_shot_block(const PositionedReader& file, int64_t position, const IfdEntry& entry,
                           _QVImageInfo* info) {
  if (entry.type != kTiffUndefined || entry.count < kMinMultiShotCount) return;
  const uint32_t n = std::min(entry.count, kMaxMultiShotBytes);
  std::vector<uint8_t> block = file.read_vector(position, n);
  if (block.empty()) return;
  const uint8_t version = block[0];
  if (std::find(std::begin(kMultiShotVersions), std::end(kMultiShotVersions), version) ==
      std::end(kMultiShotVersions)) {
    return;
  }
  // A block cut short by the file or its count is not a multi-shot block.
  if (block.size() < kMultiShotBytesNeeded) return;
  const std::array<uint8_t, 256>& table = sony_decipher_table();
  // Byte 0, the version, is stored in clear and was already compared, so deciphering starts at 1.
  for (size_t i = 1; i < block.size(); ++i) block[i] = table[block[i]];
  // The mark shows that the deciphered bytes make sense, and a count of 0 or 1 is not a multi-shot
  // series.
  if (block[kMultiShotMarkAt] != kMultiShotMark || block[kImageCountAt] <= 1) return;
  info->sony.sony_is_multi_shot = true;
  // The frame number takes bytes 18 to 21 and is little-endian whatever the byte order of the
  // note.
  info->sony.sony_multi_shot_image_num = load_u32(block.data() + kImageNumberAt, kByteOrderIntel);
  info->sony.sony_multi_shot_image_count = block[kImageCountAt];
}

void read_lens_type(uint32_t value, _QVImageInfo* info) {
  // Numbers from 1000 up gain a trailing digit 1: 1234 becomes 12341, which is 0x3035 and is
  // stored below, high byte first, as 0, 0, 0x30, 0x35.
  if (value >= kLensTypeScaledFrom) value = value * 10 + 1;
  for (int i = 0; i < 4; ++i)
    info->metadata.lensID[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
  info->metadata.lensID[4] = 1;
  info->metadata.lensID[5] = 1;
}

void read_thumbnail_tags(const PositionedReader& file, int64_t base, uint32_t offset, int16_t order,
                         _QVImageInfo* info) {
  IfdWalk walk(file, base + offset, order);
  walk.for_each([&](const IfdEntry& entry) {
    const uint32_t value = entry.value_reader(order).u32();
    switch (static_cast<MinoltaThumbnailTag>(entry.tag)) {
      case MinoltaThumbnailTag::kOffset:
        // Adding base turns the stored offset into a position in the file.
        info->thumbnail.thumb_offset = base + value;
        return;
      case MinoltaThumbnailTag::kLength:
        info->thumbnail.thumb_length = value;
        return;
    }
  });
}

}  // namespace

const std::array<uint8_t, 256>& sony_decipher_table() {
  // The table is built once, on the first call, and the returned reference stays valid until the
  // program ends.
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i);
    for (uint32_t x = 0; x < kCipherModulus; ++x) {
      // Fills the inverse: the cube of x is the index and x the entry, so 7, whose cube 343 leaves
      // 94, gives t[94] = 7. Since 249 is 3 * 83, cubing maps the numbers below 249 one to one and
      // every such index is set exactly once.
      t[x * x % kCipherModulus * x % kCipherModulus] = static_cast<uint8_t>(x);
    }
    return t;
  }();
  return table;
}

void read_sony_maker_note(std::span<const uint8_t> file, int64_t base, uint32_t offset,
                          int16_t order, _QVImageInfo* info) {
  const PositionedReader bytes(file);
  IfdWalk walk(bytes, base + offset, order);
  walk.for_each([&](const IfdEntry& entry) {
    // Read as 32 bits whatever the entry's type; the cases that need a certain type check it
    // themselves.
    const uint32_t value = entry.value_reader(order).u32();
    switch (static_cast<SonyNoteTag>(entry.tag)) {
      case SonyNoteTag::kVignettingCorrection:
        clear_switch_on_zero(entry, order, info->cameraLensCorrectionVignettingEnabled);
        return;
      case SonyNoteTag::kAberrationCorrection:
        clear_switch_on_zero(entry, order, info->cameraLensCorrectionTCAEnabled);
        return;
      case SonyNoteTag::kDistortionCorrection:
        clear_switch_on_zero(entry, order, info->cameraLensCorrectionDistortionEnabled);
        return;
      case SonyNoteTag::kMultiShotBlock:
        read_multi_shot_block(bytes, base + value, entry, info);
        return;
      case SonyNoteTag::kModelId:
        if (entry.type == kTiffShort && entry.count == 1) {
          // A short must be read again as 16 bits: in big-endian order the bytes 01 22 00 00 give
          // 0x01220000 as a long but 0x0122 as a short.
          info->sony.sony_model_id = entry.value_reader(order).u16();
        }
        return;
      case SonyNoteTag::kLensType:
        if (entry.type == kTiffLong && entry.count == 1) read_lens_type(value, info);
        return;
      case SonyNoteTag::kMinoltaSubIfd:
        read_thumbnail_tags(bytes, base, value, order, info);
        return;
    }
  });
}
