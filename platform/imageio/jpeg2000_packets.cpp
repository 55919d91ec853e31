#include "platform/imageio/jpeg2000_packets.h"

#include <algorithm>
#include <climits>
#include <map>
#include <numeric>
#include <vector>

namespace image_source_formats {
namespace {

bool position_order(Jpeg2000Progression order) {
  return order == Jpeg2000Progression::kRpcl || order == Jpeg2000Progression::kPcrl ||
         order == Jpeg2000Progression::kCprl;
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

// A walk over positions lands, along each axis, on the tile's start and then on each multiple of
// its step: the finest precinct on the reference grid of the resolutions of every component
// (RPCL, PCRL) or of the component walked (CPRL). It reads a precinct only where it lands on its
// start, so with sampling steps that are not powers of two it passes some of them.
struct PositionSteps {
  uint64_t x = 0;  // 0 while no resolution is weighed
  uint64_t y = 0;
};

PositionSteps position_steps(const Jpeg2000Layout& layout, const Jpeg2000TileCoding& coding,
                             uint32_t components_begin, uint32_t components_end, uint64_t& steps) {
  constexpr uint32_t kGridBits = 32;
  const auto keep_finer = [](uint64_t& finest, uint8_t sampling, uint32_t exponent) {
    if (exponent >= kGridBits) return;
    const uint64_t extent = uint64_t{sampling} << exponent;
    if (extent <= UINT32_MAX && (finest == 0 || extent < finest)) finest = extent;
  };
  PositionSteps finest;
  for (uint32_t c = components_begin; c < components_end && steps > 0; ++c) {
    const Jpeg2000ComponentLayout& component = layout.component_layouts[c];
    const Jpeg2000Coding& component_coding = coding.coding_of(c);
    for (uint32_t r = 0; r <= component_coding.levels && steps > 0; ++r, --steps) {
      const uint32_t level = component_coding.levels - r;
      keep_finer(finest.x, component.dx, level + component_coding.precinct_width_exponents[r]);
      keep_finer(finest.y, component.dy, level + component_coding.precinct_height_exponents[r]);
    }
  }
  return finest;
}

// The precincts a walk from `start` to `end` stepping by `step` reads along one axis of a
// resolution `level` halvings below its component, sampled every `sampling`, in precincts of
// 2^exponent: the first, unless its first sample begins it after the walk's start, then each
// whose start is a multiple of the step.
uint64_t precincts_landed_on(uint64_t start, uint64_t end, uint64_t step, uint8_t sampling,
                             uint32_t level, uint32_t exponent) {
  const uint64_t sample = uint64_t{sampling} << level;
  const uint64_t first = jpeg2000_grid_ceil(start, sample);
  if (first == jpeg2000_grid_ceil(end, sample)) return 0;
  const uint64_t precinct = sample << exponent;
  const bool first_read = start % precinct == 0 || first % (uint64_t{1} << exponent) != 0;
  const uint64_t landings = std::lcm(step, precinct);
  return (first_read ? 1 : 0) + (end - 1) / landings - start / landings;
}

// The precincts of a component's resolution a walk over positions stepping by `walk` reads.
uint64_t precincts_walked(const Jpeg2000Area& area, const PositionSteps& walk,
                          const Jpeg2000ComponentLayout& component, const Jpeg2000Coding& coding,
                          uint32_t resolution) {
  if (walk.x == 0 || walk.y == 0 || !positions_reach(component, coding, resolution)) return 0;
  const uint32_t level = coding.levels - resolution;
  return precincts_landed_on(area.x0, area.x1, walk.x, component.dx, level,
                             coding.precinct_width_exponents[resolution]) *
         precincts_landed_on(area.y0, area.y1, walk.y, component.dy, level,
                             coding.precinct_height_exponents[resolution]);
}

// The count stops after this many resolutions of tile-components: a layout of more has so many
// tile-components that the records OpenJPEG builds for them are weighed instead.
constexpr uint64_t kMostCountedResolutions = uint64_t{1} << 26;

// The packets of one progression in a layer: the precincts of its components' resolutions it
// reads. Stops once past `limit`, or when `steps` run out.
uint64_t progression_packets(const Jpeg2000Layout& layout, const Jpeg2000TileCoding& coding,
                             const Jpeg2000Area& area, const Jpeg2000ProgressionChange& change,
                             uint64_t limit, uint64_t& steps) {
  const bool positions = position_order(change.order);
  const bool steps_by_component = change.order == Jpeg2000Progression::kCprl;
  const auto components = static_cast<uint32_t>(layout.component_layouts.size());
  PositionSteps walk;
  if (positions && !steps_by_component) walk = position_steps(layout, coding, 0, components, steps);
  uint64_t packets = 0;
  for (uint32_t c = change.components_begin;
       c < change.components_end && packets <= limit && steps > 0; ++c) {
    const Jpeg2000ComponentLayout& component = layout.component_layouts[c];
    const Jpeg2000Coding& component_coding = coding.coding_of(c);
    if (steps_by_component) walk = position_steps(layout, coding, c, c + 1, steps);
    const uint32_t end = std::min(change.resolutions_end, component_coding.levels + 1);
    for (uint32_t r = change.resolutions_begin; r < end && steps > 0; ++r, --steps) {
      const uint64_t precincts = positions
                                     ? precincts_walked(area, walk, component, component_coding, r)
                                     : jpeg2000_precincts(area, component, component_coding, r);
      packets += std::min(precincts, UINT64_MAX - packets);
    }
  }
  return packets;
}

// Whether tile `tile` has more packets than `bytes`, in the progression its headers declare or,
// with POC segments, in any one of theirs: OpenJPEG walks those alone.
bool packets_exceed(const Jpeg2000Layout& layout, uint64_t tile, const Jpeg2000TileCoding& coding,
                    uint64_t bytes, uint64_t& steps) {
  std::vector<Jpeg2000ProgressionChange> changes = coding.progression_changes();
  if (changes.empty())
    changes.push_back(
        {0, kJpeg2000MaxResolutions, 0, layout.components, coding.layers(), coding.order()});
  const Jpeg2000Area area = jpeg2000_tile_area(layout, tile);
  for (const Jpeg2000ProgressionChange& change : changes) {
    const uint64_t layers = std::min(change.layers_end, coding.layers());
    if (layers == 0) continue;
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

std::map<uint64_t, const Jpeg2000TileStyles*> jpeg2000_styled_tiles(const Jpeg2000Layout& layout) {
  std::map<uint64_t, const Jpeg2000TileStyles*> own;
  for (const Jpeg2000TileStyles& styles : layout.tile_styles) own[styles.tile] = &styles;
  return own;
}

bool jpeg2000_packets_fit(const Jpeg2000Layout& layout) {
  const std::map<uint64_t, const Jpeg2000TileStyles*> own = jpeg2000_styled_tiles(layout);
  uint64_t steps = kMostCountedResolutions;
  for (uint64_t tile = 0; tile < layout.tile_bytes.size() && steps > 0; ++tile) {
    if (layout.tile_bytes[tile] == 0) continue;
    const auto found = own.find(tile);
    const Jpeg2000TileCoding coding(layout, found == own.end() ? nullptr : found->second);
    if (packets_exceed(layout, tile, coding, layout.tile_bytes[tile] + layout.packed_header_bytes,
                       steps))
      return false;
  }
  return true;
}

}  // namespace image_source_formats
