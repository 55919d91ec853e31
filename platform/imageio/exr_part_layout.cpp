#include "platform/imageio/exr_part_layout.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr size_t kMaxNameBytes = 255;
// Lines in a chunk of each compression code, from none (0) to DWAB (9).
constexpr uint32_t kLinesPerChunk[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
// Bytes of a sample of each channel type: unsigned int, half, float.
constexpr uint64_t kSampleBytes[] = {4, 2, 4};
// A channel's fields after its type: the linear flag, three reserved bytes, x and y sampling.
constexpr uint64_t kChannelFieldsAfterType = 12;
// A deep pixel's sample count, as its chunk's count table holds it.
constexpr uint64_t kSampleCountBytes = 4;

// Chunk headers: the first line or the tile and its level, then the data's size; deep chunks
// give the sizes of their packed count table, packed samples and unpacked samples.
constexpr uint64_t kPartNumberBytes = 4;
constexpr uint64_t kLineChunkHeader = 4 + 4;
constexpr uint64_t kTileChunkHeader = 16 + 4;
constexpr uint64_t kDeepLineChunkHeader = 4 + 3 * 8;
constexpr uint64_t kDeepTileChunkHeader = 16 + 3 * 8;

enum LevelMode : uint8_t { kOneLevel, kMipmapLevels, kRipmapLevels };
enum LevelRounding : uint8_t { kRoundDown, kRoundUp };

constexpr struct {
  std::string_view type;
  ExrPartKind kind;
} kPartTypes[] = {
    {"scanlineimage", ExrPartKind::kScanLines},
    {"tiledimage", ExrPartKind::kTiles},
    {"deepscanline", ExrPartKind::kDeepScanLines},
    {"deeptile", ExrPartKind::kDeepTiles},
};

// The bytes OpenEXR reads for a value of each type whose size is fixed, whatever the attribute
// declares: a value of another size leaves it reading on into what follows.
constexpr struct {
  std::string_view type;
  uint32_t bytes;
} kFixedValueBytes[] = {
    {"box2i", 16},   {"box2f", 16},  {"chromaticities", 32}, {"compression", 1},
    {"double", 8},   {"envmap", 1},  {"float", 4},           {"int", 4},
    {"keycode", 28}, {"lineOrder", 1}, {"m33f", 36},         {"m33d", 72},
    {"m44f", 64},    {"m44d", 128},  {"rational", 8},        {"tiledesc", 9},
    {"timecode", 8}, {"v2i", 8},     {"v2f", 8},             {"v2d", 16},
    {"v3i", 12},     {"v3f", 12},    {"v3d", 24},            {"deepImageState", 1},
};
// A preview image's width and height, then four bytes a pixel.
constexpr uint64_t kPreviewSizeBytes = 8;
constexpr uint64_t kPreviewPixelBytes = 4;

ExrPartKind part_kind(std::string_view type) {
  for (const auto& known : kPartTypes)
    if (known.type == type) return known.kind;
  return ExrPartKind::kUnknown;
}

// A name or type text, ended by a zero byte; false when the file or the allowed length ends
// first.
bool read_text(ByteReader& in, std::string& text) {
  text.clear();
  while (text.size() <= kMaxNameBytes) {
    if (in.remaining() == 0) return false;
    const char c = static_cast<char>(in.u8());
    if (c == '\0') return true;
    text += c;
  }
  return false;
}

// The bytes a pixel takes in all the channels of a channel list; 0 when the list is unreadable
// or does not end where its attribute does.
uint64_t channel_list_pixel_bytes(ByteReader list) {
  uint64_t total = 0;
  std::string name;
  while (read_text(list, name)) {
    if (name.empty()) return list.remaining() == 0 ? total : 0;
    const uint32_t type = list.u32();
    list.skip(kChannelFieldsAfterType);
    if (list.overrun() || type >= std::size(kSampleBytes)) return 0;
    total += kSampleBytes[type];
  }
  return 0;
}

uint64_t rounded_up_quotient(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

// log2 of `size` rounded as the levels are.
int64_t rounded_log2(uint64_t size, uint8_t rounding) {
  int64_t log = 0;
  bool inexact = false;
  for (; size > 1; size >>= 1, ++log) inexact = inexact || (size & 1) != 0;
  return log + (rounding == kRoundUp && inexact ? 1 : 0);
}

// A side of level `level`: halved that many times, rounded as the levels are, at least 1.
uint64_t level_side(uint64_t side, int64_t level, uint8_t rounding) {
  uint64_t reduced = side >> level;
  if (rounding == kRoundUp && (reduced << level) < side) ++reduced;
  return std::max<uint64_t>(reduced, 1);
}

bool tiled(ExrPartKind kind) {
  return kind == ExrPartKind::kTiles || kind == ExrPartKind::kDeepTiles;
}
bool deep(ExrPartKind kind) {
  return kind == ExrPartKind::kDeepScanLines || kind == ExrPartKind::kDeepTiles;
}

uint64_t chunk_header_bytes(ExrPartKind kind) {
  switch (kind) {
    case ExrPartKind::kScanLines:
      return kLineChunkHeader;
    case ExrPartKind::kTiles:
      return kTileChunkHeader;
    case ExrPartKind::kDeepScanLines:
      return kDeepLineChunkHeader;
    case ExrPartKind::kDeepTiles:
      return kDeepTileChunkHeader;
    case ExrPartKind::kUnknown:
      break;
  }
  return 0;
}

// Whether the chunks of the layout can be counted here.
bool layout_read(const ExrPartLayout& layout) {
  if (exr_window_width(layout) == 0 || exr_window_height(layout) == 0 ||
      layout.pixel_bytes == 0 || layout.kind == ExrPartKind::kUnknown)
    return false;
  if (!tiled(layout.kind)) return size_t{layout.compression} < std::size(kLinesPerChunk);
  return layout.tile_width != 0 && layout.tile_height != 0 && layout.level_mode <= kRipmapLevels &&
         layout.level_rounding <= kRoundUp;
}

// Levels each way: one, a mipmap's levels of both sides together, or a ripmap's of each side.
int64_t levels_across(const ExrPartLayout& layout) {
  switch (layout.level_mode) {
    case kMipmapLevels:
      return rounded_log2(std::max(exr_window_width(layout), exr_window_height(layout)),
                          layout.level_rounding) +
             1;
    case kRipmapLevels:
      return rounded_log2(exr_window_width(layout), layout.level_rounding) + 1;
    default:
      return 1;
  }
}
int64_t levels_down(const ExrPartLayout& layout) {
  return layout.level_mode == kRipmapLevels
             ? rounded_log2(exr_window_height(layout), layout.level_rounding) + 1
             : levels_across(layout);
}

uint64_t tiles_of(uint64_t side, int64_t level, uint8_t rounding, uint32_t tile_side) {
  return rounded_up_quotient(level_side(side, level, rounding), tile_side);
}

uint64_t tile_count(const ExrPartLayout& layout) {
  const auto across = [&](int64_t level) {
    return tiles_of(exr_window_width(layout), level, layout.level_rounding, layout.tile_width);
  };
  const auto down = [&](int64_t level) {
    return tiles_of(exr_window_height(layout), level, layout.level_rounding, layout.tile_height);
  };
  uint64_t count = 0;
  if (layout.level_mode == kRipmapLevels) {
    uint64_t columns = 0, rows = 0;
    for (int64_t level = 0; level < levels_across(layout); ++level) columns += across(level);
    for (int64_t level = 0; level < levels_down(layout); ++level) rows += down(level);
    return saturated_product(columns, rows);
  }
  for (int64_t level = 0; level < levels_across(layout); ++level)
    count = saturated_sum(count, saturated_product(across(level), down(level)));
  return count;
}

// Whether OpenEXR's reader of `type` takes exactly the value's bytes.
bool value_read_whole(std::string_view type, ByteReader value) {
  for (const auto& fixed : kFixedValueBytes)
    if (fixed.type == type) return value.size() == fixed.bytes;
  if (type == "chlist") return channel_list_pixel_bytes(value) != 0;
  if (type == "preview") {
    const uint64_t width = value.u32(), height = value.u32();
    return value.size() >= kPreviewSizeBytes &&
           value.size() - kPreviewSizeBytes ==
               saturated_product(saturated_product(width, height), kPreviewPixelBytes);
  }
  return true;
}

}  // namespace

bool read_exr_part_layout(ByteReader& in, ExrPartLayout& layout) {
  std::string name, type;
  while (read_text(in, name)) {
    if (name.empty()) return true;
    if (!read_text(in, type)) return false;
    const uint32_t size = in.u32();
    ByteReader value = in.sub_reader(size);
    if (in.overrun()) return false;
    if (!value_read_whole(type, value)) {
      layout.misread = true;
      return false;
    }
    if (name == "compression" && size == 1) {
      layout.compression = value.u8();
    } else if (name == "dataWindow" && size == 16) {
      layout.min_x = value.s32();
      layout.min_y = value.s32();
      layout.max_x = value.s32();
      layout.max_y = value.s32();
    } else if (name == "tiles" && size == 9) {
      layout.tile_width = value.u32();
      layout.tile_height = value.u32();
      const uint8_t mode = value.u8();
      layout.level_mode = mode & 0x0F;
      layout.level_rounding = mode >> 4;
    } else if (name == "channels" && type == "chlist") {
      layout.pixel_bytes = channel_list_pixel_bytes(value);
    } else if (name == "type" && type == "string") {
      layout.kind = part_kind(std::string_view(reinterpret_cast<const char*>(value.data()),
                                               value.size()));
    }
  }
  return false;
}

bool exr_compression_known(const ExrPartLayout& layout) {
  return size_t{layout.compression} < std::size(kLinesPerChunk);
}

uint64_t exr_window_width(const ExrPartLayout& layout) {
  return layout.max_x < layout.min_x ? 0 : uint64_t(layout.max_x - layout.min_x) + 1;
}
uint64_t exr_window_height(const ExrPartLayout& layout) {
  return layout.max_y < layout.min_y ? 0 : uint64_t(layout.max_y - layout.min_y) + 1;
}

ExrChunkGrid exr_chunk_grid(const ExrPartLayout& layout, bool multi_part) {
  ExrChunkGrid grid;
  if (!layout_read(layout)) return grid;
  if (tiled(layout.kind)) {
    grid.count = tile_count(layout);
    grid.pixels = uint64_t{layout.tile_width} * layout.tile_height;
  } else {
    const uint64_t lines = kLinesPerChunk[layout.compression];
    grid.count = rounded_up_quotient(exr_window_height(layout), lines);
    grid.pixels = lines * exr_window_width(layout);
  }
  // A deep pixel holds any number of samples.
  grid.most_bytes =
      deep(layout.kind) ? UINT64_MAX : saturated_product(grid.pixels, layout.pixel_bytes);
  grid.header_bytes = chunk_header_bytes(layout.kind) + (multi_part ? kPartNumberBytes : 0);
  return grid;
}

uint64_t exr_sample_count_bytes(const ExrChunkGrid& grid) {
  return saturated_product(grid.pixels, kSampleCountBytes);
}

ExrChunkOrder::ExrChunkOrder(const ExrPartLayout& layout) : layout_(layout) {
  if (tiled(layout.kind)) {
    levels_across_ = levels_across(layout);
  } else {
    name_.y = layout.min_y;
    lines_ = kLinesPerChunk[std::min(size_t{layout.compression}, std::size(kLinesPerChunk) - 1)];
  }
}

uint64_t ExrChunkOrder::tiles_across(int64_t level_x) const {
  return tiles_of(exr_window_width(layout_), level_x, layout_.level_rounding, layout_.tile_width);
}
uint64_t ExrChunkOrder::tiles_down(int64_t level_y) const {
  return tiles_of(exr_window_height(layout_), level_y, layout_.level_rounding,
                  layout_.tile_height);
}

void ExrChunkOrder::advance() {
  if (!tiled(layout_.kind)) {
    name_.y += static_cast<int64_t>(lines_);
    return;
  }
  if (uint64_t(++name_.x) < tiles_across(name_.level_x)) return;
  name_.x = 0;
  if (uint64_t(++name_.y) < tiles_down(name_.level_y)) return;
  name_.y = 0;
  if (layout_.level_mode == kRipmapLevels && ++name_.level_x < levels_across_) return;
  if (layout_.level_mode == kRipmapLevels) {
    name_.level_x = 0;
  } else {
    ++name_.level_x;
  }
  ++name_.level_y;
}
