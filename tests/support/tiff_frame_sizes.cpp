/*
 * Overwrites the width and height values inside a TIFF byte buffer without changing its length.
 * The walk starts at the offset stored four bytes past `base`, follows the chain of next pointers,
 * and recurses through entries whose tags the caller lists as directories. Values are read and
 * written in the byte order given by the first byte at `base`. The set of visited offsets is
 * shared by the whole walk, so loops end.
 */
#include "tests/support/tiff_frame_sizes.h"

#include <algorithm>

namespace test_support {
namespace {

constexpr uint16_t kWidthTag = 256, kLengthTag = 257, kSubIfdsTag = 330, kExifIfdTag = 34665;
constexpr uint16_t kShort = 3, kLong = 4, kIfd = 13;
constexpr uint64_t kEntryBytes = 12;

class TiffFrame {
 public:
  TiffFrame(std::vector<uint8_t>& bytes, uint64_t base, const FrameEntries& entries, uint32_t width,
            uint32_t height)
      : bytes_(bytes),
        base_(base),
        little_(bytes.size() > base && bytes[base] == 'I'),
        entries_(entries),
        width_(width),
        height_(height) {}

  void set() { walk(read(4, 4)); }

 private:
  // Bytes past the end of the buffer count as zero, so a next pointer lying wholly outside it
  // reads as 0 and ends the chain.
  uint32_t read(uint64_t at, int size) const {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      const uint64_t k = base_ + at + uint64_t(i);
      const uint32_t byte = k < bytes_.size() ? bytes_[k] : 0;
      value |= little_ ? byte << (8 * i) : byte << (8 * (size - 1 - i));
    }
    return value;
  }
  void write(uint64_t at, int size, uint32_t value) {
    for (int i = 0; i < size; ++i) {
      const uint64_t k = base_ + at + uint64_t(i);
      if (k < bytes_.size())
        bytes_[k] = uint8_t(little_ ? value >> (8 * i) : value >> (8 * (size - 1 - i)));
    }
  }

  void walk(uint64_t ifd) {
    // Inserting the offset doubles as the loop check: a directory reached a second time, by chain
    // or by pointer, fails the insert and stops this walk.
    while (ifd != 0 && base_ + ifd + 2 <= bytes_.size() && visited_.insert(ifd).second) {
      const uint32_t count = read(ifd, 2);
      for (uint32_t k = 0; k < count; ++k) entry(ifd + 2 + kEntryBytes * k);
      ifd = read(ifd + 2 + kEntryBytes * count, 4);
    }
  }

  void entry(uint64_t at) {
    const uint16_t tag = uint16_t(read(at, 2)), type = uint16_t(read(at + 2, 2));
    const uint32_t count = read(at + 4, 4);
    const int unit = type == kShort ? 2 : type == kLong ? 4 : 0;
    for (const FrameSizeEntry& size : entries_.sizes) {
      if (size.tag != tag || unit == 0 || size.index >= count) continue;
      // Values of up to four bytes sit in the entry itself. Two SHORTs (2 * 2 = 4) are at `at +
      // 8`; two LONGs (4 * 2 = 8) are where that field points.
      const uint64_t values = uint64_t(unit) * count <= 4 ? at + 8 : read(at + 8, 4);
      const uint32_t value = size.width ? width_ : height_;
      write(values + uint64_t(unit) * size.index, unit,
            unit == 2 ? std::min<uint32_t>(value, 0xFFFF) : value);
    }
    if (entries_.directories.count(tag) == 0) return;
    // A list of directories (SubIFDs), or one in place of the value (a maker note's bytes).
    if (count == 1 || (type != kLong && type != kIfd)) return walk(read(at + 8, 4));
    const uint32_t list = read(at + 8, 4);
    for (uint32_t k = 0; k < count; ++k) walk(read(list + 4 * uint64_t(k), 4));
  }

  std::vector<uint8_t>& bytes_;
  uint64_t base_;
  bool little_;
  const FrameEntries& entries_;
  uint32_t width_, height_;
  std::set<uint64_t> visited_;
};

}  // namespace

const FrameEntries& tiff_frame_entries() {
  static const FrameEntries entries{{{kWidthTag, 0, true}, {kLengthTag, 0, false}},
                                    {kSubIfdsTag, kExifIfdTag}};
  return entries;
}

void set_tiff_frame(std::vector<uint8_t>& bytes, uint64_t base, const FrameEntries& entries,
                    uint32_t width, uint32_t height) {
  TiffFrame(bytes, base, entries, width, height).set();
}

}  // namespace test_support
