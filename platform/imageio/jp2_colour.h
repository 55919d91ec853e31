#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/imageio/jp2_palette.h"

// How a JPEG 2000 file names the colours of its components: a JP2 file's colour specification
// (an enumerated space or an ICC profile) and its palette, read from the boxes of its header.
namespace image_source_formats {

enum class Jp2ColourSpace : uint8_t {
  kUnnamed,  // a bare codestream, or a JP2 file whose colour specification names nothing known
  kSRGB,
  kGrey,
  kSYCC,
  kEYCC,
  kCMYK,
  kLab,
};

// A CIELab space: each of L, a and b spans `range` over its samples' full scale, with the value
// `offset` standing for 0; without them given, the defaults for the samples' precision hold.
struct Jp2LabRanges {
  bool given = false;
  std::array<uint32_t, 3> range{};
  std::array<uint32_t, 3> offset{};
};

struct Jp2Colour {
  Jp2ColourSpace space = Jp2ColourSpace::kUnnamed;
  // An ICC profile the file gives, which names the colours when it is whole and describes them.
  std::vector<uint8_t> icc;
  Jp2LabRanges lab;
  // The channels a palette maps the components to; 0 without a palette and its mapping.
  uint32_t palette_channels = 0;
  std::optional<Jp2Palette> palette;
  // A palette, its mapping or their channel definitions that cannot be read whole or do not fit.
  bool palette_unreadable = false;
  // The payload of the JP2 header's channel definitions, when it holds them.
  std::optional<std::vector<uint8_t>> channel_definitions;
};

// The colours of a JP2 file as its decoder takes them: the first colour specification of an
// enumerated space or a restricted profile, those of other methods ignored; a palette counts
// only with its component mapping, its channels in the order the channel definitions give them.
// A bare codestream names none.
Jp2Colour read_jp2_colour(std::span<const uint8_t> file);

// The space an enumerated colour space code names; kUnnamed for codes not listed above.
Jp2ColourSpace jp2_enumerated_space(uint32_t code);

}  // namespace image_source_formats
