// JPEG 2000 over OpenJPEG: a JP2 file or a bare codestream. Its colours are those the decode
// reports (a palette applied, an enumerated space or a profile), its colour channels the first
// components, then an alpha. The EXIF block comes from the JP2 file's EXIF box, which this
// reader finds itself. The codestream's layout is read first: a frame above the pixel limit or
// data the codestream lacks never reach OpenJPEG.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/codec/openjpeg_library.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"
#include "platform/imageio/jp2_colour.h"
#include "platform/imageio/jp2_palette.h"
#include "platform/imageio/jpeg2000_codestream.h"
#include "platform/imageio/jpeg2000_samples.h"

namespace image_source_formats {
namespace {

constexpr std::string_view kExifUuid = "JpgTiffExif->JP2";
// A codestream has at most 33 resolution levels: 32 halvings.
constexpr uint32_t kMaxResolutionFactor = 32;

struct Jpeg2000Memory {
  std::span<const uint8_t> bytes;
  uint64_t position = 0;
};

OPJ_SIZE_T stream_read(void* buffer, OPJ_SIZE_T size, void* user) {
  auto* stream = static_cast<Jpeg2000Memory*>(user);
  const uint64_t left = stream->bytes.size() - stream->position;
  if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
  const uint64_t count = std::min<uint64_t>(size, left);
  std::memcpy(buffer, stream->bytes.data() + stream->position, count);
  stream->position += count;
  return count;
}

OPJ_OFF_T stream_skip(OPJ_OFF_T count, void* user) {
  auto* stream = static_cast<Jpeg2000Memory*>(user);
  const auto target = static_cast<int64_t>(stream->position) + count;
  if (target < 0 || static_cast<uint64_t>(target) > stream->bytes.size()) return -1;
  stream->position = static_cast<uint64_t>(target);
  return count;
}

OPJ_BOOL stream_seek(OPJ_OFF_T offset, void* user) {
  auto* stream = static_cast<Jpeg2000Memory*>(user);
  if (offset < 0 || static_cast<uint64_t>(offset) > stream->bytes.size()) return OPJ_FALSE;
  stream->position = static_cast<uint64_t>(offset);
  return OPJ_TRUE;
}

void stay_quiet(const char*, void*) {}

// The EXIF box of a JP2 file (a 'uuid' box of the EXIF identifier, among the top-level boxes)
// as a TIFF stream; empty when there is none.
std::vector<uint8_t> jp2_exif(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> exif;
  for_each_jp2_box(bytes, [&](const Jp2Box& box) {
    if (box.cut) return false;
    if (box.type != "uuid" || box.payload.size() < kExifUuid.size() ||
        std::memcmp(box.payload.data(), kExifUuid.data(), kExifUuid.size()) != 0)
      return true;
    exif = exif_block(box.payload.subspan(kExifUuid.size()));
    return false;
  });
  return exif;
}

// The components the decode gives, as the choice of their colours needs them.
struct ComponentSummary {
  uint32_t count = 0;
  // The first full, the second and third every 2 x 2 or 2 x 1, as chroma is sampled.
  bool chroma_subsampled = false;
  uint32_t first_alpha = 0;  // the first component marked as alpha; `count` for none
  bool over_eight_bits = false;
};

ComponentSummary summary_of(const opj_image_t& image) {
  ComponentSummary summary{image.numcomps, false, image.numcomps, false};
  if (image.comps == nullptr) return {};
  for (uint32_t c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t& component = image.comps[c];
    if (component.alpha != 0 && summary.first_alpha == image.numcomps) summary.first_alpha = c;
    summary.over_eight_bits = summary.over_eight_bits || component.prec > 8;
  }
  const auto chroma = [&](uint32_t c) {
    return image.comps[c].dx == 2 && (image.comps[c].dy == 2 || image.comps[c].dy == 1);
  };
  summary.chroma_subsampled = image.numcomps >= 3 && image.comps[0].dx == 1 &&
                              image.comps[0].dy == 1 && chroma(1) && chroma(2);
  return summary;
}

// What the decoded components become; `undecoded_form` names a form that keeps them from it.
struct Jpeg2000Picture {
  ImageColorModel model = ImageColorModel::kUnsupported;
  Jpeg2000Placement placement;
  const char* undecoded_form = nullptr;
};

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
  if (!colour.icc.empty()) return profile_channels(colour.icc);
  const bool three = components.count >= 3;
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
  picture.placement.pixels = chosen.pixels;
  picture.placement.lab = colour.lab;
  picture.placement.bits =
      chosen.pixels == Jpeg2000Pixels::kLabToLayout || components.over_eight_bits ? 16 : 8;
  return picture;
}

// The colours as the decode reports them. For the CIELab its header names, OpenJPEG hands over
// nine 32-bit words in place of a profile: the space's code, a mark for default ranges, the ranges
// and offsets of L, a and b, and the illuminant. A profile it passes by (of any kind) is the file's
// own.
constexpr size_t kLabWords = 9;
constexpr uint32_t kLabDefaultRanges = 0x44454600;  // "DEF"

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

// The extent from `start` to `end` at `factor` halvings of the resolution.
uint32_t reduced_extent(uint32_t start, uint32_t end, uint32_t factor) {
  const uint64_t step = uint64_t{1} << factor;
  return static_cast<uint32_t>((end + step - 1) / step - (start + step - 1) / step);
}

// The most halvings the codestream decodes that leave at least `end`; 0 for none.
uint32_t choose_resolution_factor(const OpenJpegLibrary& openjpeg, opj_codec_t* codec,
                                  const opj_image_t& header, ImageSize end) {
  for (uint32_t factor = kMaxResolutionFactor; factor > 0; --factor)
    if (reduced_extent(header.x0, header.x1, factor) >= end.width &&
        reduced_extent(header.y0, header.y1, factor) >= end.height &&
        openjpeg.set_decoded_resolution_factor(codec, factor))
      return factor;
  // A refused factor stays set in the codec.
  openjpeg.set_decoded_resolution_factor(codec, 0);
  return 0;
}

// How one reading of the file ended.
enum class CodestreamRead : uint8_t {
  kRead,
  kFailed,          // the header or the memory kept it from being decoded
  kDataUnreadable,  // OpenJPEG read the header but not the data after it
  kRefused,         // the properties name the form or the defect that keeps it from being decoded
};

// The components the header declares, counting a palette's channels in place of its index.
ComponentSummary declared_components(const opj_image_t& header, const Jp2Colour& colour) {
  ComponentSummary summary = summary_of(header);
  if (colour.palette_channels > 0) summary = {colour.palette_channels, false, 0, false};
  summary.first_alpha = summary.count;
  return summary;
}

void describe_picture(const Jpeg2000Picture& picture, const Jp2Colour& colour,
                      ImageSourceProperties& properties) {
  properties.color_model = picture.model;
  properties.icc = colour.icc;
  if (picture.undecoded_form != nullptr) refuse_undecoded_form(properties, picture.undecoded_form);
}

// Whether a component placed has more bits than a sample here holds.
bool wider_than_placed(const opj_image_t& image, uint32_t count) {
  for (uint32_t c = 0; c < count && c < image.numcomps; ++c)
    if (image.comps[c].prec > kMaxJpeg2000Precision) return true;
  return false;
}

// Places the decoded components, through the palette when the header has one, in the colours
// the header names; without a palette, those the decode reports.
CodestreamRead place_decoded(const opj_image_t& decoded, const Jp2Colour& colour,
                             const Jpeg2000Frame& frame, ImageSourceProperties& properties,
                             DecodedRows& rows) {
  MappedComponents mapped;
  opj_image_t image = decoded;
  Jp2Colour named = colour;
  if (colour.palette) {
    switch (map_through_palette(decoded, *colour.palette, mapped)) {
      case PaletteMapping::kIndexPastPalette:
        properties.defect = ImageSourceDefect::kIndexPastPalette;
        return CodestreamRead::kRefused;
      case PaletteMapping::kMappingRefused:
        return CodestreamRead::kDataUnreadable;
      case PaletteMapping::kMapped:
        break;
    }
    image.numcomps = static_cast<OPJ_UINT32>(mapped.components.size());
    image.comps = mapped.components.data();
  } else {
    named = decoded_colour(decoded, colour);
  }
  const Jpeg2000Picture picture = picture_of(named, summary_of(image));
  describe_picture(picture, named, properties);
  if (picture.undecoded_form == nullptr && wider_than_placed(image, picture.placement.components))
    refuse_undecoded_form(properties, kWideSamples);
  if (properties.defect == ImageSourceDefect::kFormNotDecoded) return CodestreamRead::kRefused;
  // The decoder keeps the header's frame; components of other sizes are never placed.
  if (!jpeg2000_components_fit(image, frame, picture.placement.components))
    return CodestreamRead::kDataUnreadable;
  if (!rows.allocate_delivered(frame.x1 - frame.x0, frame.y1 - frame.y0,
                               picture.placement.components, picture.placement.bits, false,
                               RowsStart::kWrittenByDecoder, frame.delivered()))
    return CodestreamRead::kFailed;
  place_jpeg2000_pixels(image, frame, picture.placement, rows);
  return CodestreamRead::kRead;
}

// One decoding of the file; `reduce` lets OpenJPEG decode a lower resolution for a reduced
// picture, and `reduced` says whether it did. Everything placed is taken from the image the
// decode gives, and checked against the frame first: a palette or the channel definitions
// change the components during the decode.
CodestreamRead read_codestream(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                               DecodedRows* rows, bool reduce, bool& reduced) {
  const OpenJpegLibrary* openjpeg = openjpeg_library();
  if (openjpeg == nullptr || bytes.size() < 4) return CodestreamRead::kFailed;
  const bool codestream = bytes[0] == 0xFF && bytes[1] == 0x4F;
  OpjCodecOwner codec(openjpeg->create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!codec) return CodestreamRead::kFailed;
  openjpeg->set_error_handler(codec.get(), stay_quiet, nullptr);
  openjpeg->set_warning_handler(codec.get(), stay_quiet, nullptr);
  opj_dparameters_t parameters;
  openjpeg->set_default_decoder_parameters(&parameters);
  const Jp2Colour colour = codestream ? Jp2Colour{} : read_jp2_colour(bytes);
  // A palette is applied here, where an index past its end is seen.
  if (colour.palette) parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
  // Strict decoding refuses a tile whose packets stop short instead of decoding what is there.
  if (!openjpeg->setup_decoder(codec.get(), &parameters) ||
      !openjpeg->decoder_set_strict_mode(codec.get(), OPJ_TRUE))
    return CodestreamRead::kFailed;
  Jpeg2000Memory memory{bytes};
  OpjStreamOwner stream(openjpeg->stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  if (!stream) return CodestreamRead::kFailed;
  openjpeg->stream_set_user_data(stream.get(), &memory, nullptr);
  openjpeg->stream_set_user_data_length(stream.get(), bytes.size());
  openjpeg->stream_set_read_function(stream.get(), stream_read);
  openjpeg->stream_set_skip_function(stream.get(), stream_skip);
  openjpeg->stream_set_seek_function(stream.get(), stream_seek);
  opj_image_t* header = nullptr;
  const bool read = openjpeg->read_header(stream.get(), codec.get(), &header);
  OpjImageOwner owned(header);
  if (!read || header == nullptr || header->x1 <= header->x0 || header->y1 <= header->y0 ||
      header->numcomps == 0)
    return CodestreamRead::kFailed;
  const uint32_t width = header->x1 - header->x0;
  const uint32_t height = header->y1 - header->y0;
  properties.type = ImageSourceType::kJPEG2000;
  properties.width = width;
  properties.height = height;
  properties.depth = header->comps[0].prec;
  const Jpeg2000Picture declared = picture_of(colour, declared_components(*header, colour));
  describe_picture(declared, colour, properties);
  if (!codestream) properties.exif = jp2_exif(bytes);
  if (rows == nullptr) return CodestreamRead::kRead;
  if (declared.undecoded_form != nullptr) return CodestreamRead::kRefused;
  if (colour.palette_unreadable) return CodestreamRead::kDataUnreadable;
  // OpenJPEG holds every sample as 32 bits while it decodes, the palette's beside the index.
  const uint64_t planes = uint64_t{header->numcomps} + colour.palette_channels;
  if (!decoded_size_fits(uint64_t{width} * planes * 4, height)) return CodestreamRead::kFailed;
  // A palette's indices are looked up at full resolution: a lower one's are blends of them.
  const uint32_t factor =
      reduce && rows->reduces() && !colour.palette
          ? choose_resolution_factor(*openjpeg, codec.get(), *header, rows->end_size(width, height))
          : 0;
  reduced = factor > 0;
  const Jpeg2000Frame frame{header->x0, header->y0, header->x1, header->y1, factor};
  if (!openjpeg->decode(codec.get(), stream.get(), header) ||
      !openjpeg->end_decompress(codec.get(), stream.get()))
    return CodestreamRead::kDataUnreadable;
  return place_decoded(*header, colour, frame, properties, *rows);
}

// A layout whose frame is too large or whose data the codestream does not hold is refused from
// the scan: OpenJPEG would build every declared tile first and fill those it lacks.
bool refused_by_layout(const Jpeg2000Layout& layout) {
  return !frame_pixels_read(layout.width, layout.height) || layout.data == Jpeg2000Data::kCut ||
         layout.data == Jpeg2000Data::kTilesPastIndex;
}

void describe_refused(const Jpeg2000Layout& layout, ImageSourceProperties& properties) {
  properties.type = ImageSourceType::kJPEG2000;
  properties.width = layout.width;
  properties.height = layout.height;
  properties.depth = layout.depth;
  properties.color_model = layout.components >= 3 ? ImageColorModel::kRGB : ImageColorModel::kGray;
  // The data of a frame above the pixel limit are not looked into.
  if (!frame_pixels_read(layout.width, layout.height)) return;
  properties.truncated = layout.data == Jpeg2000Data::kCut;
  properties.needed_bytes = layout.needed_bytes;
  properties.needed_at_least = layout.needed_at_least;
  if (layout.data == Jpeg2000Data::kTilesPastIndex)
    properties.defect = ImageSourceDefect::kUnreadableData;
}

}  // namespace

bool read_jpeg2000(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                   DecodedRows* rows) {
  if (const std::optional<Jpeg2000Layout> layout = scan_jpeg2000(bytes);
      layout && refused_by_layout(*layout)) {
    describe_refused(*layout, properties);
    // A file that ends before its SIZ segment does has no frame to open with.
    return rows == nullptr && layout->frame_known();
  }
  bool reduced = false;
  CodestreamRead read = read_codestream(bytes, properties, rows, true, reduced);
  // A tile may have fewer resolution levels than the first: such a file is decoded whole.
  if ((read == CodestreamRead::kDataUnreadable || read == CodestreamRead::kFailed) && reduced)
    read = read_codestream(bytes, properties, rows, false, reduced);
  // Its header read, a codestream whose data OpenJPEG refuses is named as such.
  if (read == CodestreamRead::kDataUnreadable)
    properties.defect = ImageSourceDefect::kUnreadableData;
  return read == CodestreamRead::kRead;
}

}  // namespace image_source_formats
