#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

// A JPEG 2000 file's structure read without its decoder: the JP2 boxes, the frame and tile grid
// its SIZ segment declares and the tile-parts its codestream holds. OpenJPEG builds a structure
// for every declared tile before it reads any data and fills the tiles a codestream lacks, so a
// few bytes declaring a huge frame, or a file cut short, are judged here first.
namespace image_source_formats {

// Positions on the reference grid of a component sampled every `step` are multiples of it:
// the index of the first at or after `position`.
inline uint64_t jpeg2000_grid_ceil(uint64_t position, uint64_t step) {
  return (position + step - 1) / step;
}

// A top-level box of a JP2 file: its four-letter type and the payload the file holds of it.
struct Jp2Box {
  std::string_view type;
  std::span<const uint8_t> payload;
  uint64_t offset = 0;        // where the payload begins in the file
  uint64_t declared_end = 0;  // one past the last byte the box declares
  bool cut = false;           // the box declares more bytes than the file holds
};

// Calls `visit` with each top-level box in order until it answers false; the walk ends after a
// cut box or a header that cannot be read.
void for_each_jp2_box(std::span<const uint8_t> file,
                      const std::function<bool(const Jp2Box&)>& visit);

// What the codestream's tile-parts say of its data.
enum class Jpeg2000Data : uint8_t {
  kWhole,       // every declared tile has data, the last tile-part ends in the file, EOC follows
  kCut,         // a tile-part runs past the file's end, or tiles or the EOC are missing
  kUnexplored,  // markers this scan does not follow: the decoder judges the data
  kTilesPastIndex,  // more tiles than tile-parts can name: no codestream holds them all
};

struct Jpeg2000Layout {
  // The image area on the reference grid; 0 x 0 when the file ends before its SIZ segment does.
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t components = 0;
  uint32_t depth = 0;  // bits of the first component
  uint64_t declared_tiles = 0;
  Jpeg2000Data data = Jpeg2000Data::kUnexplored;
  // For cut data: the file size the codestream box's length or the TLM segments' tile-part
  // lengths declare; without them, with `needed_at_least`, the least the file needs (the end of
  // the segment or tile-part the cut falls in); 0 when the bytes tell nothing.
  uint64_t needed_bytes = 0;
  bool needed_at_least = false;

  bool frame_known() const { return width > 0; }
};

// The layout of a bare codestream or of a JP2 file's codestream box; nullopt when no SIZ
// segment the decoder would take can be read and the file does not end before one.
std::optional<Jpeg2000Layout> scan_jpeg2000(std::span<const uint8_t> file);

}  // namespace image_source_formats
