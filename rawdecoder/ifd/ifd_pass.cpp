#include "rawdecoder/ifd/ifd_pass.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "rawdecoder/image_info.h"
#include "rawdecoder/stream_reader.h"

IfdPass::IfdPass(_QVImageInfo* record, int64_t header_position, _TIFF_ImageData* ifd_record)
    : info(record), base(header_position), ifd(ifd_record), file(record->ifp) {}

int16_t IfdPass::order() const { return info->order; }

uint16_t IfdPass::short_value(const IfdEntry& entry) const {
  return load_u16(entry.value, order());
}

uint32_t IfdPass::long_value(const IfdEntry& entry) const { return load_u32(entry.value, order()); }

uint32_t IfdPass::short_or_long(const IfdEntry& entry) const {
  return entry.type == 4 ? long_value(entry) : short_value(entry);
}

int64_t IfdPass::data_position(const IfdEntry& entry) const { return base + long_value(entry); }

std::vector<uint8_t> IfdPass::entry_bytes(const IfdEntry& entry, uint64_t size,
                                          bool in_place) const {
  if (!in_place) return file.read_vector(data_position(entry), size);
  return {entry.value, entry.value + std::min<uint64_t>(size, sizeof entry.value)};
}

std::vector<uint32_t> IfdPass::entry_integers(const IfdEntry& entry, uint64_t count,
                                              bool shorts) const {
  const uint64_t unit = shorts ? 2 : 4;
  std::vector<uint8_t> bytes;
  if (count * unit <= sizeof entry.value) {
    bytes.assign(entry.value, entry.value + count * unit);
  } else {
    const uint64_t present = std::min(count, file.available(data_position(entry)) / unit);
    bytes = file.read_vector(data_position(entry), present * unit);
  }
  std::vector<uint32_t> values(bytes.size() / unit);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = shorts ? load_u16(&bytes[i * unit], order()) : load_u32(&bytes[i * unit], order());
  }
  return values;
}

void IfdPass::read_longs(const IfdEntry& entry, std::span<uint32_t> out) const {
  std::vector<uint8_t> bytes(out.size() * 4);
  file.read(data_position(entry), bytes.data(), bytes.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = load_u32(&bytes[i * 4], order());
}

std::string_view line_text(std::span<const uint8_t> bytes, uint64_t max_chars) {
  const size_t limit = static_cast<size_t>(std::min<uint64_t>(bytes.size(), max_chars));
  const char* text = reinterpret_cast<const char*>(bytes.data());
  size_t length = 0;
  while (length < limit && text[length] != '\0') {
    if (text[length++] == '\n') break;
  }
  return {text, length};
}
