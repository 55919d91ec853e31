#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A JP2 file's palette and the mapping of its components through it, applied here rather than
// by OpenJPEG, which clamps an index past the palette to its last entry: such an index is damage.
namespace image_source_formats {

struct Jp2PaletteChannel {
  uint32_t precision = 0;
  bool is_signed = false;
};

// How one channel of the picture comes from a component: as it is, or through a palette column.
struct Jp2ChannelMapping {
  uint16_t component = 0;
  bool through_palette = false;
  uint8_t column = 0;
  uint16_t type = 0;  // as the channel definitions give it: 0 a colour, else an opacity's kind
};

struct Jp2Palette {
  uint32_t entries = 0;
  std::vector<Jp2PaletteChannel> channels;
  std::vector<uint32_t> colours;           // entry by entry, a value a channel
  std::vector<Jp2ChannelMapping> mapping;  // a mapping a channel
};

// The palette box's and the component mapping box's payloads; nullopt when either cannot be
// read whole.
std::optional<Jp2Palette> read_jp2_palette(std::span<const uint8_t> palette,
                                           std::span<const uint8_t> mapping);

enum class PaletteMapping : uint8_t {
  kMapped,
  kIndexPastPalette,  // an index names an entry past the palette's end
  kMappingRefused,    // the mapping names a component or column that is not there
};

// The picture's channels made from the decoded components, their samples held in `samples`.
struct MappedComponents {
  std::vector<opj_image_comp_t> components;
  std::vector<std::vector<OPJ_INT32>> samples;
};

// The first `channels` channels of the picture (those placed): a column is mapped only into the
// channel it lands in.
PaletteMapping map_through_palette(const opj_image_t& decoded, const Jp2Palette& palette,
                                   uint32_t channels, MappedComponents& out);

// The first of the first `channels` channels whose palette column has more than `most_bits`
// bits; `channels` for none.
uint32_t first_palette_channel_above(const Jp2Palette& palette, uint32_t channels,
                                     uint32_t most_bits);

}  // namespace image_source_formats
