#include "platform/imageio/jpeg2000_picture.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/icc/icc_profile_soundness.h"

namespace image_source_formats {
namespace {

constexpr const char* kFewerComponentsThanColours =
    "a JPEG 2000 file of fewer components than its colour space has";
constexpr const char* kOtherProfileSpace =
    "a JPEG 2000 file whose ICC profile is of a colour space other than grey, RGB or CMYK";
constexpr const char* kWideSamples = "a JPEG 2000 file of samples above 31 bits";

// An ICC profile names its data's colour space at byte 16.
constexpr size_t kProfileSpaceAt = 16;
constexpr std::string_view kProfileGrey = "GRAY";
constexpr std::string_view kProfileRgb = "RGB ";
constexpr std::string_view kProfileCmyk = "CMYK";

// RGB, YCC and CIELab have three colours.
constexpr uint32_t kThreeColours = 3;

// The colour model and the count of colour channels the colours name for `count` components.
struct ColourChannels {
  ImageColorModel model = ImageColorModel::kUnsupported;
  uint32_t channels = 0;
  Jpeg2000Pixels pixels = Jpeg2000Pixels::kAsStored;
};

ColourChannels profile_channels(const std::vector<uint8_t>& icc) {
  if (icc.size() < kProfileSpaceAt + 4) return {};
  const std::string_view space(reinterpret_cast<const char*>(icc.data() + kProfileSpaceAt), 4);
  if (space == kProfileGrey) return {ImageColorModel::kGray, 1};
  if (space == kProfileRgb) return {ImageColorModel::kRGB, 3};
  if (space == kProfileCmyk) return {ImageColorModel::kCMYK, 4};
  return {};
}

ColourChannels colour_channels(const Jp2Colour& colour, const ComponentSummary& components) {
  const bool three = components.count >= kThreeColours;
  // A profile that is not whole, or describes no colours, names none: the count tells, as it
  // does for a file whose specification names nothing. So it does under a grey profile over
  // three colour components, whose tone the profile gives, as in other formats.
  if (icc_profile_describes_colours(colour.icc)) {
    const ColourChannels named = profile_channels(colour.icc);
    if (named.model != ImageColorModel::kGray || !three || components.first_alpha < kThreeColours)
      return named;
  }
  const ColourChannels grey{ImageColorModel::kGray, 1};
  const ColourChannels rgb{ImageColorModel::kRGB, 3};
  const ColourChannels ycc{ImageColorModel::kRGB, 3, Jpeg2000Pixels::kYccToRgb};
  switch (colour.space) {
    case Jp2ColourSpace::kGrey:
      return grey;
    case Jp2ColourSpace::kSRGB:
      return three ? rgb : grey;
    case Jp2ColourSpace::kSYCC:
    case Jp2ColourSpace::kEYCC:
      return three ? ycc : grey;
    case Jp2ColourSpace::kCMYK:
      return {ImageColorModel::kCMYK, 4};
    case Jp2ColourSpace::kLab:
      return {ImageColorModel::kLab, 3, Jpeg2000Pixels::kLabToLayout};
    case Jp2ColourSpace::kUnnamed:
      break;
  }
  // Unnamed, the count tells; chroma sampled as in 4:2:0 or 4:2:2 is YCC.
  if (!three) return grey;
  return components.chroma_subsampled ? ycc : rgb;
}

// For the CIELab its header names, OpenJPEG hands over nine 32-bit words in place of a profile:
// the space's code, a mark for default ranges, the ranges and offsets of L, a and b, and the
// illuminant. A profile it passes by (of any kind) is the file's own.
constexpr size_t kLabWords = 9;
constexpr uint32_t kLabDefaultRanges = 0x44454600;  // "DEF"

}  // namespace

ComponentSummary summary_of(const opj_image_t& image) {
  ComponentSummary summary{image.numcomps, false, image.numcomps, image.numcomps, false};
  if (image.comps == nullptr) return {};
  for (uint32_t c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t& component = image.comps[c];
    if (component.alpha != 0 && summary.first_alpha == image.numcomps) summary.first_alpha = c;
    if (component.prec > kMaxJpeg2000Precision && summary.first_too_wide == image.numcomps)
      summary.first_too_wide = c;
    summary.over_eight_bits = summary.over_eight_bits || component.prec > 8;
  }
  const auto chroma = [&](uint32_t c) {
    return image.comps[c].dx == 2 && (image.comps[c].dy == 2 || image.comps[c].dy == 1);
  };
  summary.chroma_subsampled = image.numcomps >= 3 && image.comps[0].dx == 1 &&
                              image.comps[0].dy == 1 && chroma(1) && chroma(2);
  return summary;
}

ComponentSummary declared_components(const opj_image_t& header, const Jp2Colour& colour) {
  ComponentSummary summary = summary_of(header);
  const uint32_t count = colour.palette_channels;
  if (count > 0 && colour.palette)
    summary = {count, false, count,
               first_palette_channel_above(*colour.palette, count, kMaxJpeg2000Precision), false};
  summary.first_alpha = summary.count;
  return summary;
}

Jpeg2000Picture picture_of(const Jp2Colour& colour, const ComponentSummary& components) {
  Jpeg2000Picture picture;
  const ColourChannels chosen = colour_channels(colour, components);
  if (chosen.channels == 0) {
    picture.undecoded_form = kOtherProfileSpace;
    return picture;
  }
  if (components.count < chosen.channels) {
    picture.undecoded_form = kFewerComponentsThanColours;
    return picture;
  }
  picture.model = chosen.model;
  // An alpha follows the colours: one marked so, or the only component after them.
  const bool alpha =
      components.count > chosen.channels &&
      (components.first_alpha == chosen.channels || components.count == chosen.channels + 1);
  picture.placement.components = chosen.channels + (alpha ? 1 : 0);
  if (components.first_too_wide < picture.placement.components) {
    picture.undecoded_form = kWideSamples;
    return picture;
  }
  picture.placement.pixels = chosen.pixels;
  picture.placement.lab = colour.lab;
  picture.placement.bits =
      chosen.pixels == Jpeg2000Pixels::kLabToLayout || components.over_eight_bits ? 16 : 8;
  return picture;
}

Jp2Colour decoded_colour(const opj_image_t& image, const Jp2Colour& parsed) {
  Jp2Colour colour;
  colour.palette_channels = parsed.palette_channels;
  switch (image.color_space) {
    case OPJ_CLRSPC_SRGB:
      colour.space = Jp2ColourSpace::kSRGB;
      break;
    case OPJ_CLRSPC_GRAY:
      colour.space = Jp2ColourSpace::kGrey;
      break;
    case OPJ_CLRSPC_SYCC:
      colour.space = Jp2ColourSpace::kSYCC;
      break;
    case OPJ_CLRSPC_EYCC:
      colour.space = Jp2ColourSpace::kEYCC;
      break;
    case OPJ_CLRSPC_CMYK:
      colour.space = Jp2ColourSpace::kCMYK;
      break;
    default:
      break;
  }
  if (image.icc_profile_buf != nullptr && image.icc_profile_len > 0) {
    colour.icc.assign(image.icc_profile_buf, image.icc_profile_buf + image.icc_profile_len);
  } else if (image.icc_profile_buf != nullptr && parsed.space == Jp2ColourSpace::kLab) {
    uint32_t words[kLabWords];
    std::memcpy(words, image.icc_profile_buf, sizeof words);
    colour.space = Jp2ColourSpace::kLab;
    colour.lab.given = words[1] != kLabDefaultRanges;
    for (size_t c = 0; c < 3; ++c) {
      colour.lab.range[c] = words[2 + 2 * c];
      colour.lab.offset[c] = words[3 + 2 * c];
    }
  } else if (colour.space == Jp2ColourSpace::kUnnamed) {
    colour.icc = parsed.icc;
  }
  return colour;
}

}  // namespace image_source_formats
