/*
 * Turns a JP2 palette box and component mapping box into a Jp2Palette, then builds picture
 * channels from decoded components with it. Parsing checks that both payloads are complete and
 * that mapping types are known, but not that the components and columns named exist;
 * map_through_palette refuses those once it has the decoded image. Both functions that take a
 * channel count stop at the shorter of that count and the mapping.
 */
#include "platform/imageio/jp2_palette.h"

#include <algorithm>

#include "platform/codec/byte_reader.h"

namespace image_source_formats {
namespace {

// A channel's precision byte: bits minus one, the top bit for a sign.
constexpr uint8_t kEntryBitsMask = 0x7F;
constexpr uint8_t kEntrySignBit = 0x80;
// A mapping's type: the component as it is, or through the palette.
constexpr uint8_t kMappedDirectly = 0;
constexpr uint8_t kMappedThroughPalette = 1;

// An entry value takes whole bytes for its bits.
uint32_t entry_value_bytes(uint32_t precision) { return (precision + 7) / 8; }

// The value's low 32 bits: a column of more is never placed.
uint32_t read_entry_value(ByteReader& in, uint32_t bytes) {
  // Wider values push their leading bytes out of the top: the five bytes 01 02 03 04 05 give
  // 0x02030405.
  uint32_t value = 0;
  for (uint32_t b = 0; b < bytes; ++b) value = value << 8 | in.u8();
  return value;
}

}  // namespace

std::optional<Jp2Palette> read_jp2_palette(std::span<const uint8_t> palette_box,
                                           std::span<const uint8_t> mapping_box) {
  ByteReader in(palette_box.data(), palette_box.size(), kByteOrderMotorola);
  Jp2Palette palette;
  palette.entries = in.u16();
  const uint8_t channels = in.u8();
  for (uint32_t c = 0; c < channels; ++c) {
    const uint8_t precision = in.u8();
    // A byte of 0x87 gives 8 bits, signed; the mask limits precision to 1 to 128 bits.
    palette.channels.push_back(
        {(precision & kEntryBitsMask) + 1u, (precision & kEntrySignBit) != 0});
  }
  // Checked before the reserve, so a header cut short does not size the table.
  if (in.overrun() || palette.entries == 0 || channels == 0) return std::nullopt;
  palette.colours.reserve(size_t{palette.entries} * channels);
  for (uint32_t entry = 0; entry < palette.entries; ++entry)
    for (const Jp2PaletteChannel& channel : palette.channels)
      palette.colours.push_back(read_entry_value(in, entry_value_bytes(channel.precision)));
  ByteReader map(mapping_box.data(), mapping_box.size(), kByteOrderMotorola);
  for (uint32_t c = 0; c < channels; ++c) {
    const uint16_t component = map.u16();
    const uint8_t type = map.u8();
    const uint8_t column = map.u8();
    if (type != kMappedDirectly && type != kMappedThroughPalette) return std::nullopt;
    // The channel type keeps its default of 0, as this box does not carry it.
    palette.mapping.push_back({component, type == kMappedThroughPalette, column});
  }
  if (in.overrun() || map.overrun()) return std::nullopt;
  return palette;
}

uint32_t first_palette_channel_above(const Jp2Palette& palette, uint32_t channels,
                                     uint32_t most_bits) {
  const auto count = static_cast<uint32_t>(std::min<size_t>(channels, palette.mapping.size()));
  for (uint32_t c = 0; c < count; ++c) {
    const Jp2ChannelMapping& mapping = palette.mapping[c];
    // A column out of range is passed over here, which also keeps the lookup after it in bounds.
    if (mapping.through_palette && mapping.column < palette.channels.size() &&
        palette.channels[mapping.column].precision > most_bits)
      return c;
  }
  return channels;
}

PaletteMapping map_through_palette(const opj_image_t& decoded, const Jp2Palette& palette,
                                   uint32_t channels, MappedComponents& out) {
  const auto columns = static_cast<uint32_t>(palette.channels.size());
  const std::span<const Jp2ChannelMapping> placed(
      palette.mapping.data(), std::min<size_t>(channels, palette.mapping.size()));
  // An early return leaves the channels finished so far in `out`, so its contents are complete
  // only with kMapped.
  out.components.clear();
  out.samples.clear();
  // Moving a channel's samples keeps them where the component points.
  out.samples.reserve(placed.size());
  for (const Jp2ChannelMapping& mapping : placed) {
    if (mapping.component >= decoded.numcomps || decoded.comps == nullptr ||
        decoded.comps[mapping.component].data == nullptr ||
        (mapping.through_palette && mapping.column >= columns))
      return PaletteMapping::kMappingRefused;
    const opj_image_comp_t& source = decoded.comps[mapping.component];
    const OPJ_INT32* data = source.data;
    const uint64_t count = uint64_t{source.w} * source.h;
    // Copied because several channels may draw on one component, each needing the original
    // indices.
    std::vector<OPJ_INT32> samples(data, data + count);
    opj_image_comp_t component = source;
    component.alpha = mapping.type;
    if (mapping.through_palette) {
      const Jp2PaletteChannel& channel = palette.channels[mapping.column];
      for (OPJ_INT32& sample : samples) {
        // The sign is tested first, since the cast would turn a negative index into a large
        // positive one.
        if (sample < 0 || static_cast<uint32_t>(sample) >= palette.entries)
          return PaletteMapping::kIndexPastPalette;
        // Values lie entry by entry: with 3 columns, index 5 and column 1 read colours[16].
        sample = static_cast<OPJ_INT32>(
            palette.colours[static_cast<uint64_t>(sample) * columns + mapping.column]);
      }
      component.prec = channel.precision;
      component.sgnd = channel.is_signed ? 1 : 0;
    }
    out.samples.push_back(std::move(samples));
    // The copied struct still pointed at the decoder's samples; now it borrows from `out.samples`,
    // which must outlive it.
    component.data = out.samples.back().data();
    out.components.push_back(component);
  }
  return PaletteMapping::kMapped;
}

}  // namespace image_source_formats
