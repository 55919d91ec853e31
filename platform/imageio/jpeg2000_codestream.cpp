#include "platform/imageio/jpeg2000_codestream.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/iso_boxes.h"
#include "platform/imageio/jpeg2000_packets.h"

namespace image_source_formats {
namespace {

// A box's type follows its 32-bit size.
constexpr uint64_t kBoxTypeAt = 4;
constexpr uint64_t kBoxTypeBytes = 4;

constexpr uint16_t kStartOfCodestream = 0xFF4F;
// A codestream begins with its SOC marker and the SIZ marker.
constexpr uint8_t kCodestreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};
constexpr uint16_t kTilePartLengths = 0xFF55;
constexpr uint16_t kCodingStyle = 0xFF52;
constexpr uint16_t kComponentCodingStyle = 0xFF53;
constexpr uint16_t kProgressionChange = 0xFF5F;
constexpr uint16_t kPackedHeaders = 0xFF60;  // PPM
constexpr uint16_t kStartOfTile = 0xFF90;
constexpr uint16_t kStartOfData = 0xFF93;
constexpr uint16_t kEndOfCodestream = 0xFFD9;
constexpr uint16_t kMarkerPrefix = 0xFF00;
// Markers 0xFF30 to 0xFF3F stand alone: no segment follows them.
constexpr uint16_t kFirstLoneMarker = 0xFF30;
constexpr uint16_t kLastLoneMarker = 0xFF3F;
constexpr uint64_t kMarkerBytes = 2;
// A marker segment's length counts its own two bytes.
constexpr uint16_t kSmallestSegmentLength = 2;

// SIZ: capabilities, sizes and offsets of the image and tile grids, the component count, then
// three bytes a component.
constexpr uint16_t kSizeFixedLength = 38;
constexpr uint16_t kSizeComponentBytes = 3;
constexpr uint32_t kMaxCodestreamComponents = 16384;
constexpr uint8_t kPrecisionBits = 0x7F;
// TLM: its index among the TLM segments, then what its entries hold: a tile index of 0, 1 or 2
// bytes (bits 4 and 5) and a tile-part length of 2 or 4 bytes (bit 6).
constexpr uint8_t kTileIndexBytesShift = 4;
constexpr uint8_t kTileIndexBytesMask = 0x3;
constexpr uint8_t kNoTileIndexBytes = 3;  // 3 is no size
constexpr uint8_t kLongTilePartLengths = 0x40;
// COD and COC: a style byte whose bit 0 says precinct sizes are given, then the decompositions,
// the code-block width and height (exponents less 2), the code-block style and the wavelet, then
// a byte of precinct exponents a resolution (width in the low nibble). COD puts the progression
// order, layers (two bytes) and component transform before them; COC, the component (two bytes
// where there are more than 256), before its style.
constexpr uint8_t kPrecinctsGiven = 0x01;
constexpr uint32_t kComponentsInOneByte = 257;
constexpr uint8_t kLastProgression = static_cast<uint8_t>(Jpeg2000Progression::kCprl);
// POC: progressions of a first resolution, a first component, an end layer (two bytes), an end
// resolution, an end component and an order; components in two bytes where there are more
// than 256.
constexpr uint32_t kCodeBlockExponentBase = 2;
constexpr uint8_t kNibble = 0x0F;
// SOT: the tile index, the tile-part's length, its index and the tile's count of tile-parts.
constexpr uint16_t kStartOfTileLength = 10;
// A tile-part's length counts from its SOT marker: the SOT segment and the SOD marker at least.
constexpr uint32_t kSmallestTilePart = 2 + kStartOfTileLength + 2;
// A tile-part of length 0 runs to the EOC.
constexpr uint32_t kTilePartToEnd = 0;
// A tile-part names its tile in 16 bits, 65535 excluded.
constexpr uint64_t kMaxIndexedTiles = 65535;

uint64_t tiles_along(uint32_t end, uint32_t tile_offset, uint32_t tile_size) {
  return jpeg2000_grid_ceil(uint64_t{end} - tile_offset, tile_size);
}

// A component's sampling step along an axis is 1 to 255.
constexpr uint32_t kSamplingSteps = 256;
using StepSet = std::bitset<kSamplingSteps>;

// The image area and tile grid on the reference grid, and the sampling steps of the components:
// for each horizontal step, the vertical steps it is paired with.
struct TileGrid {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t tile_left = 0, tile_top = 0, tile_width = 1, tile_height = 1;
  uint64_t tiles_across = 0;
  std::array<StepSet, kSamplingSteps> steps{};
  StepSet vertical_steps;
  bool zero_step = false;

  void add_step(uint8_t dx, uint8_t dy) {
    zero_step = zero_step || dx == 0 || dy == 0;
    steps[dx].set(dy);
    vertical_steps.set(dy);
  }

  // Whether any component has a sample in tile `index`: a tile smaller than a component's
  // step may hold none of its samples, and a tile holding no samples has no tile-parts. At most
  // a pass over each axis's steps, whatever the count of components.
  bool holds_samples(uint64_t index) const {
    const uint64_t column = index % tiles_across, row = index / tiles_across;
    const uint64_t left = std::max<uint64_t>(x0, tile_left + column * tile_width);
    const uint64_t right = std::min<uint64_t>(x1, tile_left + (column + 1) * tile_width);
    const uint64_t top = std::max<uint64_t>(y0, tile_top + row * tile_height);
    const uint64_t bottom = std::min<uint64_t>(y1, tile_top + (row + 1) * tile_height);
    StepSet rows_held;
    for (uint32_t dy = 1; dy < kSamplingSteps; ++dy)
      if (vertical_steps.test(dy) && jpeg2000_grid_ceil(bottom, dy) > jpeg2000_grid_ceil(top, dy))
        rows_held.set(dy);
    for (uint32_t dx = 1; dx < kSamplingSteps; ++dx)
      if ((steps[dx] & rows_held).any() &&
          jpeg2000_grid_ceil(right, dx) > jpeg2000_grid_ceil(left, dx))
        return true;
    return false;
  }
};

// How reading a segment ended.
enum class SegmentRead : uint8_t {
  kRead,
  kCut,      // the codestream ends inside it
  kRefused,  // it is missing, or declares what the decoder refuses
};

// The SIZ segment after the SOC marker, into `layout`; `segment_end` gets where the segment
// ends, once its length is read. A codestream too short to hold the two markers is cut when it
// holds the start of them.
SegmentRead read_size_segment(ByteReader& in, Jpeg2000Layout& layout, TileGrid& grid,
                              uint64_t& segment_end) {
  const uint64_t held = std::min<uint64_t>(in.size(), sizeof kCodestreamStart);
  if (!std::equal(in.data(), in.data() + held, kCodestreamStart)) return SegmentRead::kRefused;
  in.skip(sizeof kCodestreamStart);
  const uint16_t length = in.u16();
  if (in.overrun()) return SegmentRead::kCut;
  if (length <= kSizeFixedLength || (length - kSizeFixedLength) % kSizeComponentBytes != 0)
    return SegmentRead::kRefused;
  segment_end = sizeof kCodestreamStart + length;
  in.skip(2);  // capabilities
  const uint32_t width = in.u32(), height = in.u32();
  const uint32_t left = in.u32(), top = in.u32();
  const uint32_t tile_width = in.u32(), tile_height = in.u32();
  const uint32_t tile_left = in.u32(), tile_top = in.u32();
  const uint16_t components = in.u16();
  for (uint32_t c = 0; c < components && !in.overrun(); ++c) {
    const uint8_t precision = in.u8();
    const uint8_t dx = in.u8(), dy = in.u8();
    grid.add_step(dx, dy);
    layout.component_layouts.push_back({dx, dy, (precision & kPrecisionBits) + 1u});
  }
  in.seek(segment_end);
  if (in.overrun()) return SegmentRead::kCut;
  if (components == 0 || components > kMaxCodestreamComponents ||
      length != kSizeFixedLength + uint32_t{kSizeComponentBytes} * components || width <= left ||
      height <= top || tile_width == 0 || tile_height == 0 || tile_left > left || tile_top > top ||
      uint64_t{tile_left} + tile_width <= left || uint64_t{tile_top} + tile_height <= top ||
      grid.zero_step)
    return SegmentRead::kRefused;
  layout.left = left;
  layout.top = top;
  layout.tile_left = tile_left;
  layout.tile_top = tile_top;
  grid.x0 = left;
  grid.y0 = top;
  grid.x1 = width;
  grid.y1 = height;
  grid.tile_left = tile_left;
  grid.tile_top = tile_top;
  grid.tile_width = tile_width;
  grid.tile_height = tile_height;
  grid.tiles_across = tiles_along(width, tile_left, tile_width);
  layout.width = width - left;
  layout.height = height - top;
  layout.components = components;
  layout.depth = layout.component_layouts.front().precision;
  layout.tile_width = tile_width;
  layout.tile_height = tile_height;
  layout.declared_tiles =
      tiles_along(width, tile_left, tile_width) * tiles_along(height, tile_top, tile_height);
  return SegmentRead::kRead;
}

// The sum of the tile-part lengths the TLM segments list, when every one can be read.
class TileLengths {
 public:
  void add_segment(ByteReader segment) {
    const uint8_t index = segment.u8();
    const uint8_t sizes = segment.u8();
    const uint8_t index_bytes = (sizes >> kTileIndexBytesShift) & kTileIndexBytesMask;
    const bool long_lengths = (sizes & kLongTilePartLengths) != 0;
    const uint64_t entry_bytes = index_bytes + (long_lengths ? 4u : 2u);
    listed_ = true;
    if (segment.overrun() || seen_.test(index) || index_bytes == kNoTileIndexBytes ||
        segment.remaining() % entry_bytes != 0) {
      readable_ = false;
      return;
    }
    seen_.set(index);
    while (segment.remaining() > 0) {
      segment.skip(index_bytes);
      const uint32_t length = long_lengths ? segment.u32() : segment.u16();
      if (length < kSmallestTilePart) readable_ = false;
      sum_ += length;
    }
  }

  // The codestream's end they declare when its tile-parts begin at `first_tile_part`; 0 when
  // they declare none.
  uint64_t codestream_end(uint64_t first_tile_part) const {
    return listed_ && readable_ ? first_tile_part + sum_ + kMarkerBytes : 0;
  }

 private:
  std::bitset<256> seen_;  // each segment's index
  uint64_t sum_ = 0;
  bool listed_ = false;
  bool readable_ = true;
};

// A coding's decompositions, code-block size and precinct sizes, after its style byte.
Jpeg2000Coding read_coding(ByteReader& in, uint8_t style) {
  Jpeg2000Coding coding;
  coding.levels = std::min<uint32_t>(in.u8(), kJpeg2000MaxResolutions - 1);
  coding.block_width_exponent = in.u8() + kCodeBlockExponentBase;
  coding.block_height_exponent = in.u8() + kCodeBlockExponentBase;
  in.skip(2);  // code-block style, wavelet
  if ((style & kPrecinctsGiven) != 0)
    for (uint32_t r = 0; r <= coding.levels; ++r) {
      const uint8_t sizes = in.u8();
      coding.precinct_width_exponents[r] = sizes & kNibble;
      coding.precinct_height_exponents[r] = sizes >> 4;
    }
  return coding;
}

Jpeg2000Progression progression_of(uint8_t order) {
  return static_cast<Jpeg2000Progression>(std::min(order, kLastProgression));
}

uint32_t read_component(ByteReader& in, uint32_t components) {
  return components < kComponentsInOneByte ? in.u8() : in.u16();
}

// A POC segment's progressions after those already kept, as many as the decoder keeps.
void read_progression_changes(ByteReader segment, uint32_t components,
                              std::vector<Jpeg2000ProgressionChange>& changes) {
  while (segment.remaining() > 0 && changes.size() < kJpeg2000MostProgressionChanges) {
    Jpeg2000ProgressionChange change;
    change.resolutions_begin = segment.u8();
    change.components_begin = read_component(segment, components);
    change.layers_end = segment.u16();
    change.resolutions_end = segment.u8();
    change.components_end = std::min(read_component(segment, components), components);
    change.order = progression_of(segment.u8());
    if (segment.overrun()) return;
    changes.push_back(change);
  }
}

// A COD, COC or POC segment into the styles of its header; one that cannot be read whole is
// left to the decoder.
void note_style(uint16_t marker, ByteReader segment, uint32_t components,
                Jpeg2000TileStyles& styles) {
  if (marker == kProgressionChange) {
    read_progression_changes(segment, components, styles.progression_changes);
    return;
  }
  if (marker == kCodingStyle) {
    const uint8_t style = segment.u8();
    const uint8_t order = segment.u8();
    const uint16_t layers = segment.u16();
    const bool transform = segment.u8() != 0;
    const Jpeg2000Coding coding = read_coding(segment, style);
    if (segment.overrun()) return;
    styles.coding = coding;
    styles.component_codings.clear();
    styles.layers = layers;
    styles.order = progression_of(order);
    styles.component_transform = transform;
    return;
  }
  const uint32_t component = read_component(segment, components);
  const uint8_t style = segment.u8();
  const Jpeg2000Coding coding = read_coding(segment, style);
  if (segment.overrun() || component >= components) return;
  styles.component_codings.insert_or_assign(component, coding);
}

bool style_marker(uint16_t marker) {
  return marker == kCodingStyle || marker == kComponentCodingStyle || marker == kProgressionChange;
}

// The main header's styles into the layout.
void keep_main_styles(Jpeg2000TileStyles& main, Jpeg2000Layout& layout) {
  if (main.coding) layout.coding = *main.coding;
  layout.component_codings = std::move(main.component_codings);
  if (main.layers) layout.layers = *main.layers;
  if (main.order) layout.order = *main.order;
  layout.component_transform = main.component_transform.value_or(false);
  layout.progression_changes = std::move(main.progression_changes);
}

// Passes the main header's marker segments, keeping the tile-part lengths they list, and reads
// the first SOT marker; what the data are when the header does not lead to one. A segment the
// codestream ends inside sets `cut_segment_end`, where it would end.
std::optional<Jpeg2000Data> pass_main_header(ByteReader& in, TileLengths& tile_lengths,
                                             Jpeg2000Layout& layout, Jpeg2000TileStyles& main,
                                             uint64_t& cut_segment_end) {
  for (;;) {
    const uint16_t marker = in.u16();
    if (in.overrun()) return Jpeg2000Data::kCut;
    if (marker == kStartOfTile) return std::nullopt;
    if ((marker & kMarkerPrefix) != kMarkerPrefix) return Jpeg2000Data::kUnexplored;
    if (marker >= kFirstLoneMarker && marker <= kLastLoneMarker) continue;
    const uint16_t length = in.u16();
    if (in.overrun()) return Jpeg2000Data::kCut;
    if (length < kSmallestSegmentLength) return Jpeg2000Data::kUnexplored;
    const uint64_t payload_bytes = length - kSmallestSegmentLength;
    if (in.remaining() < payload_bytes) {
      cut_segment_end = in.position() + payload_bytes;
      return Jpeg2000Data::kCut;
    }
    const ByteReader payload = in.sub_reader(payload_bytes);
    if (marker == kTilePartLengths) tile_lengths.add_segment(payload);
    if (marker == kPackedHeaders) layout.packed_header_bytes += payload_bytes;
    if (style_marker(marker)) note_style(marker, payload, layout.components, main);
  }
}

// How many tile-parts each tile has and how many its tile-parts declare (0: not told).
struct TileParts {
  std::vector<uint16_t> seen;
  std::vector<uint8_t> declared;

  bool every_tile_whole(const TileGrid& grid) const {
    for (size_t tile = 0; tile < seen.size(); ++tile)
      if ((seen[tile] == 0 && grid.holds_samples(tile)) || seen[tile] < declared[tile])
        return false;
    return true;
  }
};

// Whether an EOC marker lies after the reader's position. Coded data never hold one: a byte
// 0xFF in them is followed by one below 0x90.
bool last_end_marker_after(const ByteReader& in) {
  for (uint64_t at = in.size(); at >= in.position() + kMarkerBytes; --at)
    if (in.data()[at - 2] == (kEndOfCodestream >> 8) &&
        in.data()[at - 1] == (kEndOfCodestream & 0xFF))
      return true;
  return false;
}

// Passes a tile-part header's marker segments up to its SOD marker, keeping the styles they set
// for the tile; a header that cannot be followed is left to the decoder.
void pass_tile_part_header(ByteReader header, uint32_t components, Jpeg2000TileStyles& styles) {
  for (;;) {
    const uint16_t marker = header.u16();
    if (header.overrun() || marker == kStartOfData || (marker & kMarkerPrefix) != kMarkerPrefix)
      return;
    if (marker >= kFirstLoneMarker && marker <= kLastLoneMarker) continue;
    const uint16_t length = header.u16();
    if (header.overrun() || length < kSmallestSegmentLength) return;
    const uint64_t payload_bytes = length - kSmallestSegmentLength;
    if (header.remaining() < payload_bytes) return;
    const ByteReader payload = header.sub_reader(payload_bytes);
    if (style_marker(marker)) note_style(marker, payload, components, styles);
  }
}

// The styles of tile `tile`, made when first asked for.
Jpeg2000TileStyles& styles_of(uint16_t tile, std::map<uint16_t, size_t>& index,
                              std::vector<Jpeg2000TileStyles>& styles) {
  const auto [at, added] = index.try_emplace(tile, styles.size());
  if (added) {
    styles.emplace_back();
    styles.back().tile = tile;
  }
  return styles[at->second];
}

// Walks the tile-parts from the first SOT marker, which `in` has just read, and tells what they
// say of the data, keeping each tile's bytes and the styles its headers set. A tile-part running
// past the codestream's end sets `needed_end`, the end of the codestream it declares.
Jpeg2000Data walk_tile_parts(ByteReader& in, Jpeg2000Layout& layout, const TileGrid& grid,
                             uint64_t& needed_end) {
  const uint64_t declared_tiles = layout.declared_tiles;
  TileParts parts{std::vector<uint16_t>(declared_tiles), std::vector<uint8_t>(declared_tiles)};
  layout.tile_bytes.assign(declared_tiles, 0);
  std::map<uint16_t, size_t> styled;
  for (uint64_t start = in.position() - kMarkerBytes;;) {
    const uint16_t length = in.u16();
    const uint16_t tile = in.u16();
    const uint32_t tile_part_bytes = in.u32();
    in.skip(1);  // the tile-part's index
    const uint8_t declared = in.u8();
    if (in.overrun()) return Jpeg2000Data::kCut;
    if (length != kStartOfTileLength || tile >= declared_tiles ||
        (tile_part_bytes != kTilePartToEnd && tile_part_bytes < kSmallestTilePart))
      return Jpeg2000Data::kUnexplored;
    const uint64_t end = start + tile_part_bytes;
    if (tile_part_bytes != kTilePartToEnd && end > in.size()) {
      needed_end = end + kMarkerBytes;
      return Jpeg2000Data::kCut;
    }
    parts.seen[tile] = static_cast<uint16_t>(std::min<uint32_t>(parts.seen[tile] + 1u, UINT16_MAX));
    parts.declared[tile] = std::max(parts.declared[tile], declared);
    const uint64_t held_end = tile_part_bytes == kTilePartToEnd ? in.size() : end;
    layout.tile_bytes[tile] += held_end - start;
    Jpeg2000TileStyles own;
    own.tile = tile;
    ByteReader rest = in;
    pass_tile_part_header(rest.sub_reader(held_end - in.position()), layout.components, own);
    if (own.coding || !own.component_codings.empty() || !own.progression_changes.empty()) {
      Jpeg2000TileStyles& styles = styles_of(tile, styled, layout.tile_styles);
      if (own.coding) {
        styles.coding = own.coding;
        styles.component_codings.clear();
        styles.layers = own.layers;
        styles.order = own.order;
        styles.component_transform = own.component_transform;
        if (*own.component_transform) layout.component_transform = true;
      }
      for (const auto& [component, coding] : own.component_codings)
        styles.component_codings.insert_or_assign(component, coding);
      for (const Jpeg2000ProgressionChange& change : own.progression_changes)
        if (styles.progression_changes.size() < kJpeg2000MostProgressionChanges)
          styles.progression_changes.push_back(change);
    }
    // A tile-part running to the end is the last: it ends at the codestream's last EOC, which
    // bytes may follow.
    if (tile_part_bytes == kTilePartToEnd) {
      if (!last_end_marker_after(in)) return Jpeg2000Data::kCut;
      break;
    }
    in.seek(end);
    const uint16_t marker = in.u16();
    if (in.overrun()) return Jpeg2000Data::kCut;
    if (marker == kEndOfCodestream) break;
    if (marker != kStartOfTile) return Jpeg2000Data::kUnexplored;
    start = end;
  }
  return parts.every_tile_whole(grid) ? Jpeg2000Data::kWhole : Jpeg2000Data::kCut;
}

// Where the codestream lies in the file.
struct CodestreamPlace {
  std::span<const uint8_t> bytes;  // what the file holds of it
  uint64_t start = 0;
  // The file size its box declares when the box runs past the file's end; 0 otherwise.
  uint64_t cut_box_end = 0;
};

// The codestream: the whole file, or a JP2 file's codestream box; nullopt for a JP2 file
// without one.
std::optional<CodestreamPlace> find_codestream(std::span<const uint8_t> file) {
  if (file.size() >= kMarkerBytes && file[0] == (kStartOfCodestream >> 8) &&
      file[1] == (kStartOfCodestream & 0xFF))
    return CodestreamPlace{file};
  std::optional<CodestreamPlace> place;
  for_each_jp2_box(file, [&](const Jp2Box& box) {
    if (box.type != "jp2c") return true;
    place = CodestreamPlace{box.payload, box.offset, box.cut ? box.declared_end : 0};
    return false;
  });
  return place;
}

// A JP2 file holds a codestream box: without one, a file whose boxes run to its end or past it
// was cut before the box. Nullopt when a box header cannot be read, which says no cut.
std::optional<Jpeg2000Layout> layout_without_codestream(std::span<const uint8_t> file) {
  const uint64_t boxes_end = declared_boxes_end(file);
  if (boxes_end < file.size()) return std::nullopt;
  Jpeg2000Layout layout;
  layout.data = Jpeg2000Data::kCut;
  if (boxes_end > file.size()) {
    layout.needed_bytes = boxes_end;
    layout.needed_at_least = true;
  }
  return layout;
}

// A cut layout's need: the file size the file declares (`declared`, 0 for none) when it covers
// `least`, what the cut itself shows the file needs; otherwise `least` alone.
void set_need(Jpeg2000Layout& layout, uint64_t file_size, uint64_t least, uint64_t declared) {
  if (declared > file_size && declared >= least) {
    layout.needed_bytes = declared;
    return;
  }
  layout.needed_bytes = least;
  layout.needed_at_least = least > 0;
}

}  // namespace

const Jpeg2000Coding& Jpeg2000TileCoding::coding_of(uint32_t component) const {
  if (own_) {
    if (const auto found = own_->component_codings.find(component);
        found != own_->component_codings.end())
      return found->second;
    if (own_->coding) return *own_->coding;
  }
  const auto found = layout_.component_codings.find(component);
  return found != layout_.component_codings.end() ? found->second : layout_.coding;
}

std::vector<Jpeg2000ProgressionChange> Jpeg2000TileCoding::progression_changes() const {
  std::vector<Jpeg2000ProgressionChange> changes = layout_.progression_changes;
  if (own_)
    for (const Jpeg2000ProgressionChange& change : own_->progression_changes)
      if (changes.size() < kJpeg2000MostProgressionChanges) changes.push_back(change);
  return changes;
}

void for_each_jp2_box(std::span<const uint8_t> file,
                      const std::function<bool(const Jp2Box&)>& visit) {
  ByteReader in(file.data(), file.size(), kByteOrderMotorola);
  while (in.remaining() >= kIsoBoxHeaderBytes) {
    const uint64_t box_start = in.position();
    const std::optional<IsoBoxHeader> header = read_iso_box_header(in);
    if (!header || header->size < header->header_bytes) return;
    const uint64_t offset = in.position();
    const uint64_t payload_bytes = header->size - header->header_bytes;
    const ByteReader payload = in.sub_reader(payload_bytes);
    const std::string_view type(reinterpret_cast<const char*>(file.data() + box_start + kBoxTypeAt),
                                kBoxTypeBytes);
    const Jp2Box box{type,
                     {payload.data(), payload.size()},
                     offset,
                     offset + std::min(payload_bytes, UINT64_MAX - offset),
                     in.overrun()};
    if (!visit(box) || box.cut) return;
  }
}

std::optional<Jpeg2000Layout> scan_jpeg2000(std::span<const uint8_t> file) {
  const std::optional<CodestreamPlace> place = find_codestream(file);
  if (!place) return layout_without_codestream(file);
  ByteReader in(place->bytes.data(), place->bytes.size(), kByteOrderMotorola);
  Jpeg2000Layout layout;
  // Where, in the file, the structure a cut falls in ends; 0 when unknown.
  const auto end_in_file = [&](uint64_t end) { return end > 0 ? place->start + end : 0; };
  uint64_t size_end = 0;
  TileGrid grid;
  switch (read_size_segment(in, layout, grid, size_end)) {
    case SegmentRead::kRefused:
      return std::nullopt;
    case SegmentRead::kCut:
      layout.data = Jpeg2000Data::kCut;
      set_need(layout, file.size(), end_in_file(size_end), place->cut_box_end);
      return layout;
    case SegmentRead::kRead:
      break;
  }
  if (layout.declared_tiles > kMaxIndexedTiles) {
    layout.data = Jpeg2000Data::kTilesPastIndex;
    return layout;
  }
  TileLengths tile_lengths;
  uint64_t cut_segment_end = 0;
  Jpeg2000TileStyles main;
  const std::optional<Jpeg2000Data> without_tiles =
      pass_main_header(in, tile_lengths, layout, main, cut_segment_end);
  keep_main_styles(main, layout);
  if (without_tiles) {
    layout.data = *without_tiles;
    if (layout.data == Jpeg2000Data::kCut)
      set_need(layout, file.size(), end_in_file(cut_segment_end), place->cut_box_end);
    return layout;
  }
  const uint64_t first_tile_part = in.position() - kMarkerBytes;
  uint64_t needed_end = 0;
  layout.data = walk_tile_parts(in, layout, grid, needed_end);
  if (layout.data == Jpeg2000Data::kWhole && !jpeg2000_packets_fit(layout))
    layout.data = Jpeg2000Data::kPacketsPastData;
  if (layout.data == Jpeg2000Data::kCut) {
    const uint64_t declared = place->cut_box_end > 0
                                  ? place->cut_box_end
                                  : end_in_file(tile_lengths.codestream_end(first_tile_part));
    set_need(layout, file.size(), end_in_file(needed_end), declared);
  }
  return layout;
}

}  // namespace image_source_formats
