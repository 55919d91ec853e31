#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/imageio/jpeg2000_codestream.h"
#include "tests/platform/imageio/standard_image_files.h"

// Tiled JPEG 2000 files written over OpenJPEG, and the edits that make them lie or stop short.

namespace test_support {

enum class Jpeg2000Wrapping { kCodestream, kJp2 };

// Where the tile-parts' lengths are written: in their SOT segments alone, or also listed in TLM
// segments of the main header.
enum class Jpeg2000TileLengths { kInTileParts, kListed };

// 8-bit RGB, lossless, in tiles of `tile_side` pixels square: one tile-part a tile.
std::vector<uint8_t> tiled_jpeg2000(
    const SampleImage& image, uint32_t tile_side, Jpeg2000Wrapping wrapping,
    Jpeg2000TileLengths lengths = Jpeg2000TileLengths::kInTileParts);

// A Motion JPEG 2000 file of `brand` ("mjp2", or "mj2s" for its simple profile) whose one frame
// is the codestream of the JP2 file `jp2`, a sample in its media data, its movie box last; with
// `still`, the JP2 file's header and codestream boxes too, for JP2 readers.
std::vector<uint8_t> motion_jpeg2000(const std::vector<uint8_t>& jp2, std::string_view brand,
                                     bool still);

// Where a JP2 file's first top-level box of the four-letter `type` begins and ends, as its
// header declares; both the file's size when there is none.
struct Jp2BoxExtent {
  size_t start = 0;
  size_t end = 0;
};
Jp2BoxExtent jp2_box_extent(const std::vector<uint8_t>& bytes, std::string_view type);

// The bytes with their SIZ segment (and a JP2 image header) declaring `width` x `height`; the
// tile grid stays, so more tiles are declared than the codestream holds.
std::vector<uint8_t> jpeg2000_declaring(std::vector<uint8_t> bytes, uint32_t width,
                                        uint32_t height);

// The bytes with their SIZ segment declaring the image area from (x0, y0) to (x1, y1); the
// tile grid and the tile-parts stay.
std::vector<uint8_t> jpeg2000_with_area(std::vector<uint8_t> bytes, uint32_t x0, uint32_t y0,
                                        uint32_t x1, uint32_t y1);

// The bytes with the tile-part beginning at `start` naming tile `tile`.
std::vector<uint8_t> jpeg2000_renumbered(std::vector<uint8_t> bytes, size_t start, uint16_t tile);

// The offset of each SOT marker in the bytes, in order.
std::vector<size_t> jpeg2000_tile_part_starts(const std::vector<uint8_t>& bytes);

// Where the tile-part holding byte `at` ends: the next SOT marker, or the EOC.
size_t jpeg2000_tile_part_end(const std::vector<uint8_t>& bytes, size_t at);

// A component's form: its sampling steps on the reference grid, precision and sign.
struct Jpeg2000ComponentForm {
  uint32_t dx = 1;
  uint32_t dy = 1;
  uint32_t precision = 8;
  bool is_signed = false;
};

// A picture of any components: the image area from (x0, y0) to (x1, y1) on the reference grid;
// component c's sample at (x, y) of its own grid (counted from its first sample) is
// sample(c, x, y).
struct Jpeg2000Picture {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<Jpeg2000ComponentForm> forms;
  std::function<int32_t(uint32_t, uint32_t, uint32_t)> sample;
  // Tiles of this size when not 0, one tile-part each.
  uint32_t tile_width = 0;
  uint32_t tile_height = 0;
  // The first three components joined by a component transform; coded by the irreversible 9/7
  // wavelet at the highest rate rather than losslessly.
  bool component_transform = false;
  bool irreversible = false;
};

// How many samples a component of sampling `step` has along an axis from `start` to `end`.
uint32_t jpeg2000_sample_count(uint32_t start, uint32_t end, uint32_t step);

// The picture as a bare codestream, lossless and without a component transform unless it asks
// for them.
std::vector<uint8_t> jpeg2000_codestream(const Jpeg2000Picture& picture);

// A coding of every component, or of the first `components`, that a tile's first tile-part
// header sets over the main header's: a COD segment, or a COC segment for each.
struct Jpeg2000TileCodingStyle {
  uint32_t levels = 5;
  uint32_t block_exponent = 6;
  // Precincts of this power of two square; none declared when unset.
  std::optional<uint32_t> precinct_exponent = std::nullopt;
  uint32_t components = 0;           // COC segments for this many components; a COD when 0
  uint16_t layers = 0;               // a COD's quality layers; the main header's when 0
  bool component_transform = false;  // a COD's component transform
  // The one tile whose header sets it; every coded tile's when unset.
  std::optional<uint16_t> only_tile = std::nullopt;
};

// A codestream of any layout whose every packet is empty: each sample decodes to the middle
// value of its precision, and the file takes a byte a packet, so that a few bytes declare a
// layout of any size. The components take the forms' steps and precisions (unsigned).
struct Jpeg2000EmptyLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t tile_width = 0;  // the frame's when 0
  uint32_t tile_height = 0;
  std::vector<Jpeg2000ComponentForm> forms;
  uint32_t levels = 5;
  uint32_t block_exponent = 6;        // code-blocks of this power of two square
  uint32_t precinct_exponent = 0;     // precincts of this power of two square; 0 for none declared
  std::vector<uint16_t> coded_tiles;  // the tiles given tile-parts; all when empty
  uint16_t layers = 1;
  image_source_formats::Jpeg2000Progression order =
      image_source_formats::Jpeg2000Progression::kLrcp;
  bool progression_change = false;  // a POC segment of one progression over every packet
  std::optional<Jpeg2000TileCodingStyle> tile_style = std::nullopt;
  // The packets each tile-part holds at most: fewer than the tile's leave the rest out.
  uint64_t most_packets = UINT64_MAX;
  uint32_t x0 = 0;  // where the image area and the tile grid begin on the reference grid
  uint32_t y0 = 0;
};
std::vector<uint8_t> jpeg2000_empty_codestream(const Jpeg2000EmptyLayout& layout);

// Layouts of empty packets OpenJPEG takes much memory for: a frame `side` pixels square in tiles
// of `tile_side` of `components` components, each a lone sample at the origin, so that one tile
// holds every sample and the others none; and a grey frame in precincts of 2 x 2 and code-blocks
// of 4 x 4, a code-block a pixel.
Jpeg2000EmptyLayout jpeg2000_lone_samples_in_tiles(uint32_t side, uint32_t tile_side,
                                                   uint32_t components);
Jpeg2000EmptyLayout jpeg2000_code_block_a_pixel(uint32_t width, uint32_t height);

// The boxes of a JP2 header besides its image header, each a payload; empty ones are left out.
struct Jp2HeaderBoxes {
  std::vector<uint8_t> colour;   // colr
  std::vector<uint8_t> palette;  // pclr
  std::vector<uint8_t> mapping;  // cmap
};

// A JP2 file around `codestream` of a picture `width` x `height` of `components` components
// of `bits` bits.
std::vector<uint8_t> jp2_around(const std::vector<uint8_t>& codestream, uint32_t width,
                                uint32_t height, uint32_t components, uint32_t bits,
                                const Jp2HeaderBoxes& boxes);

// Colour specifications: an enumerated space (with CIELab's ranges and offsets of L, a and b
// when given: six numbers) or an ICC profile by method 2 or 3.
std::vector<uint8_t> jp2_enumerated_colour(uint32_t code, const std::vector<uint32_t>& lab = {});
std::vector<uint8_t> jp2_profile_colour(const std::vector<uint8_t>& icc, uint8_t method);

// A palette of 8-bit entries, each of the same count of channels, and the mapping that sends
// component 0 through each of its channels. With `bits`, channel c's entries are of bits[c]
// bits, each written in whole bytes with the 8-bit value in its lowest byte.
std::vector<uint8_t> jp2_palette(const std::vector<std::vector<uint8_t>>& entries,
                                 const std::vector<uint32_t>& bits = {});
std::vector<uint8_t> jp2_palette_mapping(uint32_t channels);

// Channel definitions: each channel, its type (0 a colour, 1 opacity) and the colour it is
// associated with (counted from 1; 0 the whole picture).
struct Jp2ChannelDefinition {
  uint16_t channel = 0;
  uint16_t type = 0;
  uint16_t association = 0;
};
// The JP2 file with a channel definition box of these definitions last in its header.
std::vector<uint8_t> jp2_with_channel_definitions(
    std::vector<uint8_t> jp2, const std::vector<Jp2ChannelDefinition>& definitions);

}  // namespace test_support
