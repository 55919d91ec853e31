#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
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
  // A tile's tile-parts hold fewer bytes than the packets the decoder reads of it, each of which
  // takes a byte at least: the packets past the data are missing.
  kPacketsPastData,
};

// A codestream has at most 32 wavelet decompositions: 33 resolutions.
inline constexpr uint32_t kJpeg2000MaxResolutions = 33;

// How a component's samples are coded, as a COD or COC segment declares: its decompositions,
// code-block size and each resolution's precinct size, as powers of two.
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

// Progression orders: the first two walk layers, resolutions, components and precincts; the
// others walk positions on the reference grid.
enum class Jpeg2000Progression : uint8_t { kLrcp, kRlcp, kRpcl, kPcrl, kCprl };

// A POC segment's progression: the packets of the layers below `layers_end` for resolutions and
// components in their ranges (ends excluded), walked in `order`.
struct Jpeg2000ProgressionChange {
  uint32_t resolutions_begin = 0;
  uint32_t resolutions_end = 0;
  uint32_t components_begin = 0;
  uint32_t components_end = 0;
  uint32_t layers_end = 0;
  Jpeg2000Progression order = Jpeg2000Progression::kLrcp;
};

// The decoder keeps at most 32 progressions a tile.
inline constexpr size_t kJpeg2000MostProgressionChanges = 32;

// What a tile's own tile-part headers set over the main header: a COD segment's coding of every
// component, layer count and order, which replaces the COC segments before it; COC segments'
// codings of single components; POC segments' progressions, after the main header's.
struct Jpeg2000TileStyles {
  uint32_t tile = 0;
  std::optional<Jpeg2000Coding> coding;
  std::map<uint32_t, Jpeg2000Coding> component_codings;
  std::optional<uint32_t> layers;
  std::optional<Jpeg2000Progression> order;
  std::optional<bool> component_transform;
  std::vector<Jpeg2000ProgressionChange> progression_changes;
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
  // Where the image area and the tile grid begin on the reference grid.
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t tile_left = 0;
  uint32_t tile_top = 0;
  std::vector<Jpeg2000ComponentLayout> component_layouts;
  // The main header's coding, and a component's own where a COC segment after the COD gives it;
  // its quality layers, progression order and POC progressions.
  Jpeg2000Coding coding;
  std::map<uint32_t, Jpeg2000Coding> component_codings;
  uint32_t layers = 1;
  Jpeg2000Progression order = Jpeg2000Progression::kLrcp;
  std::vector<Jpeg2000ProgressionChange> progression_changes;
  // The tiles whose tile-part headers set styles of their own, in the order first met.
  std::vector<Jpeg2000TileStyles> tile_styles;
  // For whole data: the bytes each tile's tile-parts hold, and those of the main header's PPM
  // segments, which hold packet headers of any tile.
  std::vector<uint64_t> tile_bytes;
  uint64_t packed_header_bytes = 0;
  // A COD of the main header or of any tile-part header joins the first three components in a
  // component transform.
  bool component_transform = false;
  Jpeg2000Data data = Jpeg2000Data::kUnexplored;
  // For cut data: the file size the codestream box's length or the TLM segments' tile-part
  // lengths declare; without them, with `needed_at_least`, the least the file needs (the end of
  // the segment or tile-part the cut falls in); 0 when the bytes tell nothing.
  uint64_t needed_bytes = 0;
  bool needed_at_least = false;

  bool frame_known() const { return width > 0; }
};

// How one tile is coded: its own styles, where it has any, over the main header's.
class Jpeg2000TileCoding {
 public:
  explicit Jpeg2000TileCoding(const Jpeg2000Layout& layout, const Jpeg2000TileStyles* own = nullptr)
      : layout_(layout), own_(own) {}

  const Jpeg2000Coding& coding_of(uint32_t component) const;
  uint32_t layers() const { return own_ && own_->layers ? *own_->layers : layout_.layers; }
  Jpeg2000Progression order() const { return own_ && own_->order ? *own_->order : layout_.order; }
  // The main header's progressions, then the tile's own, as many as the decoder keeps.
  std::vector<Jpeg2000ProgressionChange> progression_changes() const;

 private:
  const Jpeg2000Layout& layout_;
  const Jpeg2000TileStyles* own_;
};

// The layout of a bare codestream or of a JP2 file's codestream box; nullopt when no SIZ
// segment the decoder would take can be read and the file does not end before one.
std::optional<Jpeg2000Layout> scan_jpeg2000(std::span<const uint8_t> file);

}  // namespace image_source_formats
