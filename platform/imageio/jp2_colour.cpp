#include "platform/imageio/jp2_colour.h"

#include <optional>
#include <string_view>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/jpeg2000_codestream.h"

namespace image_source_formats {
namespace {

// A colour specification: its method, precedence and approximation, then what the method gives.
enum class ColourMethod : uint8_t { kEnumerated = 1, kRestrictedProfile = 2, kAnyProfile = 3 };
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
struct ColourSpec {
  ColourMethod method;
  Jp2Colour colour;
};

std::optional<ColourSpec> read_colour_spec(std::span<const uint8_t> payload) {
  ByteReader in(payload.data(), payload.size(), kByteOrderMotorola);
  const auto method = static_cast<ColourMethod>(in.u8());
  in.skip(2);  // precedence, approximation
  if (in.overrun()) return std::nullopt;
  ColourSpec spec{method, {}};
  switch (method) {
    case ColourMethod::kEnumerated: {
      const uint32_t code = in.u32();
      if (in.overrun()) return std::nullopt;
      spec.colour.space = jp2_enumerated_space(code);
      if (code == kEnumeratedLab && payload.size() == kLabWithRangesBytes) {
        Jp2LabRanges& lab = spec.colour.lab;
        lab.given = true;
        for (size_t c = 0; c < 3; ++c) {
          lab.range[c] = in.u32();
          lab.offset[c] = in.u32();
        }
      }
      return spec;
    }
    case ColourMethod::kRestrictedProfile:
    case ColourMethod::kAnyProfile:
      spec.colour.icc.assign(payload.begin() + kColourSpecHeadBytes, payload.end());
      return spec;
  }
  return std::nullopt;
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
  std::optional<Jp2Colour> first;  // of an enumerated space or a restricted profile
  std::optional<Jp2Colour> any_profile;
  std::optional<std::span<const uint8_t>> palette, mapping;
  for_each_jp2_box(file, [&](const Jp2Box& header) {
    if (header.type != "jp2h") return header.type != "jp2c";
    for_each_jp2_box(header.payload, [&](const Jp2Box& box) {
      if (box.type == "pclr") palette = box.payload;
      if (box.type == "cmap") mapping = box.payload;
      if (box.type != "colr") return true;
      std::optional<ColourSpec> spec = read_colour_spec(box.payload);
      if (!spec) return true;
      if (spec->method != ColourMethod::kAnyProfile && !first) first = std::move(spec->colour);
      if (spec->method == ColourMethod::kAnyProfile && !any_profile)
        any_profile = std::move(spec->colour);
      return true;
    });
    return false;
  });
  Jp2Colour colour = first         ? std::move(*first)
                     : any_profile ? std::move(*any_profile)
                                   : Jp2Colour{};
  if (palette && mapping) {
    colour.palette = read_jp2_palette(*palette, *mapping);
    colour.palette_unreadable = !colour.palette;
    if (colour.palette)
      colour.palette_channels = static_cast<uint32_t>(colour.palette->mapping.size());
  }
  return colour;
}

}  // namespace image_source_formats
