#include "platform/imageio/jpeg2000_packets.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <map>
#include <vector>

namespace image_source_formats {
namespace {

bool position_order(Jpeg2000Progression order) {
  return order == Jpeg2000Progression::kRpcl || order == Jpeg2000Progression::kPcrl ||
         order == Jpeg2000Progression::kCprl;
}

// A walk over positions steps by the finest precinct of any component: with a sampling step
// that is not a power of two, it steps past precincts of the others, so only steps of powers of
// two make every precinct a packet it reads.
bool steps_powers_of_two(const Jpeg2000Layout& layout) {
  return std::all_of(layout.component_layouts.begin(), layout.component_layouts.end(),
                     [](const Jpeg2000ComponentLayout& component) {
                       return std::has_single_bit(component.dx) &&
                              std::has_single_bit(component.dy);
                     });
}

// Whether a walk over positions reaches resolution `resolution`'s precincts: it passes those
// whose grid on the reference grid does not fit in 31 bits.
bool positions_reach(const Jpeg2000ComponentLayout& component, const Jpeg2000Coding& coding,
                     uint32_t resolution) {
  constexpr uint32_t kMostShift = 31;
  const uint32_t level = coding.levels - resolution;
  const uint32_t x_shift = level + coding.precinct_width_exponents[resolution];
  const uint32_t y_shift = level + coding.precinct_height_exponents[resolution];
  return x_shift < kMostShift && y_shift < kMostShift &&
         (uint64_t{component.dx} << x_shift) <= UINT32_MAX &&
         (uint64_t{component.dy} << y_shift) <= UINT32_MAX &&
         (uint64_t{component.dx} << level) <= INT_MAX &&
         (uint64_t{component.dy} << level) <= INT_MAX;
}

// The count stops after this many resolutions of tile-components: a layout of more has so many
// tile-components that the records OpenJPEG builds for them are weighed instead.
constexpr uint64_t kMostCountedResolutions = uint64_t{1} << 26;

// The packets of one progression in a layer: its resolutions' precincts of its components.
// Stops once past `limit`, or when `steps` run out.
uint64_t progression_packets(const Jpeg2000Layout& layout, const Jpeg2000TileCoding& coding,
                             const Jpeg2000Area& area, const Jpeg2000ProgressionChange& change,
                             uint64_t limit, uint64_t& steps) {
  const bool positions = position_order(change.order);
  uint64_t packets = 0;
  for (uint32_t c = change.components_begin;
       c < change.components_end && packets <= limit && steps > 0; ++c) {
    const Jpeg2000ComponentLayout& component = layout.component_layouts[c];
    const Jpeg2000Coding& component_coding = coding.coding_of(c);
    const uint32_t end = std::min(change.resolutions_end, component_coding.levels + 1);
    for (uint32_t r = change.resolutions_begin; r < end && steps > 0; ++r, --steps)
      if (!positions || positions_reach(component, component_coding, r))
        packets += std::min(jpeg2000_precincts(area, component, component_coding, r),
                            UINT64_MAX - packets);
  }
  return packets;
}

// Whether tile `tile` has more packets than `bytes`, in the progression its headers declare or,
// with POC segments, in any one of theirs: OpenJPEG walks those alone.
bool packets_exceed(const Jpeg2000Layout& layout, uint64_t tile, const Jpeg2000TileCoding& coding,
                    bool walks_positions, uint64_t bytes, uint64_t& steps) {
  std::vector<Jpeg2000ProgressionChange> changes = coding.progression_changes();
  if (changes.empty())
    changes.push_back(
        {0, kJpeg2000MaxResolutions, 0, layout.components, coding.layers(), coding.order()});
  const Jpeg2000Area area = jpeg2000_tile_area(layout, tile);
  for (const Jpeg2000ProgressionChange& change : changes) {
    const uint64_t layers = std::min(change.layers_end, coding.layers());
    if (layers == 0 || (position_order(change.order) && !walks_positions)) continue;
    const uint64_t limit = bytes / layers;
    if (progression_packets(layout, coding, area, change, limit, steps) > limit) return true;
  }
  return false;
}

}  // namespace

Jpeg2000Area jpeg2000_tile_area(const Jpeg2000Layout& layout, uint64_t tile) {
  const uint64_t right = uint64_t{layout.left} + layout.width;
  const uint64_t bottom = uint64_t{layout.top} + layout.height;
  const uint64_t across =
      jpeg2000_grid_ceil(right - layout.tile_left, std::max<uint32_t>(layout.tile_width, 1));
  const uint64_t column = tile % std::max<uint64_t>(across, 1);
  const uint64_t row = tile / std::max<uint64_t>(across, 1);
  const uint64_t tile_x = layout.tile_left + column * layout.tile_width;
  const uint64_t tile_y = layout.tile_top + row * layout.tile_height;
  return {std::max<uint64_t>(layout.left, tile_x), std::max<uint64_t>(layout.top, tile_y),
          std::min(right, tile_x + layout.tile_width),
          std::min(bottom, tile_y + layout.tile_height)};
}

uint64_t jpeg2000_precincts(const Jpeg2000Area& area, const Jpeg2000ComponentLayout& component,
                            const Jpeg2000Coding& coding, uint32_t resolution) {
  const uint32_t level = coding.levels - resolution;
  const auto across = [&](uint64_t start, uint64_t end, uint8_t step, uint32_t exponent) {
    const uint64_t first =
        jpeg2000_ceil_shift(jpeg2000_grid_ceil(start, std::max<uint8_t>(step, 1)), level);
    const uint64_t last =
        jpeg2000_ceil_shift(jpeg2000_grid_ceil(end, std::max<uint8_t>(step, 1)), level);
    return first == last ? 0 : jpeg2000_ceil_shift(last, exponent) - (first >> exponent);
  };
  return across(area.x0, area.x1, component.dx, coding.precinct_width_exponents[resolution]) *
         across(area.y0, area.y1, component.dy, coding.precinct_height_exponents[resolution]);
}

bool jpeg2000_packets_fit(const Jpeg2000Layout& layout) {
  std::map<uint64_t, const Jpeg2000TileStyles*> own;
  for (const Jpeg2000TileStyles& styles : layout.tile_styles) own[styles.tile] = &styles;
  const bool walks_positions = steps_powers_of_two(layout);
  uint64_t steps = kMostCountedResolutions;
  for (uint64_t tile = 0; tile < layout.tile_bytes.size() && steps > 0; ++tile) {
    if (layout.tile_bytes[tile] == 0) continue;
    const auto found = own.find(tile);
    const Jpeg2000TileCoding coding(layout, found == own.end() ? nullptr : found->second);
    if (packets_exceed(layout, tile, coding, walks_positions,
                       layout.tile_bytes[tile] + layout.packed_header_bytes, steps))
      return false;
  }
  return true;
}

}  // namespace image_source_formats
