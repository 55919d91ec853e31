#pragma once

#include <cstdint>
#include <set>
#include <vector>

// Rewrites the frame size a TIFF-structured file declares, leaving its data as it is: the
// declared frame of a test file made larger than the data it holds.
namespace test_support {

// An entry value that names the frame: element `index` of the entry `tag`.
struct FrameSizeEntry {
  uint16_t tag;
  uint32_t index;
  bool width;  // else the height
};

// Where a format names its frame: the entries, and the entries that lead to further
// directories besides the chain itself (SubIFDs, the EXIF directory, a maker note that is an
// IFD).
struct FrameEntries {
  std::vector<FrameSizeEntry> sizes;
  std::set<uint16_t> directories;
};

// ImageWidth and ImageLength of every directory, SubIFDs and the EXIF directory included.
const FrameEntries& tiff_frame_entries();

// Sets every frame size of the TIFF structure that starts at `base` of `bytes` (its offsets
// count from there) to `width` x `height` (a 16-bit entry takes at most 65535). Entries of other
// types, and offsets outside the bytes, are passed over.
void set_tiff_frame(std::vector<uint8_t>& bytes, uint64_t base, const FrameEntries& entries,
                    uint32_t width, uint32_t height);

}  // namespace test_support
