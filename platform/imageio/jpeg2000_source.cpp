// JPEG 2000 over OpenJPEG: a JP2 file or a bare codestream. Its colours are those the decode
// reports (a palette applied, an enumerated space or a profile), its colour channels the first
// components, then an alpha. The EXIF block comes from the JP2 file's EXIF box, which this
// reader finds itself. The codestream's layout is read first: a frame above the pixel limit,
// data the codestream lacks or a layout whose decoder structures dwarf its picture never reach
// OpenJPEG.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/codec/openjpeg_library.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"
#include "platform/imageio/jp2_channel_definitions.h"
#include "platform/imageio/jp2_colour.h"
#include "platform/imageio/jp2_palette.h"
#include "platform/imageio/jp2_undecoded_form.h"
#include "platform/imageio/jpeg2000_codestream.h"
#include "platform/imageio/jpeg2000_memory.h"
#include "platform/imageio/jpeg2000_picture.h"
#include "platform/imageio/jpeg2000_precinct_grid.h"
#include "platform/imageio/jpeg2000_samples.h"

namespace image_source_formats {
namespace {

constexpr std::string_view kExifUuid = "JpgTiffExif->JP2";
// A codestream has at most 33 resolution levels: 32 halvings.
constexpr uint32_t kMaxResolutionFactor = 32;
// Above this, the records OpenJPEG's header reading builds are not made for the properties
// alone: the scan tells them. A real file's header takes a few megabytes.
constexpr uint64_t kMostHeaderBytesForProperties = uint64_t{64} << 20;
// OpenJPEG's own records, precincts and code-blocks are allowed this much beside a picture's
// pixels: a real file's header and coding structures take a few megabytes;
constexpr uint64_t kDecoderAllowanceBytes = uint64_t{64} << 20;
// and this much a pixel of the frame, about what the rest of a develop takes, so that a file
// within the allowance develops in about twice the memory of its picture in another format.
constexpr uint64_t kDecoderAllowancePixelBytes = 16;
constexpr const char* kLayoutBeyondPicture =
    "a JPEG 2000 file whose layout needs far more decoder memory than its picture";
// At least the first three components are decoded: their precisions choose the depth of the
// decoded image.
constexpr uint32_t kLeastComponentsDecoded = 3;
constexpr const char* kCoordinatesPastDecoder =
    "a JPEG 2000 file whose image area, in whole precincts, reaches 2,147,483,647 on its "
    "reference grid";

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

// A bare codestream begins with its SOC marker; a JP2 file, with its signature box.
bool bare_codestream(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0x4F;
}

// Notes an error of OpenJPEG's that tells of an allocation it could not make: no fault of the
// file.
void note_memory_error(const char* message, void* out_of_memory) {
  constexpr std::string_view kMemory = "memory";
  const std::string_view text(message);
  const auto found =
      std::search(text.begin(), text.end(), kMemory.begin(), kMemory.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
      });
  if (found != text.end()) *static_cast<bool*>(out_of_memory) = true;
}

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
  kOutOfMemory,     // OpenJPEG could not have, or would take beyond the limit, its memory
};

// What OpenJPEG decodes of a file, and what it takes, chosen from the scan before it reads the
// header.
struct DecodePlan {
  uint32_t components = 0;      // the first components decoded
  uint32_t palette_planes = 0;  // the channels a palette maps, those placed
  uint64_t header_bytes = 0;
  uint64_t decoder_bytes = 0;   // the header's records, the decode's and the palette's planes
  uint64_t working_bytes = 0;   // OpenJPEG's own structures: records, precincts, code-blocks
  bool beyond_picture = false;  // those structures are beyond the picture's allowance
};

// The components the scan declares, as OpenJPEG's header gives them.
std::vector<opj_image_comp_t> declared_image_components(const Jpeg2000Layout& layout) {
  std::vector<opj_image_comp_t> components(layout.component_layouts.size());
  for (size_t c = 0; c < components.size(); ++c) {
    components[c].dx = layout.component_layouts[c].dx;
    components[c].dy = layout.component_layouts[c].dy;
    components[c].prec = layout.component_layouts[c].precision;
  }
  return components;
}

// Where a file without a palette has channel definitions OpenJPEG takes, the order it leaves
// `count` components in and the types it marks them with.
std::optional<Jp2ChannelOrder> defined_order(const Jp2Colour& colour, uint32_t count) {
  if (colour.palette || !colour.channel_definitions) return std::nullopt;
  return jp2_decoder_channel_order(*colour.channel_definitions, count);
}

// The components as the channel definitions leave them: each of `declared` in its place with its
// type, the decoded one in its stead where `decoded` holds it (the first components).
std::vector<opj_image_comp_t> defined_components(std::span<const opj_image_comp_t> declared,
                                                 const Jp2ChannelOrder& order,
                                                 const opj_image_t* decoded) {
  std::vector<opj_image_comp_t> components;
  for (size_t place = 0; place < order.order.size(); ++place) {
    const uint32_t c = order.order[place];
    components.push_back(decoded != nullptr && c < decoded->numcomps ? decoded->comps[c]
                                                                     : declared[c]);
    components.back().alpha = order.types[place];
  }
  return components;
}

// The picture of the components a header declares, moved and marked by the channel definitions.
Jpeg2000Picture picture_of_declared(std::vector<opj_image_comp_t> components,
                                    const Jp2Colour& colour) {
  opj_image_t header{};
  header.numcomps = static_cast<OPJ_UINT32>(components.size());
  if (const std::optional<Jp2ChannelOrder> order = defined_order(colour, header.numcomps)) {
    components = defined_components(components, *order, nullptr);
    header.comps = components.data();
    return picture_of(colour, summary_of(header));
  }
  header.comps = components.data();
  return picture_of(colour, declared_components(header, colour));
}

// The picture the scan and the JP2 boxes declare.
Jpeg2000Picture declared_picture(const Jpeg2000Layout& layout, const Jp2Colour& colour) {
  return picture_of_declared(declared_image_components(layout), colour);
}

// The components placed, and those a palette's placed channels or the channel definitions'
// placed components need; all of them under a component transform, which OpenJPEG undoes only
// when it decodes every component, or channel definitions it refuses.
uint32_t components_decoded(const Jpeg2000Layout& layout, const Jp2Colour& colour,
                            const Jpeg2000Picture& declared) {
  const uint32_t count = layout.components;
  if (layout.component_transform) return count;
  uint32_t needed = declared.placement.components;
  if (colour.palette) {
    const size_t placed =
        std::min<size_t>(declared.placement.components, colour.palette->mapping.size());
    needed = 0;
    for (size_t c = 0; c < placed; ++c)
      needed = std::max<uint32_t>(needed, colour.palette->mapping[c].component + 1u);
  } else if (colour.channel_definitions) {
    const std::optional<Jp2ChannelOrder> order = defined_order(colour, count);
    if (!order) return count;
    needed = 0;
    for (uint32_t place = 0; place < declared.placement.components; ++place)
      needed = std::max(needed, order->order[place] + 1);
  }
  return std::min(count, std::max(needed, kLeastComponentsDecoded));
}

DecodePlan plan_decode(const Jpeg2000Layout& layout, const Jp2Colour& colour,
                       std::span<const uint8_t> bytes) {
  const Jpeg2000Picture declared = declared_picture(layout, colour);
  DecodePlan plan;
  plan.components = components_decoded(layout, colour, declared);
  plan.palette_planes = colour.palette ? declared.placement.components : 0;
  plan.header_bytes = jpeg2000_header_bytes(layout);
  plan.decoder_bytes = plan.header_bytes +
                       jpeg2000_decode_bytes(layout, plan.components, bytes.size()) +
                       jpeg2000_plane_bytes(layout, plan.palette_planes);
  plan.working_bytes = jpeg2000_working_bytes(layout);
  plan.beyond_picture =
      plan.working_bytes >
      kDecoderAllowanceBytes + uint64_t{layout.width} * layout.height * kDecoderAllowancePixelBytes;
  return plan;
}

// The picture's colours, and the form that keeps it from being decoded.
void describe_picture(const Jpeg2000Picture& picture, const Jp2Colour& colour,
                      ImageSourceProperties& properties) {
  properties.color_model = picture.model;
  properties.icc = colour.icc;
  if (picture.undecoded_form != nullptr) refuse_undecoded_form(properties, picture.undecoded_form);
}

// The properties the scan and the JP2 boxes give, where OpenJPEG's header is not read.
void describe_declared(std::span<const uint8_t> bytes, const Jpeg2000Layout& layout,
                       const Jp2Colour& colour, ImageSourceProperties& properties) {
  properties.type = ImageSourceType::kJPEG2000;
  properties.width = layout.width;
  properties.height = layout.height;
  properties.depth = layout.depth;
  describe_picture(declared_picture(layout, colour), colour, properties);
  if (!bare_codestream(bytes)) properties.exif = jp2_exif(bytes);
}

// Places the decoded components, through the palette when the header has one, in the colours
// the header names; without a palette, those the decode reports.
CodestreamRead place_decoded(const opj_image_t& decoded, const Jp2Colour& colour,
                             uint32_t palette_planes, const Jpeg2000Frame& frame,
                             ImageSourceProperties& properties, DecodedRows& rows) {
  MappedComponents mapped;
  opj_image_t image = decoded;
  Jp2Colour named = colour;
  if (colour.palette) {
    switch (map_through_palette(decoded, *colour.palette, palette_planes, mapped)) {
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
  if (picture.undecoded_form != nullptr) return CodestreamRead::kRefused;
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
// change the components during the decode. With the scan's layout, OpenJPEG's memory is
// weighed first: a layout whose own structures are beyond its picture's allowance is refused,
// the header is read for the properties only where its records are light, and the file decoded
// only where all it takes fits, the components placed alone.
CodestreamRead read_codestream(std::span<const uint8_t> bytes, const Jpeg2000Layout* layout,
                               ImageSourceProperties& properties, DecodedRows* rows, bool reduce,
                               bool& reduced) {
  const OpenJpegLibrary* openjpeg = openjpeg_library();
  if (openjpeg == nullptr || bytes.size() < 4) return CodestreamRead::kFailed;
  const bool codestream = bare_codestream(bytes);
  const Jp2Colour colour = codestream ? Jp2Colour{} : read_jp2_colour(bytes);
  const std::optional<DecodePlan> plan =
      layout ? std::optional(plan_decode(*layout, colour, bytes)) : std::nullopt;
  if (plan) {
    properties.decoder_bytes = plan->decoder_bytes;
    if (plan->beyond_picture) {
      describe_declared(bytes, *layout, colour, properties);
      refuse_undecoded_form(properties, kLayoutBeyondPicture);
      properties.undecoded_form_memory = plan->working_bytes;
      return rows == nullptr ? CodestreamRead::kRead : CodestreamRead::kRefused;
    }
    if (rows == nullptr ? plan->header_bytes > kMostHeaderBytesForProperties
                        : plan->decoder_bytes > kMaxDecodedImageBytes) {
      describe_declared(bytes, *layout, colour, properties);
      return rows == nullptr ? CodestreamRead::kRead : CodestreamRead::kOutOfMemory;
    }
  }
  OpjCodecOwner codec(openjpeg->create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!codec) return CodestreamRead::kFailed;
  bool out_of_memory = false;
  openjpeg->set_error_handler(codec.get(), note_memory_error, &out_of_memory);
  openjpeg->set_warning_handler(codec.get(), stay_quiet, nullptr);
  opj_dparameters_t parameters;
  openjpeg->set_default_decoder_parameters(&parameters);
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
    return out_of_memory ? CodestreamRead::kOutOfMemory : CodestreamRead::kFailed;
  const uint32_t width = header->x1 - header->x0;
  const uint32_t height = header->y1 - header->y0;
  properties.type = ImageSourceType::kJPEG2000;
  properties.width = width;
  properties.height = height;
  properties.depth = header->comps[0].prec;
  const std::vector<opj_image_comp_t> header_components(header->comps,
                                                        header->comps + header->numcomps);
  describe_picture(picture_of_declared(header_components, colour), colour, properties);
  if (header->x1 > kJpeg2000LargestDecodedCoordinate ||
      header->y1 > kJpeg2000LargestDecodedCoordinate ||
      (layout && jpeg2000_precincts_past_decoder(*layout)))
    refuse_undecoded_form(properties, kCoordinatesPastDecoder);
  if (!codestream) properties.exif = jp2_exif(bytes);
  if (rows == nullptr) return CodestreamRead::kRead;
  if (properties.defect == ImageSourceDefect::kFormNotDecoded) return CodestreamRead::kRefused;
  if (colour.palette_unreadable) return CodestreamRead::kDataUnreadable;
  // Without the scan, OpenJPEG's samples alone are weighed: 32 bits each, the palette's beside
  // the index.
  const uint64_t planes = uint64_t{header->numcomps} + colour.palette_channels;
  if (!plan && !decoded_size_fits(uint64_t{width} * planes * 4, height))
    return CodestreamRead::kFailed;
  if (plan && plan->components < header->numcomps) {
    std::vector<OPJ_UINT32> decoded(plan->components);
    std::iota(decoded.begin(), decoded.end(), OPJ_UINT32{0});
    if (!openjpeg->set_decoded_components(codec.get(), plan->components, decoded.data(), OPJ_FALSE))
      return CodestreamRead::kFailed;
  }
  // A palette's indices are looked up at full resolution: a lower one's are blends of them.
  const uint32_t factor =
      reduce && rows->reduces() && !colour.palette
          ? choose_resolution_factor(*openjpeg, codec.get(), *header, rows->end_size(width, height))
          : 0;
  reduced = factor > 0;
  const Jpeg2000Frame frame{header->x0, header->y0, header->x1, header->y1, factor};
  if (!openjpeg->decode(codec.get(), stream.get(), header) ||
      !openjpeg->end_decompress(codec.get(), stream.get()))
    return out_of_memory ? CodestreamRead::kOutOfMemory : CodestreamRead::kDataUnreadable;
  const uint32_t palette_planes =
      plan ? plan->palette_planes : static_cast<uint32_t>(colour.palette_channels);
  // Decoding some of the components, OpenJPEG leaves the channel definitions to the reader.
  opj_image_t decoded = *header;
  std::vector<opj_image_comp_t> defined;
  const auto count = static_cast<uint32_t>(header_components.size());
  const std::optional<Jp2ChannelOrder> order = defined_order(colour, count);
  if (order && header->numcomps < count) {
    defined = defined_components(header_components, *order, header);
    decoded.numcomps = count;
    decoded.comps = defined.data();
  }
  return place_decoded(decoded, colour, palette_planes, frame, properties, *rows);
}

// A layout whose frame is too large or whose data the codestream does not hold is refused from
// the scan: OpenJPEG would build every declared tile first and fill those it lacks.
bool refused_by_layout(const Jpeg2000Layout& layout) {
  return !frame_pixels_read(layout.width, layout.height) || layout.data == Jpeg2000Data::kCut ||
         layout.data == Jpeg2000Data::kTilesPastIndex ||
         layout.data == Jpeg2000Data::kPacketsPastData;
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
  if (layout.data == Jpeg2000Data::kPacketsPastData)
    properties.defect = ImageSourceDefect::kCodedDataEndEarly;
}

}  // namespace

bool read_jpeg2000(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                   DecodedRows* rows) {
  if (const char* form = jp2_undecoded_form(bytes)) {
    refuse_undecoded_form(properties, form);
    return false;
  }
  const std::optional<Jpeg2000Layout> layout = scan_jpeg2000(bytes);
  if (layout && refused_by_layout(*layout)) {
    describe_refused(*layout, properties);
    // A file that ends before its SIZ segment does has no frame to open with.
    return rows == nullptr && layout->frame_known();
  }
  const Jpeg2000Layout* scanned = layout ? &*layout : nullptr;
  bool reduced = false;
  CodestreamRead read = read_codestream(bytes, scanned, properties, rows, true, reduced);
  // A tile may have fewer resolution levels than the first: such a file is decoded whole.
  if ((read == CodestreamRead::kDataUnreadable || read == CodestreamRead::kFailed) && reduced)
    read = read_codestream(bytes, scanned, properties, rows, false, reduced);
  properties.decoder_out_of_memory = read == CodestreamRead::kOutOfMemory;
  // Its header read, a codestream whose data OpenJPEG refuses is named as such.
  if (read == CodestreamRead::kDataUnreadable)
    properties.defect = ImageSourceDefect::kUnreadableData;
  return read == CodestreamRead::kRead;
}

}  // namespace image_source_formats
