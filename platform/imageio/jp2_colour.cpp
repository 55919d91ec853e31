#include "platform/imageio/jp2_colour.h"

#include <optional>
#include <string_view>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/jp2_channel_definitions.h"
#include "platform/imageio/jpeg2000_codestream.h"

namespace image_source_formats {
namespace {

// A colour specification: its method, precedence and approximation, then what the method gives.
// A JP2 reader takes the first specification of an enumerated space or a restricted profile;
// later ones, and those of other methods (a JPX file's), it ignores.
enum class ColourMethod : uint8_t { kEnumerated = 1, kRestrictedProfile = 2 };
constexpr uint64_t kColourSpecHeadBytes = 3;
constexpr uint32_t kEnumeratedSRGB = 16;
constexpr uint32_t kEnumeratedGrey = 17;
constexpr uint32_t kEnumeratedSYCC = 18;
constexpr uint32_t kEnumeratedEYCC = 24;
constexpr uint32_t kEnumeratedCMYK = 12;
constexpr uint32_t kEnumeratedLab = 14;
// CIELab with its ranges given: the code, then range and offset of L, a and b and the
// illuminant, each 32 bits.
constexpr uint64_t kLabWithRangesBytes = kColourSpecHeadBytes + 4 + 7 * 4;

// What one colour specification box says, when its method is one read here.
std::optional<Jp2Colour> read_colour_spec(std::span<const uint8_t> payload) {
  ByteReader in(payload.data(), payload.size(), kByteOrderMotorola);
  const auto method = static_cast<ColourMethod>(in.u8());
  in.skip(2);  // precedence, approximation
  if (in.overrun()) return std::nullopt;
  Jp2Colour colour;
  switch (method) {
    case ColourMethod::kEnumerated: {
      const uint32_t code = in.u32();
      if (in.overrun()) return std::nullopt;
      colour.space = jp2_enumerated_space(code);
      if (code == kEnumeratedLab && payload.size() == kLabWithRangesBytes) {
        Jp2LabRanges& lab = colour.lab;
        lab.given = true;
        for (size_t c = 0; c < 3; ++c) {
          lab.range[c] = in.u32();
          lab.offset[c] = in.u32();
        }
      }
      return colour;
    }
    case ColourMethod::kRestrictedProfile:
      // Kept whatever it holds: whether it is a whole profile is asked where it is used.
      colour.icc.assign(payload.begin() + kColourSpecHeadBytes, payload.end());
      return colour;
  }
  return std::nullopt;
}

bool order_by_definitions(std::span<const uint8_t> definitions, Jp2Palette& palette) {
  const std::optional<Jp2ChannelOrder> order =
      jp2_channel_order(definitions, static_cast<uint32_t>(palette.mapping.size()));
  if (!order) return false;
  std::vector<Jp2ChannelMapping> ordered;
  for (size_t position = 0; position < order->order.size(); ++position) {
    ordered.push_back(palette.mapping[order->order[position]]);
    ordered.back().type = order->types[position];
  }
  palette.mapping = std::move(ordered);
  return true;
}

}  // namespace

Jp2ColourSpace jp2_enumerated_space(uint32_t code) {
  switch (code) {
    case kEnumeratedSRGB:
      return Jp2ColourSpace::kSRGB;
    case kEnumeratedGrey:
      return Jp2ColourSpace::kGrey;
    case kEnumeratedSYCC:
      return Jp2ColourSpace::kSYCC;
    case kEnumeratedEYCC:
      return Jp2ColourSpace::kEYCC;
    case kEnumeratedCMYK:
      return Jp2ColourSpace::kCMYK;
    case kEnumeratedLab:
      return Jp2ColourSpace::kLab;
    default:
      return Jp2ColourSpace::kUnnamed;
  }
}

Jp2Colour read_jp2_colour(std::span<const uint8_t> file) {
  std::optional<Jp2Colour> first;
  std::optional<std::span<const uint8_t>> palette, mapping, definitions;
  for_each_jp2_box(file, [&](const Jp2Box& header) {
    if (header.type != "jp2h") return header.type != "jp2c";
    for_each_jp2_box(header.payload, [&](const Jp2Box& box) {
      if (box.type == "pclr") palette = box.payload;
      if (box.type == "cmap") mapping = box.payload;
      if (box.type == "cdef") definitions = box.payload;
      if (box.type == "colr" && !first) first = read_colour_spec(box.payload);
      return true;
    });
    return false;
  });
  Jp2Colour colour = first ? std::move(*first) : Jp2Colour{};
  if (definitions) colour.channel_definitions.emplace(definitions->begin(), definitions->end());
  if (palette && mapping) {
    colour.palette = read_jp2_palette(*palette, *mapping);
    // The channel definitions name the palette's channels: applying them reorders its mapping.
    if (colour.palette && definitions && !order_by_definitions(*definitions, *colour.palette))
      colour.palette.reset();
    colour.palette_unreadable = !colour.palette;
    if (colour.palette)
      colour.palette_channels = static_cast<uint32_t>(colour.palette->mapping.size());
  }
  return colour;
}

}  // namespace image_source_formats
