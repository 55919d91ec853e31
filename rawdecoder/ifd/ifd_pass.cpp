/*
 * Gives tag handlers their typed reads of an entry. A value comes either from the entry's own four
 * bytes or from the file at the header position plus the stored offset, in the record's byte
 * order. All offset reads go through the pass's one PositionedReader, so they share its allowance
 * and come back short or zero once it is spent.
 */
#include "rawdecoder/ifd/ifd_pass.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"

IfdPass::IfdPass(_QVImageInfo* record, int64_t header_position, _TIFF_ImageData* ifd_record)
    : info(record), base(header_position), ifd(ifd_record), file(file_view(record)) {}

// Taken from the record at each call, so a change of the record's order applies to the reads that
// follow it.
int16_t IfdPass::order() const { return info->order; }

uint16_t IfdPass::short_value(const IfdEntry& entry) const {
  return entry.value_reader(order()).u16();
}

std::array<uint16_t, 2> IfdPass::short_pair(const IfdEntry& entry) const {
  ByteReader values = entry.value_reader(order());
  const uint16_t first = values.u16();
  return {first, values.u16()};
}

uint32_t IfdPass::long_value(const IfdEntry& entry) const {
  return entry.value_reader(order()).u32();
}

uint32_t IfdPass::short_or_long(const IfdEntry& entry) const {
  return entry.type == 4 ? long_value(entry) : short_value(entry);
}

int64_t IfdPass::data_position(const IfdEntry& entry) const { return base + long_value(entry); }

ByteReader IfdPass::data_reader(const IfdEntry& entry, uint64_t size) const {
  return file.reader(data_position(entry), size, order());
}

std::vector<uint8_t> IfdPass::entry_bytes(const IfdEntry& entry, uint64_t size,
                                          bool in_place) const {
  if (!in_place) return file.read_vector(data_position(entry), size);
  // The value field holds four bytes, so a size of 10 read in place yields 4.
  return {entry.value, entry.value + std::min<uint64_t>(size, sizeof entry.value)};
}

std::vector<uint32_t> IfdPass::entry_integers(const IfdEntry& entry, uint64_t count,
                                              bool shorts) const {
  const uint64_t unit = shorts ? 2 : 4;
  // The total size picks the source, not the entry's type: two shorts (4 bytes) sit in the value
  // field, three (6 bytes) are fetched at the offset.
  ByteReader values = count * unit <= sizeof entry.value ? entry.value_reader(order())
                                                         : data_reader(entry, count * unit);
  // Clamping to whole values present comes before the allocation, so a huge count cannot size the
  // vector. Three shorts with 5 bytes left give 2 values.
  const uint64_t present = std::min(count, values.size() / unit);
  std::vector<uint32_t> integers(present);
  for (uint32_t& value : integers) value = shorts ? values.u16() : values.u32();
  return integers;
}

void IfdPass::read_longs(const IfdEntry& entry, std::span<uint32_t> out) const {
  // The value field is always taken as an offset here, even for a single value that would fit in
  // it.
  ByteReader values = data_reader(entry, out.size() * 4);
  for (uint32_t& value : out) value = values.u32();
}

std::string_view line_text(std::span<const uint8_t> bytes, uint64_t max_chars) {
  const size_t limit = static_cast<size_t>(std::min<uint64_t>(bytes.size(), max_chars));
  const char* text = reinterpret_cast<const char*>(bytes.data());
  size_t length = 0;
  while (length < limit && text[length] != '\0') {
    // The line feed is counted before the loop stops, so "ab\ncd" gives 3 characters. The view
    // borrows the caller's bytes and must not outlive them.
    if (text[length++] == '\n') break;
  }
  return {text, length};
}
