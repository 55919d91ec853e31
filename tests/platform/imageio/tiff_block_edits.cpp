/*
 * Finds and edits fields of an in-memory TIFF by walking its directory bytes directly; libtiff
 * supplies only the tag and type numbers. Each public function wraps the vector in TiffFields or
 * calls one that does, looks an entry up by tag, resolves where its values lie, then reads or
 * overwrites them there. Replacement data are appended at the end, so offsets already stored stay
 * valid and the old bytes remain, no longer pointed at. Field access goes through the vector's
 * at(), so a field past the end throws std::out_of_range instead of giving nullopt or false.
 */
#include "tests/platform/imageio/tiff_block_edits.h"

#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace test_support {
namespace {

constexpr uint64_t kBigTiffVersion = 43;
// Tag 2, type 2, count 4 and value 4 bytes make 12; BigTIFF widens the last two to 8 each, making
// 20.
constexpr uint64_t kClassicEntryBytes = 12, kBigTiffEntryBytes = 20;

// Holds a reference to the vector, not a copy, so writes reach the caller's bytes. The member
// order matters: `big` is initialised by read(), which needs `bytes` and `little` set first.
struct TiffFields {
  std::vector<uint8_t>& bytes;
  bool little = bytes.size() > 0 && bytes[0] == 'I';
  bool big = read(2, 2) == kBigTiffVersion;

  // Byte i counts from the least significant, whichever order the file uses. Big-endian 00 2B: i =
  // 0 takes 2B from at + 1, i = 1 takes 00 from `at`, giving 43. `size` may be at most 8.
  uint64_t read(uint64_t at, int size) const {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
      value |= uint64_t{bytes.at(at + static_cast<uint64_t>(little ? i : size - 1 - i))} << (8 * i);
    return value;
  }
  // Mirrors read(); bits of `value` above `size` bytes are dropped.
  void write(uint64_t at, int size, uint64_t value) {
    for (int i = 0; i < size; ++i)
      bytes.at(at + static_cast<uint64_t>(little ? i : size - 1 - i)) =
          static_cast<uint8_t>(value >> (8 * i));
  }
  uint64_t first_directory() const { return big ? read(8, 8) : read(4, 4); }

  // The width in bytes of a file offset, an entry's count and an entry's value field.
  int wide() const { return big ? 8 : 4; }

  // Where the entry for `tag` in the directory at `directory` is; nullopt without one.
  std::optional<uint64_t> entry_place(uint64_t directory, uint16_t tag) const {
    const int count_size = big ? 8 : 2;
    const uint64_t entries = read(directory, count_size);
    for (uint64_t e = 0; e < entries; ++e) {
      // A linear search that doesn't rely on sorted tags; the first match wins. In a classic
      // directory at 8, entry 2 is at 8 + 2 + 2 * 12 = 34.
      const uint64_t entry = directory + static_cast<uint64_t>(count_size) +
                             e * (big ? kBigTiffEntryBytes : kClassicEntryBytes);
      if (read(entry, 2) == tag) return entry;
    }
    return std::nullopt;
  }

  // Where the values of the entry at `entry` start, `size` bytes each.
  uint64_t values_place(uint64_t entry, int size) const {
    const uint64_t count = read(entry + 4, wide());
    const uint64_t field = entry + 4 + static_cast<uint64_t>(wide());
    // Values that fit sit in the field itself, otherwise the field holds their offset. In a
    // classic file one 2-byte value is inline, while three take 6 bytes, more than 4, and lie
    // elsewhere.
    return count * static_cast<uint64_t>(size) <= static_cast<uint64_t>(wide())
               ? field
               : read(field, wide());
  }

  // Where value `index` of the entry for `tag` in the directory at `directory` is, and its
  // size; nullopt without one.
  std::optional<std::pair<uint64_t, int>> value_place(uint64_t directory, uint16_t tag,
                                                      uint32_t index) const {
    const auto entry = entry_place(directory, tag);
    if (!entry) return std::nullopt;
    const auto type = static_cast<uint16_t>(read(*entry + 2, 2));
    // Types other than these count as 8 bytes wide, as LONG8 and IFD8 are. Single-byte entries go
    // through tiff_entry_bytes instead.
    const int size = type == TIFF_SHORT ? 2 : type == TIFF_LONG || type == TIFF_IFD ? 4 : 8;
    if (index >= read(*entry + 4, wide())) return std::nullopt;
    return std::pair{values_place(*entry, size) + uint64_t{index} * static_cast<uint64_t>(size),
                     size};
  }

  // Sets value `index` of the first directory's entry for `tag`; false without one.
  bool set_value(uint16_t tag, uint32_t index, uint64_t value) {
    const auto place = value_place(first_directory(), tag, index);
    // The entry keeps its type, so the value is stored at that type's width.
    if (place) write(place->first, place->second, value);
    return place.has_value();
  }
};

}  // namespace

uint64_t tiff_first_directory(const std::vector<uint8_t>& tiff) {
  // TiffFields needs a mutable vector, so the functions taking a const one work on a copy.
  std::vector<uint8_t> copy = tiff;
  return TiffFields{copy}.first_directory();
}

std::optional<uint64_t> tiff_entry_value(const std::vector<uint8_t>& tiff, uint64_t directory,
                                         uint16_t tag) {
  std::vector<uint8_t> copy = tiff;
  const TiffFields fields{copy};
  const auto place = fields.value_place(directory, tag, 0);
  if (!place) return std::nullopt;
  return fields.read(place->first, place->second);
}

bool set_tiff_entry_value(std::vector<uint8_t>& tiff, uint16_t tag, uint64_t value,
                          uint32_t index) {
  return TiffFields{tiff}.set_value(tag, index, value);
}

bool remove_tiff_entry(std::vector<uint8_t>& tiff, uint16_t tag) {
  TiffFields fields{tiff};
  const uint64_t directory = fields.first_directory();
  const auto entry = fields.entry_place(directory, tag);
  if (!entry) return false;
  const int count_size = fields.big ? 8 : 2;
  const uint64_t entry_bytes = fields.big ? kBigTiffEntryBytes : kClassicEntryBytes;
  const uint64_t entries = fields.read(directory, count_size);
  // The entries after it and the next directory's offset move up by one entry.
  const uint64_t end = directory + static_cast<uint64_t>(count_size) + entries * entry_bytes +
                       static_cast<uint64_t>(fields.wide());
  // Copying forwards is right for this overlap because the destination starts before the source.
  // With 10 classic entries at 8, `end` is 8 + 2 + 120 + 4 = 134; the last 12 bytes keep stale
  // content that the lowered count leaves outside the directory.
  std::copy(tiff.begin() + static_cast<ptrdiff_t>(*entry + entry_bytes),
            tiff.begin() + static_cast<ptrdiff_t>(end),
            tiff.begin() + static_cast<ptrdiff_t>(*entry));
  fields.write(directory, count_size, entries - 1);
  return true;
}

std::optional<TiffBlockPlace> tiff_block_place(const std::vector<uint8_t>& tiff, uint32_t index) {
  std::vector<uint8_t> copy = tiff;
  const TiffFields fields{copy};
  const uint64_t directory = fields.first_directory();
  auto offset = fields.value_place(directory, TIFFTAG_TILEOFFSETS, index);
  auto count = fields.value_place(directory, TIFFTAG_TILEBYTECOUNTS, index);
  // Tile tags are tried first; strips are looked up only when no tile offset exists for `index`.
  if (!offset) {
    offset = fields.value_place(directory, TIFFTAG_STRIPOFFSETS, index);
    count = fields.value_place(directory, TIFFTAG_STRIPBYTECOUNTS, index);
  }
  if (!offset || !count) return std::nullopt;
  return TiffBlockPlace{fields.read(offset->first, offset->second),
                        fields.read(count->first, count->second)};
}

bool place_tiff_block(std::vector<uint8_t>& tiff, uint32_t index, uint64_t offset,
                      std::optional<uint64_t> byte_count) {
  TiffFields fields{tiff};
  const bool tiled = fields.set_value(TIFFTAG_TILEOFFSETS, index, offset);
  if (!tiled && !fields.set_value(TIFFTAG_STRIPOFFSETS, index, offset)) return false;
  // The offset tag that matched decides which count tag to set. Without `byte_count` the stored
  // length stays.
  return !byte_count || fields.set_value(tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS,
                                         index, *byte_count);
}

bool fill_tiff_block(std::vector<uint8_t>& tiff, uint32_t index, uint64_t at, uint64_t count,
                     uint8_t value) {
  const auto block = tiff_block_place(tiff, index);
  // Testing `at` first keeps the subtraction from wrapping. For a block of 100 bytes and `at` 90,
  // a count of 10 passes and 11 fails.
  if (!block || at > block->byte_count || count > block->byte_count - at ||
      block->offset + block->byte_count > tiff.size())
    return false;
  std::fill_n(tiff.begin() + static_cast<ptrdiff_t>(block->offset + at), count, value);
  return true;
}

std::optional<std::vector<uint8_t>> tiff_entry_bytes(const std::vector<uint8_t>& tiff,
                                                     uint16_t tag) {
  std::vector<uint8_t> copy = tiff;
  const TiffFields fields{copy};
  const auto entry = fields.entry_place(fields.first_directory(), tag);
  if (!entry) return std::nullopt;
  const uint64_t count = fields.read(*entry + 4, fields.wide());
  const uint64_t values = fields.values_place(*entry, 1);
  // Subtracting from the size, once `values` is known to be within it, avoids a sum that could
  // overflow.
  if (values > tiff.size() || count > tiff.size() - values) return std::nullopt;
  const auto from = tiff.begin() + static_cast<ptrdiff_t>(values);
  return std::vector<uint8_t>(from, from + static_cast<ptrdiff_t>(count));
}

bool replace_tiff_entry_bytes(std::vector<uint8_t>& tiff, uint16_t tag,
                              const std::vector<uint8_t>& value) {
  TiffFields fields{tiff};
  const auto entry = fields.entry_place(fields.first_directory(), tag);
  // A value that fits the field would later be read as inline, not through the offset written
  // here: a classic file needs at least 5 bytes, BigTIFF 9.
  if (!entry || value.size() <= static_cast<uint64_t>(fields.wide())) return false;
  const uint64_t at = tiff.size();
  fields.write(*entry + 4, fields.wide(), value.size());
  fields.write(*entry + 4 + static_cast<uint64_t>(fields.wide()), fields.wide(), at);
  tiff.insert(tiff.end(), value.begin(), value.end());
  return true;
}

bool cut_tiff_entry_bytes(std::vector<uint8_t>& tiff, uint16_t tag, uint64_t keep, uint64_t of) {
  auto value = tiff_entry_bytes(tiff, tag);
  if (!value) return false;
  // Multiplies before dividing, rounding down: 1 of every 3 of 10 bytes keeps 3. `of` must not be
  // 0, and a result small enough to fit in the entry makes the replacement return false.
  value->resize(value->size() * keep / of);
  return replace_tiff_entry_bytes(tiff, tag, *value);
}

std::optional<std::vector<uint8_t>> tiff_block_bytes(const std::vector<uint8_t>& tiff,
                                                     uint32_t index) {
  const auto block = tiff_block_place(tiff, index);
  if (!block || block->offset > tiff.size() || block->byte_count > tiff.size() - block->offset)
    return std::nullopt;
  const auto from = tiff.begin() + static_cast<ptrdiff_t>(block->offset);
  return std::vector<uint8_t>(from, from + static_cast<ptrdiff_t>(block->byte_count));
}

bool replace_tiff_block(std::vector<uint8_t>& tiff, uint32_t index,
                        const std::vector<uint8_t>& block) {
  // Taken before the insert, since this is where the appended block will start. The bytes are
  // added only once the directory points there.
  const uint64_t at = tiff.size();
  if (!place_tiff_block(tiff, index, at, block.size())) return false;
  tiff.insert(tiff.end(), block.begin(), block.end());
  return true;
}

bool cut_tiff_block(std::vector<uint8_t>& tiff, uint32_t index, uint64_t keep, uint64_t of) {
  const auto block = tiff_block_place(tiff, index);
  // Only the stored byte count shrinks; the offset and data stay. Keeping 1 of 2 turns 1000 into
  // 500.
  return block && place_tiff_block(tiff, index, block->offset, block->byte_count * keep / of);
}

}  // namespace test_support
