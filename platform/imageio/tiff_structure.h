#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/byte_reader.h"

// Where a TIFF's own structure lies among its bytes: the header and every image file directory
// the file points at (the chain of images, their sub-images, EXIF, GPS and Interoperability
// directories), each with the values it keeps outside its entries. Image data never starts there.
namespace image_source_formats {

// A directory's entry count, and the most bytes of values an entry holds in place of an offset.
inline constexpr uint64_t kClassicEntryCountBytes = 2, kBigTiffEntryCountBytes = 8;
inline constexpr uint64_t kClassicInlineBytes = 4, kBigTiffInlineBytes = 8;

// Where a TIFF's header places its first directory, read with `in` left in the file's order.
struct FirstDirectory {
  bool big = false;
  uint64_t offset = 0;
};
std::optional<FirstDirectory> first_directory(std::span<const uint8_t> bytes, ByteReader& in);

// A directory still to be read, and how many directories deep it lies.
struct PendingDirectory {
  uint64_t offset = 0;
  uint32_t depth = 0;
};

// What a byte of a TIFF file belongs to.
enum class TiffPlace { kOther, kHeader, kDirectory };

class TiffStructure {
 public:
  explicit TiffStructure(std::span<const uint8_t> bytes);

  TiffPlace place_of(uint64_t offset) const;

 private:
  struct Range {
    uint64_t begin = 0, end = 0;
  };
  bool add_directory(ByteReader& in, bool big, uint32_t depth, uint64_t& budget,
                     std::vector<PendingDirectory>& pending);

  uint64_t header_end_ = 0;
  // Sorted by their first byte, each with the furthest end of it and the ranges before it.
  std::vector<Range> directories_;
  std::vector<uint64_t> furthest_end_;
};

}  // namespace image_source_formats
