#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// A codestream has at most 32 wavelet decompositions: 33 resolutions.
inline constexpr uint32_t kJpeg2000MaxResolutions = 33;

// How a component's samples are coded, as the main header's COD or COC segment declares: its
// decompositions, code-block size and each resolution's precinct size, as powers of two.
struct Jpeg2000Coding {
  uint32_t levels = 5;
  uint32_t block_width_exponent = 6;
  uint32_t block_height_exponent = 6;
  // From the lowest resolution; 15, the largest, where none is given.
  std::array<uint8_t, kJpeg2000MaxResolutions> precinct_width_exponents{};
  std::array<uint8_t, kJpeg2000MaxResolutions> precinct_height_exponents{};

  Jpeg2000Coding() {
    precinct_width_exponents.fill(15);
    precinct_height_exponents.fill(15);
  }
};

// A component's sampling steps on the reference grid and its bits.
struct Jpeg2000ComponentLayout {
  uint8_t dx = 1;
  uint8_t dy = 1;
  uint32_t precision = 0;
};

struct Jpeg2000Layout {
  // The image area on the reference grid; 0 x 0 when the file ends before its SIZ segment does.
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t components = 0;
  uint32_t depth = 0;  // bits of the first component
  uint64_t declared_tiles = 0;
  uint32_t tile_width = 0;
  uint32_t tile_height = 0;
  std::vector<Jpeg2000ComponentLayout> component_layouts;
  // The main header's coding, and a component's own where a COC segment gives it (indexed by
  // component, empty without one).
  Jpeg2000Coding coding;
  std::vector<std::optional<Jpeg2000Coding>> component_codings;
  // The main header's COD joins the first three components in a component transform.
  bool component_transform = false;
  Jpeg2000Data data = Jpeg2000Data::kUnexplored;
  // For cut data: the file size the codestream box's length or the TLM segments' tile-part
  // lengths declare; without them, with `needed_at_least`, the least the file needs (the end of
  // the segment or tile-part the cut falls in); 0 when the bytes tell nothing.
  uint64_t needed_bytes = 0;
  bool needed_at_least = false;

  bool frame_known() const { return width > 0; }
  const Jpeg2000Coding& coding_of(uint32_t component) const {
    return component < component_codings.size() && component_codings[component]
               ? *component_codings[component]
               : coding;
  }
};

// The layout of a bare codestream or of a JP2 file's codestream box; nullopt when no SIZ
// segment the decoder would take can be read and the file does not end before one.
std::optional<Jpeg2000Layout> scan_jpeg2000(std::span<const uint8_t> file);

}  // namespace image_source_formats
