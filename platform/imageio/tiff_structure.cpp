#include "platform/imageio/tiff_structure.h"

#include <tiffio.h>

#include <algorithm>
#include <unordered_set>

namespace image_source_formats {
namespace {

constexpr uint16_t kBigTiffVersion = 43;
constexpr uint64_t kClassicHeaderBytes = 8, kBigTiffHeaderBytes = 16;
// Where the first directory's offset sits in the header.
constexpr uint64_t kClassicFirstDirectoryAt = 4, kBigTiffFirstDirectoryAt = 8;
// After a directory's entry count, its entries (each opening with its tag), then the next
// directory's offset.
constexpr uint64_t kEntryTagBytes = 2;
constexpr uint64_t kClassicEntryBytes = 12, kBigTiffEntryBytes = 20;
constexpr uint64_t kClassicNextBytes = 4, kBigTiffNextBytes = 8;
// Entries and directories read over the whole chain: thousands of pages of real files, while a
// hostile chain of overlapping directories is read in milliseconds.
constexpr uint64_t kMostEntriesRead = uint64_t{1} << 18;
// Directories inside directories: EXIF's Interoperability directory is two levels down, a
// sub-image's own EXIF three.
constexpr uint32_t kDeepestDirectory = 4;

// The bytes of one value of an entry's type; 0 for a type this reader does not know.
uint64_t value_bytes(uint16_t type) {
  switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
      return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
      return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
      return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
    case TIFF_LONG8:
    case TIFF_SLONG8:
    case TIFF_IFD8:
      return 8;
    default:
      return 0;
  }
}

// Tags whose values are the offsets of further directories: sub-images, EXIF, GPS and
// Interoperability.
bool points_at_directories(uint16_t tag) {
  return tag == TIFFTAG_SUBIFD || tag == TIFFTAG_EXIFIFD || tag == TIFFTAG_GPSIFD ||
         tag == TIFFTAG_INTEROPERABILITYIFD;
}

// An offset is a 4 or an 8-byte value.
bool is_offset_width(uint64_t width) { return width == 4 || width == 8; }

// `count` offsets of `width` bytes at `at`, each a directory of `depth` for `pending`; those
// past the file's end are left out.
void add_pointed_directories(const ByteReader& in, uint64_t at, uint64_t count, uint64_t width,
                             uint32_t depth, std::vector<PendingDirectory>& pending) {
  ByteReader values(in.data(), in.size(), in.order());
  if (!values.seek(at)) return;
  for (uint64_t i = 0; i < count && values.remaining() >= width; ++i)
    pending.push_back({width == 8 ? values.u64() : values.u32(), depth});
}

}  // namespace

std::optional<FirstDirectory> first_directory(std::span<const uint8_t> bytes, ByteReader& in) {
  in.set_order(bytes.size() > 0 && bytes[0] == 'I' ? kByteOrderIntel : kByteOrderMotorola);
  in.seek(2);
  FirstDirectory directory;
  directory.big = in.u16() == kBigTiffVersion;
  in.seek(directory.big ? kBigTiffFirstDirectoryAt : kClassicFirstDirectoryAt);
  directory.offset = directory.big ? in.u64() : in.u32();
  if (in.overrun()) return std::nullopt;
  return directory;
}

TiffStructure::TiffStructure(std::span<const uint8_t> bytes) {
  ByteReader header(bytes.data(), bytes.size());
  const auto first = first_directory(bytes, header);
  if (!first) return;
  const bool big = first->big;
  header_end_ = big ? kBigTiffHeaderBytes : kClassicHeaderBytes;
  std::unordered_set<uint64_t> visited;
  uint64_t budget = kMostEntriesRead;
  std::vector<PendingDirectory> pending{{first->offset, 0}};
  while (!pending.empty() && budget > 0) {
    const PendingDirectory directory = pending.back();
    pending.pop_back();
    ByteReader in(bytes.data(), bytes.size(), header.order());
    if (directory.offset == 0 || !visited.insert(directory.offset).second ||
        !in.seek(directory.offset))
      continue;
    --budget;  // a directory counts as an entry, for chains of empty ones
    // A table cut short by the file's end or the budget leads nowhere further.
    if (!add_directory(in, big, directory.depth, budget, pending)) continue;
    const uint64_t next = big ? in.u64() : in.u32();
    if (!in.overrun()) pending.push_back({next, directory.depth});
  }
  std::sort(directories_.begin(), directories_.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  furthest_end_.reserve(directories_.size());
  uint64_t furthest = 0;
  for (const Range& range : directories_) {
    furthest = std::max(furthest, range.end);
    furthest_end_.push_back(furthest);
  }
}

// The entry table at `in` and the values its entries keep elsewhere in the file, taking the
// entries read from `budget`; the directories its entries point at join `pending`, one level
// deeper. True when the table was read whole, leaving `in` at the next directory's offset.
bool TiffStructure::add_directory(ByteReader& in, bool big, uint32_t depth, uint64_t& budget,
                                  std::vector<PendingDirectory>& pending) {
  const uint64_t begin = in.position();
  const uint64_t entry_bytes = big ? kBigTiffEntryBytes : kClassicEntryBytes;
  const uint64_t inline_bytes = big ? kBigTiffInlineBytes : kClassicInlineBytes;
  const uint64_t declared = big ? in.u64() : in.u16();
  const uint64_t entries = std::min({declared, in.remaining() / entry_bytes, budget});
  budget -= entries;
  const uint64_t file_bytes = in.size();
  for (uint64_t i = 0; i < entries; ++i) {
    const uint16_t tag = in.u16();
    const uint64_t width = value_bytes(in.u16());
    const uint64_t count = big ? in.u64() : in.u32();
    const uint64_t field = in.position();
    const uint64_t value = big ? in.u64() : in.u32();
    if (width == 0 || count > file_bytes / width) continue;
    const uint64_t size = count * width;
    const bool in_place = size <= inline_bytes;
    if (points_at_directories(tag) && depth < kDeepestDirectory && is_offset_width(width)) {
      // Each offset taken counts as an entry read.
      const uint64_t offsets = std::min(count, budget);
      budget -= offsets;
      add_pointed_directories(in, in_place ? field : value, offsets, width, depth + 1, pending);
    }
    // Values that run past the file's end are no part of it.
    if (!in_place && value <= file_bytes && size <= file_bytes - value)
      directories_.push_back({value, value + size});
  }
  const uint64_t next_bytes = big ? kBigTiffNextBytes : kClassicNextBytes;
  directories_.push_back({begin, in.position() + next_bytes});
  return entries == declared;
}

TiffPlace TiffStructure::place_of(uint64_t offset) const {
  if (offset < header_end_) return TiffPlace::kHeader;
  // The last range that starts at or before the offset; any of those before it reaching past
  // the offset shows in its furthest end.
  const auto after =
      std::upper_bound(directories_.begin(), directories_.end(), offset,
                       [](uint64_t at, const Range& range) { return at < range.begin; });
  if (after == directories_.begin()) return TiffPlace::kOther;
  const auto last = static_cast<size_t>(after - directories_.begin()) - 1;
  return furthest_end_[last] > offset ? TiffPlace::kDirectory : TiffPlace::kOther;
}

}  // namespace image_source_formats
