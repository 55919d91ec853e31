#include "export/metadata_tiff.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint64_t kMaxStream = UINT32_MAX;
constexpr uint16_t kStripOffsetsTag = 273;
constexpr uint16_t kStripByteCountsTag = 279;

uint16_t load16(const uint8_t* p, bool little) {
  return little ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t load32(const uint8_t* p, bool little) {
  return little
             ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24)
             : (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]});
}

void store16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void store32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The element size of each value's parts: a rational is two longs, a double one 8-byte part.
uint32_t partSize(uint16_t type) {
  switch (type) {
    case 3:
    case 8:
      return 2;
    case 4:
    case 5:
    case 9:
    case 10:
    case 11:
    case 13:
      return 4;
    case 12:
      return 8;
    default:
      return 1;
  }
}

// Copies values into little-endian order.
std::vector<uint8_t> littleEndianValues(std::span<const uint8_t> raw, uint16_t type,
                                          bool little) {
  std::vector<uint8_t> value(raw.begin(), raw.end());
  const uint32_t part = partSize(type);
  if (!little && part > 1) {
    for (size_t at = 0; at + part <= value.size(); at += part) {
      std::reverse(value.begin() + static_cast<ptrdiff_t>(at),
                   value.begin() + static_cast<ptrdiff_t>(at + part));
    }
  }
  return value;
}

bool isPointerTag(uint16_t tag) {
  return tag == kExifIfdPointerTag || tag == kGpsIfdPointerTag || tag == kInteropIfdPointerTag;
}

// The directory without the fields the writer makes itself.
std::vector<MetadataTiffEntry> without(const std::vector<MetadataTiffEntry>& entries,
                                       std::initializer_list<uint16_t> tags) {
  std::vector<MetadataTiffEntry> kept;
  for (const MetadataTiffEntry& entry : entries) {
    if (std::find(tags.begin(), tags.end(), entry.tag) == tags.end()) kept.push_back(entry);
  }
  return kept;
}

class StreamReader {
 public:
  StreamReader(std::span<const uint8_t> bytes, bool little) : bytes_(bytes), little_(little) {}

  // Entries of the directory at `offset`, with the offsets of the directories it points to.
  std::vector<MetadataTiffEntry> directory(uint64_t offset, uint32_t* exif, uint32_t* gps,
                                           uint32_t* interop) const {
    std::vector<MetadataTiffEntry> entries;
    if (offset + 2 > bytes_.size()) return entries;
    const uint64_t stated = load16(&bytes_[offset], little_);
    const uint64_t room = (bytes_.size() - offset - 2) / kMetadataTiffEntrySize;
    for (uint64_t i = 0; i < std::min(stated, room); ++i) {
      const uint8_t* entry = &bytes_[offset + 2 + i * kMetadataTiffEntrySize];
      const uint16_t tag = load16(entry, little_);
      const uint16_t type = load16(entry + 2, little_);
      const uint32_t count = load32(entry + 4, little_);
      const uint32_t size = metadataTiffTypeSize(type);
      if (size == 0) continue;
      const uint64_t length = uint64_t{count} * size;
      uint64_t at = static_cast<uint64_t>(entry + 8 - bytes_.data());
      if (length > 4) at = load32(entry + 8, little_);
      if (at > bytes_.size() || length > bytes_.size() - at) continue;
      const std::span<const uint8_t> raw = bytes_.subspan(at, length);
      if (isPointerTag(tag)) {
        // Pointers are the writer's to make: a malformed one is dropped, not kept as a field.
        const bool pointer_type = (type == kMetadataTiffLong || type == 13) && count == 1;
        uint32_t* target = tag == kExifIfdPointerTag  ? exif
                           : tag == kGpsIfdPointerTag ? gps
                                                      : interop;
        if (pointer_type && target != nullptr) *target = load32(raw.data(), little_);
        continue;
      }
      entries.push_back({tag, type, count, littleEndianValues(raw, type, little_)});
    }
    return entries;
  }

 private:
  std::span<const uint8_t> bytes_;
  bool little_;
};

// One directory as it will be written: its entries (pointers included) and its place.
struct PlannedDirectory {
  std::vector<MetadataTiffEntry> entries;
  uint64_t offset = 0;
  uint64_t size = 0;  // the directory and its out-of-line values
};

uint64_t valuesSize(const std::vector<MetadataTiffEntry>& entries) {
  uint64_t size = 0;
  for (const MetadataTiffEntry& entry : entries) {
    if (entry.value.size() > 4) size += (entry.value.size() + 1) & ~uint64_t{1};
  }
  return size;
}

MetadataTiffEntry pointerEntry(uint16_t tag) { return {tag, kMetadataTiffLong, 1, {0, 0, 0, 0}}; }

void setLongValue(MetadataTiffEntry& entry, uint64_t value) {
  entry.value.clear();
  store32(entry.value, static_cast<uint32_t>(value));
}

MetadataTiffEntry* findEntry(PlannedDirectory& directory, uint16_t tag) {
  for (MetadataTiffEntry& entry : directory.entries) {
    if (entry.tag == tag) return &entry;
  }
  return nullptr;
}

void emitDirectory(std::vector<uint8_t>& out, const PlannedDirectory& directory) {
  uint64_t data_at = directory.offset + 2 + directory.entries.size() * kMetadataTiffEntrySize + 4;
  std::vector<uint8_t> data;
  store16(out, static_cast<uint16_t>(directory.entries.size()));
  for (const MetadataTiffEntry& entry : directory.entries) {
    store16(out, entry.tag);
    store16(out, entry.type);
    store32(out, entry.count);
    if (entry.value.size() <= 4) {
      std::array<uint8_t, 4> inline_value{};
      std::copy(entry.value.begin(), entry.value.end(), inline_value.begin());
      out.insert(out.end(), inline_value.begin(), inline_value.end());
      continue;
    }
    store32(out, static_cast<uint32_t>(data_at + data.size()));
    data.insert(data.end(), entry.value.begin(), entry.value.end());
    if (data.size() % 2 != 0) data.push_back(0);
  }
  store32(out, 0);
  out.insert(out.end(), data.begin(), data.end());
}

MetadataTiffEntry entryOf(uint16_t tag, uint16_t type, uint32_t count,
                           std::vector<uint8_t> value) {
  return {tag, type, count, std::move(value)};
}

}  // namespace

uint32_t metadataTiffTypeSize(uint16_t type) {
  static constexpr uint32_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < std::size(kSizes) ? kSizes[type] : 0;
}

std::optional<MetadataTiff> readMetadataTiff(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMetadataTiffHeaderSize) return std::nullopt;
  bool little = false;
  if (bytes[0] == 'I' && bytes[1] == 'I') {
    little = true;
  } else if (!(bytes[0] == 'M' && bytes[1] == 'M')) {
    return std::nullopt;
  }
  if (load16(&bytes[2], little) != 42) return std::nullopt;
  const uint64_t first = load32(&bytes[4], little);
  if (first < kMetadataTiffHeaderSize || first + 2 > bytes.size()) return std::nullopt;
  const StreamReader reader(bytes, little);
  MetadataTiff tiff;
  uint32_t exif = 0, gps = 0, interop = 0;
  tiff.primary = reader.directory(first, &exif, &gps, nullptr);
  // Each pointed-to directory is read once; a pointer back to the primary one reads nothing new.
  if (exif != 0 && exif != first) tiff.exif = reader.directory(exif, nullptr, nullptr, &interop);
  if (gps != 0 && gps != first && gps != exif) {
    tiff.gps = reader.directory(gps, nullptr, nullptr, nullptr);
  }
  if (interop != 0 && interop != first && interop != exif && interop != gps) {
    tiff.interop = reader.directory(interop, nullptr, nullptr, nullptr);
  }
  return tiff;
}

std::vector<uint8_t> writeMetadataTiff(const MetadataTiff& tiff) {
  const std::initializer_list<uint16_t> made_here = {kExifIfdPointerTag, kGpsIfdPointerTag,
                                                     kInteropIfdPointerTag, kStripOffsetsTag,
                                                     kStripByteCountsTag};
  PlannedDirectory primary{without(tiff.primary, made_here)}, exif{without(tiff.exif, made_here)},
      gps{without(tiff.gps, made_here)}, interop{without(tiff.interop, made_here)};
  if (!interop.entries.empty()) exif.entries.push_back(pointerEntry(kInteropIfdPointerTag));
  if (!exif.entries.empty()) primary.entries.push_back(pointerEntry(kExifIfdPointerTag));
  if (!gps.entries.empty()) primary.entries.push_back(pointerEntry(kGpsIfdPointerTag));
  if (!tiff.strip.empty()) {
    primary.entries.push_back(pointerEntry(kStripOffsetsTag));
    MetadataTiffEntry counts = pointerEntry(kStripByteCountsTag);
    setLongValue(counts, tiff.strip.size());
    primary.entries.push_back(counts);
  }
  PlannedDirectory* const order[] = {&primary, &exif, &gps, &interop};
  uint64_t at = kMetadataTiffHeaderSize;
  for (PlannedDirectory* directory : order) {
    std::stable_sort(
        directory->entries.begin(), directory->entries.end(),
        [](const MetadataTiffEntry& a, const MetadataTiffEntry& b) { return a.tag < b.tag; });
    if (directory != &primary && directory->entries.empty()) continue;
    directory->offset = at;
    directory->size = 2 + directory->entries.size() * kMetadataTiffEntrySize + 4 +
                      valuesSize(directory->entries);
    at += directory->size;
  }
  const uint64_t strip_at = at;
  if (strip_at + tiff.strip.size() > kMaxStream) return {};
  if (MetadataTiffEntry* e = findEntry(primary, kExifIfdPointerTag))
    setLongValue(*e, exif.offset);
  if (MetadataTiffEntry* e = findEntry(primary, kGpsIfdPointerTag)) setLongValue(*e, gps.offset);
  if (MetadataTiffEntry* e = findEntry(exif, kInteropIfdPointerTag))
    setLongValue(*e, interop.offset);
  if (MetadataTiffEntry* e = findEntry(primary, kStripOffsetsTag)) setLongValue(*e, strip_at);

  std::vector<uint8_t> out = {'I', 'I'};
  store16(out, 42);
  store32(out, static_cast<uint32_t>(kMetadataTiffHeaderSize));
  for (const PlannedDirectory* directory : order) {
    if (directory == &primary || !directory->entries.empty()) emitDirectory(out, *directory);
  }
  out.insert(out.end(), tiff.strip.begin(), tiff.strip.end());
  return out;
}

MetadataTiffEntry tiffAsciiEntry(uint16_t tag, std::span<const char> text) {
  std::vector<uint8_t> value(text.begin(), text.end());
  value.push_back(0);
  const uint32_t count = static_cast<uint32_t>(value.size());
  return entryOf(tag, kMetadataTiffAscii, count, std::move(value));
}

MetadataTiffEntry tiffBytesEntry(uint16_t tag, uint16_t type, std::span<const uint8_t> bytes) {
  return entryOf(tag, type, static_cast<uint32_t>(bytes.size()),
                  std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

MetadataTiffEntry tiffShortEntry(uint16_t tag, std::span<const uint16_t> values) {
  std::vector<uint8_t> value;
  for (uint16_t v : values) store16(value, v);
  return entryOf(tag, kMetadataTiffShort, static_cast<uint32_t>(values.size()), std::move(value));
}

MetadataTiffEntry tiffLongEntry(uint16_t tag, std::span<const uint32_t> values) {
  std::vector<uint8_t> value;
  for (uint32_t v : values) store32(value, v);
  return entryOf(tag, kMetadataTiffLong, static_cast<uint32_t>(values.size()), std::move(value));
}

MetadataTiffEntry tiffRationalEntry(uint16_t tag, std::span<const uint32_t> pairs) {
  MetadataTiffEntry entry = tiffLongEntry(tag, pairs);
  entry.type = kMetadataTiffRational;
  entry.count /= 2;
  return entry;
}

MetadataTiffEntry tiffSrationalEntry(uint16_t tag, std::span<const int32_t> pairs) {
  std::vector<uint8_t> value;
  for (int32_t v : pairs) store32(value, static_cast<uint32_t>(v));
  return entryOf(tag, kMetadataTiffSRational, static_cast<uint32_t>(pairs.size() / 2),
                  std::move(value));
}
