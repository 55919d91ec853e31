/*
 * Builds JPEG 2000 codestreams, JP2 files and Motion JPEG 2000 files in memory as byte vectors.
 * Pictures with samples go through the OpenJPEG encoder by way of a scratch file, while layouts
 * without samples are written marker by marker, so a header can declare a large image in few
 * bytes. Box payloads for colour, palette and mapping are made apart and then wrapped with a
 * codestream into a JP2. The remaining functions take finished bytes and find, patch or extend
 * them by offset, so they depend on the field order of the formats. No state is kept between
 * calls, and a failed gtest expectation is reported without stopping the function.
 */
#include "tests/platform/imageio/jpeg2000_files.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include "platform/imageio/big_endian_bytes.h"
#include "platform/imageio/jpeg2000_codestream.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace test_support {
namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSizeCode = 0x51;
constexpr uint8_t kStartOfTileCode = 0x90;
// Xsiz follows the marker, Lsiz and Rsiz; an image header's height follows its type.
constexpr size_t kSizeWidthAt = 6;
constexpr std::string_view kImageHeaderType = "ihdr";

// Overwrites four bytes in place, highest first, and does not grow the vector: the caller must
// make sure that at + 4 is within it.
void put_be32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t b = 0; b < 4; ++b) bytes[at + b] = static_cast<uint8_t>(value >> (24 - 8 * b));
}

// Compares raw byte pairs without following segment lengths, and gives bytes.size() when the pair
// is absent, so callers test the result against the size.
size_t find_marker(const std::vector<uint8_t>& bytes, uint8_t code, size_t from) {
  for (size_t at = from; at + 1 < bytes.size(); ++at)
    if (bytes[at] == kMarker && bytes[at + 1] == code) return at;
  return bytes.size();
}

using ImageOwner = std::unique_ptr<opj_image_t, void (*)(opj_image_t*)>;

// Encodes the image losslessly in one quality layer into a file and gives its bytes.
std::vector<uint8_t> encoded(opj_image_t* image, opj_cparameters_t& settings,
                             OPJ_CODEC_FORMAT format, bool listed_lengths = false) {
  // The default settings leave the layer's rate at 0, which OpenJPEG takes as no limit on its
  // size; the allocation flag makes it use that rate.
  settings.tcp_numlayers = 1;
  settings.cp_disto_alloc = 1;
  std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_compress(format),
                                                             opj_destroy_codec);
  EXPECT_TRUE(opj_setup_encoder(codec.get(), &settings, image));
  if (listed_lengths) {
    // OpenJPEG takes extra options only between the encoder's setup and the start of compression,
    // as a list ended by a null pointer.
    const char* const listed[] = {"TLM=YES", nullptr};
    EXPECT_TRUE(opj_encoder_set_extra_options(codec.get(), listed));
  }
  ScratchDir dir;
  const std::filesystem::path path = dir / "encoded";
  {
    // The inner scope destroys the stream, and so closes the file, before the bytes are read back;
    // read any earlier, the end of the file could still be in a buffer.
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(
        opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE), opj_stream_destroy);
    EXPECT_TRUE(opj_start_compress(codec.get(), image, stream.get()) &&
                opj_encode(codec.get(), stream.get()) &&
                opj_end_compress(codec.get(), stream.get()));
  }
  return read_file_bytes(path);
}

// A box of the four-letter `type` around `payload`.
void put_box(BigEndianBytes& out, std::string_view type, const std::vector<uint8_t>& payload) {
  // A box's length counts its own 8 bytes of length and type: the 14-byte payload of an image
  // header gives 22.
  out.u32(static_cast<uint32_t>(payload.size() + 8));
  out.text(type);
  out.append(payload);
}

uint32_t grid_ceil(uint32_t position, uint32_t step) {
  return static_cast<uint32_t>(image_source_formats::jpeg2000_grid_ceil(position, step));
}

// The precincts of an extent from `start` to `end` in precincts of 2^exponent: those it meets.
uint64_t precincts_across(uint64_t start, uint64_t end, uint32_t exponent) {
  // An empty extent must be caught here, because the rounding below would still count a precinct:
  // from 5 to 5 at exponent 2 gives 2 - 1 = 1. A real extent from 3 to 9 gives 3 - 0 = 3, the
  // precincts starting at 0, 4 and 8.
  if (end <= start) return 0;
  return ((end + (uint64_t{1} << exponent) - 1) >> exponent) - (start >> exponent);
}

// Rounds up, as the standard does for every position on a subsampled grid; step must not be 0.
uint64_t ceil_div(uint64_t value, uint64_t step) { return (value + step - 1) / step; }

// Precincts of 2^exponent square, or none declared.
using PrecinctExponent = std::optional<uint32_t>;

// The main header's precincts: its exponent 0 declares none.
PrecinctExponent main_precincts(const Jpeg2000EmptyLayout& layout) {
  if (layout.precinct_exponent == 0) return std::nullopt;
  return layout.precinct_exponent;
}

// Whether the tile style is set over tile `tile`'s coding.
bool styled(const Jpeg2000EmptyLayout& layout, uint32_t tile) {
  // A style without only_tile applies to every tile.
  const std::optional<Jpeg2000TileCodingStyle>& style = layout.tile_style;
  return style && (!style->only_tile || *style->only_tile == tile);
}

// A component's coding: its decompositions and precincts.
struct ComponentCoding {
  uint32_t levels = 0;
  PrecinctExponent precinct_exponent;
};

// A style of 0 components stands for a COD segment, which covers the whole tile. Otherwise it
// covers the first `components` components, as COC segments do, and the others keep the main
// header's coding. This must agree with what tile_style_segments writes, or the packet count will
// not match the header.
ComponentCoding coding_of(const Jpeg2000EmptyLayout& layout, size_t component, uint32_t tile) {
  const std::optional<Jpeg2000TileCodingStyle>& style = layout.tile_style;
  if (styled(layout, tile) && (style->components == 0 || component < style->components))
    return {style->levels, style->precinct_exponent};
  return {layout.levels, main_precincts(layout)};
}

// The packets of one tile: one for each precinct of each resolution of each component that has
// samples in it, in each quality layer.
uint64_t tile_packets(const Jpeg2000EmptyLayout& layout, uint32_t tile_width, uint32_t tile_height,
                      uint32_t tile) {
  // Without precincts declared, a resolution is one precinct.
  constexpr uint32_t kWholeResolution = 15;
  // Tiles are numbered row by row: with 3 across, tile 5 is in column 2 of row 1. Their grid
  // starts at the image's own corner, as the size segment declares, and the last column and row
  // are clipped to the image.
  const uint64_t across = ceil_div(layout.width, tile_width);
  const uint64_t left = layout.x0 + (tile % across) * tile_width;
  const uint64_t top = layout.y0 + (tile / across) * tile_height;
  const uint64_t right = std::min<uint64_t>(uint64_t{layout.x0} + layout.width, left + tile_width);
  const uint64_t bottom =
      std::min<uint64_t>(uint64_t{layout.y0} + layout.height, top + tile_height);
  uint64_t packets = 0;
  for (size_t c = 0; c < layout.forms.size(); ++c) {
    const Jpeg2000ComponentForm& form = layout.forms[c];
    const ComponentCoding coding = coding_of(layout, c, tile);
    const uint32_t exponent = coding.precinct_exponent.value_or(kWholeResolution);
    for (uint32_t r = 0; r <= coding.levels; ++r) {
      // Each resolution below the full one doubles the spacing of its samples: with 2 levels and
      // dx of 1, the steps are 4, 2 and 1 for r of 0, 1 and 2.
      const uint64_t step_x = uint64_t{form.dx} << (coding.levels - r);
      const uint64_t step_y = uint64_t{form.dy} << (coding.levels - r);
      // A component with no sample in the tile adds nothing. With a spacing of 64, a tile from 16
      // to 32 runs from ceil(16/64) = 1 to ceil(32/64) = 1, which is empty.
      packets += precincts_across(ceil_div(left, step_x), ceil_div(right, step_x), exponent) *
                 precincts_across(ceil_div(top, step_y), ceil_div(bottom, step_y), exponent);
    }
  }
  const std::optional<Jpeg2000TileCodingStyle>& style = layout.tile_style;
  return packets * (styled(layout, tile) && style->layers > 0 ? style->layers : layout.layers);
}

constexpr uint16_t kCodingMarker = 0xFF52, kComponentCodingMarker = 0xFF53;

// The decompositions, code-block size, reversible wavelet and precinct sizes of a COD or COC
// segment, after its style byte and what precedes them.
void put_coding_parameters(BigEndianBytes& out, uint32_t levels, uint32_t block_exponent,
                           PrecinctExponent precinct_exponent) {
  constexpr uint8_t kReversibleWavelet = 1;
  out.u8(static_cast<uint8_t>(levels));
  // Code-block exponents are stored less 2, so block_exponent must be at least 2: the smallest, 4
  // samples a side, is written as 0.
  out.u8(static_cast<uint8_t>(block_exponent - 2));
  out.u8(static_cast<uint8_t>(block_exponent - 2));
  out.u8(0);
  out.u8(kReversibleWavelet);
  // One byte for each resolution, levels + 1 in all, with the height's exponent in the high four
  // bits and the width's in the low four: exponent 1 gives 0x11. The segment lengths written by
  // the callers count these bytes.
  for (uint32_t r = 0; precinct_exponent && r <= levels; ++r)
    out.u8(static_cast<uint8_t>(*precinct_exponent << 4 | *precinct_exponent));
}

// A COD segment of progression `order`, without a component transform unless asked for.
void put_coding(BigEndianBytes& out, uint16_t layers, uint32_t levels, uint32_t block_exponent,
                PrecinctExponent precinct_exponent, bool component_transform = false,
                image_source_formats::Jpeg2000Progression order =
                    image_source_formats::Jpeg2000Progression::kLrcp) {
  constexpr uint8_t kPrecinctsGiven = 0x01;
  const bool precincts = precinct_exponent.has_value();
  out.u16(kCodingMarker);
  // The 12 bytes are the length itself (2), style (1), progression (1), layers (2), transform (1)
  // and the five fixed coding parameters. With precincts and 2 levels the length is 15.
  out.u16(static_cast<uint16_t>(12 + (precincts ? levels + 1 : 0)));
  out.u8(precincts ? kPrecinctsGiven : 0);
  out.u8(static_cast<uint8_t>(order));
  out.u16(layers);
  out.u8(component_transform ? 1 : 0);
  put_coding_parameters(out, levels, block_exponent, precinct_exponent);
}

// The tile style's segments, as a tile-part header holds them.
std::vector<uint8_t> tile_style_segments(const Jpeg2000EmptyLayout& layout) {
  BigEndianBytes out;
  if (!layout.tile_style) return {};
  const Jpeg2000TileCodingStyle& style = *layout.tile_style;
  if (style.components == 0) {
    // A layer count of 0 in the style keeps the main header's, just as tile_packets counts it.
    put_coding(out, style.layers > 0 ? style.layers : layout.layers, style.levels,
               style.block_exponent, style.precinct_exponent, style.component_transform);
    return std::move(out.bytes());
  }
  constexpr uint8_t kPrecinctsGiven = 0x01;
  const bool precincts = style.precinct_exponent.has_value();
  // Component indices take two bytes once the image has more than 256 components; a reader works
  // out the width from the size segment, so the choice must follow the image's count and not the
  // style's.
  const bool wide = layout.forms.size() > 256;
  for (uint32_t c = 0; c < style.components; ++c) {
    out.u16(kComponentCodingMarker);
    // The 9 bytes are the length (2), a one-byte component index, the style byte and the five
    // coding parameters. For an image of 257 components, with precincts and 1 level, it is 9 + 1 +
    // 2 = 12.
    out.u16(static_cast<uint16_t>(9 + (wide ? 1 : 0) + (precincts ? style.levels + 1 : 0)));
    if (wide) {
      out.u16(static_cast<uint16_t>(c));
    } else {
      out.u8(static_cast<uint8_t>(c));
    }
    out.u8(precincts ? kPrecinctsGiven : 0);
    put_coding_parameters(out, style.levels, style.block_exponent, style.precinct_exponent);
  }
  return std::move(out.bytes());
}

// A POC segment of one layer-resolution-component-position progression over every packet.
void put_progression_change(BigEndianBytes& out, const Jpeg2000EmptyLayout& layout) {
  constexpr uint16_t kProgressionChangeMarker = 0xFF5F;
  constexpr uint8_t kResolutionsEnd = 33;
  const bool wide = layout.forms.size() > 256;
  const auto component = [&](size_t value) {
    if (wide) {
      out.u16(static_cast<uint16_t>(value));
    } else {
      // With exactly 256 components the end value wraps to 0, which the standard reads as 256 in a
      // one-byte field.
      out.u8(static_cast<uint8_t>(value));
    }
  };
  out.u16(kProgressionChangeMarker);
  // The length (2), two resolution bounds, two component bounds, the layer end (2) and the order
  // make 9; wide component bounds add one byte each.
  out.u16(static_cast<uint16_t>(wide ? 11 : 9));
  out.u8(0);
  component(0);
  out.u16(layout.layers);
  // The end is exclusive: 32 decompositions at most give resolutions 0 to 32, so 33 covers them
  // for any layout.
  out.u8(kResolutionsEnd);
  component(layout.forms.size());
  out.u8(0);
}

}  // namespace

// Writes a main header and then one tile-part for each coded tile, whose body is nothing but empty
// packets. No sample is encoded, so the cost grows with the packets written and not with the area.
// The layout needs at least one component form and an extent that is not 0.
std::vector<uint8_t> jpeg2000_empty_codestream(const Jpeg2000EmptyLayout& layout) {
  constexpr uint16_t kSizeMarker = 0xFF51, kQuantizationMarker = 0xFF5C;
  constexpr uint8_t kNoQuantization = 0x40;
  constexpr uint32_t kGuardBits = 2;
  // A tile size of 0 means a single tile as large as the image.
  const uint32_t tile_width = layout.tile_width > 0 ? layout.tile_width : layout.width;
  const uint32_t tile_height = layout.tile_height > 0 ? layout.tile_height : layout.height;
  BigEndianBytes out;
  out.u16(0xFF4F);
  out.u16(kSizeMarker);
  out.u16(static_cast<uint16_t>(38 + 3 * layout.forms.size()));
  out.u16(0);  // capabilities
  // The first pair is the far corner on the reference grid, not the size: x0 of 10 and width of 20
  // give 30. The last pair puts the tile grid's origin at the image's corner, which tile_packets
  // relies on.
  for (uint32_t value : {layout.x0 + layout.width, layout.y0 + layout.height, layout.x0, layout.y0,
                         tile_width, tile_height, layout.x0, layout.y0})
    out.u32(value);
  out.u16(static_cast<uint16_t>(layout.forms.size()));
  for (const Jpeg2000ComponentForm& form : layout.forms) {
    // The precision is stored less one: 8 bits are written as 7.
    out.u8(static_cast<uint8_t>(form.precision - 1));
    out.u8(static_cast<uint8_t>(form.dx));
    out.u8(static_cast<uint8_t>(form.dy));
  }
  put_coding(out, layout.layers, layout.levels, layout.block_exponent, main_precincts(layout),
             false, layout.order);
  if (layout.progression_change) put_progression_change(out, layout);
  // Step sizes for the most bands any coding has.
  const uint32_t levels =
      std::max(layout.levels, layout.tile_style ? layout.tile_style->levels : 0u);
  out.u16(kQuantizationMarker);
  // There is one lowest band and three more for each decomposition: 5 levels have 16 bands, and
  // with the length field and style byte the segment is 19 bytes.
  out.u16(static_cast<uint16_t>(3 + 3 * levels + 1));
  out.u8(kNoQuantization | (kGuardBits << 5));
  // One exponent, from the first component's precision, serves every band of every component. It
  // sits in the top five bits of its byte: 8 bits of precision give 10, written as 80.
  const uint32_t exponent = layout.forms.front().precision + kGuardBits;
  for (uint32_t band = 0; band < 3 * levels + 1; ++band)
    out.u8(static_cast<uint8_t>(exponent << 3));
  const uint64_t tiles = ceil_div(layout.width, tile_width) * ceil_div(layout.height, tile_height);
  std::vector<uint16_t> coded = layout.coded_tiles;
  // An empty list of coded tiles means every tile, in order. A given list can leave tiles out, and
  // they are then declared by the grid but have no tile-part.
  if (coded.empty())
    for (uint64_t t = 0; t < tiles; ++t) coded.push_back(static_cast<uint16_t>(t));
  const std::vector<uint8_t> style_segments = tile_style_segments(layout);
  for (uint16_t tile : coded) {
    const std::vector<uint8_t> style =
        styled(layout, tile) ? style_segments : std::vector<uint8_t>{};
    // most_packets caps the body, so a tile may hold fewer packets than its header calls for. Each
    // packet takes a whole byte, because a packet header is padded to a byte boundary.
    const uint64_t packets =
        std::min(tile_packets(layout, tile_width, tile_height, tile), layout.most_packets);
    out.u16(kStartOfTileCode | 0xFF00);
    out.u16(10);
    out.u16(tile);
    // The tile-part's length counts from its first marker: 12 bytes of start segment, the style
    // segments, the 2-byte start of data and the packets. One packet and no style make 15.
    out.u32(static_cast<uint32_t>(12 + style.size() + 2 + packets));
    out.u8(0);  // tile-part 0
    out.u8(1);  // of one
    out.append(style);
    out.u16(0xFF93);
    out.zeros(packets);  // an empty packet is one bit 0
  }
  out.u16(0xFFD9);
  return std::move(out.bytes());
}

// Spaces samples as widely as the image, so with the image at the origin each component has just
// one, at the corner, and only tile 0 holds it. A side of 64 in tiles of 16 makes 16 tiles, 15 of
// them without samples. The spacing is stored in a byte, so side must be from 1 to 255.
Jpeg2000EmptyLayout jpeg2000_lone_samples_in_tiles(uint32_t side, uint32_t tile_side,
                                                   uint32_t components) {
  Jpeg2000EmptyLayout layout;
  layout.width = layout.height = side;
  layout.tile_width = layout.tile_height = tile_side;
  const auto step = static_cast<uint8_t>(side);
  layout.forms.assign(components, {step, step, 8, false});
  layout.levels = 0;
  layout.coded_tiles = {0};
  return layout;
}

// Precincts of 2 by 2 are halved in the bands above the lowest resolution, and a code-block cannot
// be larger than its precinct's part of a band. Blocks there shrink to one sample, although the
// declared size is the smallest allowed, 4 by 4.
Jpeg2000EmptyLayout jpeg2000_code_block_a_pixel(uint32_t width, uint32_t height) {
  Jpeg2000EmptyLayout layout;
  layout.width = width;
  layout.height = height;
  layout.forms = {{1, 1, 8, false}};
  layout.block_exponent = 2;
  layout.precinct_exponent = 1;
  return layout;
}

std::vector<uint8_t> tiled_jpeg2000(const SampleImage& image, uint32_t tile_side,
                                    Jpeg2000Wrapping wrapping, Jpeg2000TileLengths lengths) {
  EXPECT_EQ(image.components, 3u);
  EXPECT_EQ(image.bits, 8u);
  opj_image_cmptparm_t parameters[3]{};
  for (opj_image_cmptparm_t& component : parameters) {
    component.dx = component.dy = 1;
    component.w = image.width;
    component.h = image.height;
    component.prec = 8;
  }
  std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> picture(
      opj_image_create(3, parameters, OPJ_CLRSPC_SRGB), opj_image_destroy);
  // opj_image_create sizes the components only; the image's extent on the reference grid has to be
  // set separately.
  picture->x1 = image.width;
  picture->y1 = image.height;
  for (uint32_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < size_t{image.width} * image.height; ++i)
      picture->comps[c].data[i] = image.bytes[i * 3 + c];
  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  settings.tcp_mct = 1;
  settings.numresolution = 3;
  // OpenJPEG ignores the tile sizes below unless this flag is set, and codes the image as one
  // tile.
  settings.tile_size_on = OPJ_TRUE;
  settings.cp_tdx = settings.cp_tdy = static_cast<int>(tile_side);
  return encoded(picture.get(), settings,
                 wrapping == Jpeg2000Wrapping::kJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K,
                 lengths == Jpeg2000TileLengths::kListed);
}

uint32_t jpeg2000_sample_count(uint32_t start, uint32_t end, uint32_t step) {
  // Counts the multiples of step from start up to, but not including, end: from 3 to 10 in steps
  // of 4 is 3 - 1 = 2, the samples at 4 and 8.
  return grid_ceil(end, step) - grid_ceil(start, step);
}

std::vector<uint8_t> jpeg2000_codestream(const Jpeg2000Picture& picture) {
  const auto count = static_cast<uint32_t>(picture.forms.size());
  std::vector<opj_image_cmptparm_t> parameters(count);
  uint32_t smallest = UINT32_MAX;
  for (uint32_t c = 0; c < count; ++c) {
    const Jpeg2000ComponentForm& form = picture.forms[c];
    opj_image_cmptparm_t& component = parameters[c];
    component.dx = form.dx;
    component.dy = form.dy;
    component.x0 = grid_ceil(picture.x0, form.dx);
    component.y0 = grid_ceil(picture.y0, form.dy);
    component.w = jpeg2000_sample_count(picture.x0, picture.x1, form.dx);
    component.h = jpeg2000_sample_count(picture.y0, picture.y1, form.dy);
    component.prec = form.precision;
    component.sgnd = form.is_signed ? 1 : 0;
    // The smallest side of any component limits how many resolutions can be used further down.
    smallest = std::min({smallest, component.w, component.h});
  }
  ImageOwner image(opj_image_create(count, parameters.data(), OPJ_CLRSPC_UNSPECIFIED),
                   opj_image_destroy);
  image->x0 = picture.x0;
  image->y0 = picture.y0;
  image->x1 = picture.x1;
  image->y1 = picture.y1;
  // The sample function is given positions in the component's own plane, counted from 0, and not
  // positions on the reference grid.
  for (uint32_t c = 0; c < count; ++c) {
    const opj_image_comp_t& component = image->comps[c];
    for (uint32_t y = 0; y < component.h; ++y)
      for (uint32_t x = 0; x < component.w; ++x)
        component.data[size_t{y} * component.w + x] = picture.sample(c, x, y);
  }
  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  settings.tcp_mct = picture.component_transform ? 1 : 0;
  settings.irreversible = picture.irreversible ? 1 : 0;
  settings.image_offset_x0 = static_cast<int>(picture.x0);
  settings.image_offset_y0 = static_cast<int>(picture.y0);
  // A tiled picture stays at one resolution. Otherwise the count rises to 3 at most while the
  // smallest side, halved that many times, stays above 1: a side of 8 reaches 3, a side of 5 stops
  // at 2 (5 >> 2 is 1) and a side of 3 stays at 1.
  settings.numresolution = 1;
  if (picture.tile_width > 0) {
    settings.tile_size_on = OPJ_TRUE;
    settings.cp_tdx = static_cast<int>(picture.tile_width);
    settings.cp_tdy = static_cast<int>(picture.tile_height);
  } else {
    // Lower resolutions for the thumbnails to decode, each keeping samples.
    while (settings.numresolution < 3 && (smallest >> settings.numresolution) > 1)
      ++settings.numresolution;
  }
  return encoded(image.get(), settings, OPJ_CODEC_J2K);
}

// The size, component count and depth go into the image header as given and are not checked
// against the codestream, so a caller can make the two disagree. The image header box comes first
// in the header, as the format requires, and a payload left empty leaves its box out.
std::vector<uint8_t> jp2_around(const std::vector<uint8_t>& codestream, uint32_t width,
                                uint32_t height, uint32_t components, uint32_t bits,
                                const Jp2HeaderBoxes& boxes) {
  BigEndianBytes header;
  {
    BigEndianBytes image_header;
    image_header.u32(height);
    image_header.u32(width);
    image_header.u16(static_cast<uint16_t>(components));
    image_header.u8(static_cast<uint8_t>(bits - 1));
    image_header.u8(7);  // JPEG 2000 coding
    image_header.u8(0);  // the colour space is known
    image_header.u8(0);  // no intellectual-property box
    put_box(header, "ihdr", image_header.bytes());
  }
  if (!boxes.colour.empty()) put_box(header, "colr", boxes.colour);
  if (!boxes.palette.empty()) put_box(header, "pclr", boxes.palette);
  if (!boxes.mapping.empty()) put_box(header, "cmap", boxes.mapping);
  BigEndianBytes out;
  // The signature box is 12 bytes: length, type and a fixed 4-byte value. The file type box is 20:
  // its 8-byte header, the brand, a version and one compatible brand.
  out.u32(12);
  out.text("jP  ");
  out.u32(0x0D0A870A);
  out.u32(20);
  out.text("ftyp");
  out.text("jp2 ");
  out.u32(0);
  out.text("jp2 ");
  put_box(out, "jp2h", header.bytes());
  put_box(out, "jp2c", codestream);
  return std::move(out.bytes());
}

std::vector<uint8_t> jp2_enumerated_colour(uint32_t code, const std::vector<uint32_t>& lab) {
  constexpr uint32_t kD50 = 0x00443530;
  BigEndianBytes out;
  out.u8(1);  // enumerated
  out.u8(0);
  out.u8(0);
  out.u32(code);
  for (uint32_t value : lab) out.u32(value);
  // The illuminant goes after the caller's Lab values and only with them; other colour spaces end
  // at the code.
  if (!lab.empty()) out.u32(kD50);
  return std::move(out.bytes());
}

std::vector<uint8_t> jp2_profile_colour(const std::vector<uint8_t>& icc, uint8_t method) {
  BigEndianBytes out;
  out.u8(method);
  out.u8(0);
  out.u8(0);
  out.append(icc);
  return std::move(out.bytes());
}

std::vector<uint8_t> jp2_palette(const std::vector<std::vector<uint8_t>>& entries,
                                 const std::vector<uint32_t>& bits) {
  BigEndianBytes out;
  // The first entry sets the number of columns, so there must be at least one entry, and no later
  // entry may be shorter. The count is stored in one byte, so 255 columns is the most.
  const size_t channels = entries.front().size();
  const auto bits_of = [&](size_t c) { return c < bits.size() ? bits[c] : 8u; };
  out.u16(static_cast<uint16_t>(entries.size()));
  out.u8(static_cast<uint8_t>(channels));
  for (size_t c = 0; c < channels; ++c) out.u8(static_cast<uint8_t>(bits_of(c) - 1));  // unsigned
  for (const std::vector<uint8_t>& entry : entries)
    for (size_t c = 0; c < channels; ++c) {
      // A wide column's value is padded in front to whole bytes, highest first: 38 bits take 5
      // bytes, so 4 zeros and then the value. An 8-bit column gets no padding. A depth of 0 would
      // wrap below zero here, so depths start at 1.
      out.zeros((bits_of(c) + 7) / 8 - 1);
      out.u8(entry[c]);
    }
  return std::move(out.bytes());
}

std::vector<uint8_t> jp2_palette_mapping(uint32_t channels) {
  BigEndianBytes out;
  for (uint32_t c = 0; c < channels; ++c) {
    out.u16(0);  // component 0
    out.u8(1);   // through the palette
    out.u8(static_cast<uint8_t>(c));
  }
  return std::move(out.bytes());
}

std::vector<uint8_t> jp2_with_channel_definitions(
    std::vector<uint8_t> jp2, const std::vector<Jp2ChannelDefinition>& definitions) {
  BigEndianBytes payload;
  payload.u16(static_cast<uint16_t>(definitions.size()));
  for (const Jp2ChannelDefinition& definition : definitions) {
    payload.u16(definition.channel);
    payload.u16(definition.type);
    payload.u16(definition.association);
  }
  BigEndianBytes box;
  put_box(box, "cdef", payload.bytes());
  const Jp2BoxExtent header = jp2_box_extent(jp2, "jp2h");
  EXPECT_LT(header.start, jp2.size());
  // The new box goes in as the last child of the header box. Everything after it moves, but the
  // header's start does not, so the extent found before the insertion still serves to rewrite its
  // length. Eight definitions make a payload of 2 + 8 * 6 = 50 bytes and lengthen the header by
  // 58.
  jp2.insert(jp2.begin() + static_cast<ptrdiff_t>(header.end), box.bytes().begin(),
             box.bytes().end());
  put_be32(jp2, header.start,
           static_cast<uint32_t>(header.end - header.start + box.bytes().size()));
  return jp2;
}

// Changes only the declared size and leaves the coded data as it was. The size segment is patched
// in any case, and the image header too where the bytes are a JP2, so that the two agree.
std::vector<uint8_t> jpeg2000_declaring(std::vector<uint8_t> bytes, uint32_t width,
                                        uint32_t height) {
  const size_t size = find_marker(bytes, kSizeCode, 0);
  EXPECT_LT(size + kSizeWidthAt + 8, bytes.size());
  put_be32(bytes, size + kSizeWidthAt, width);
  put_be32(bytes, size + kSizeWidthAt + 4, height);
  // The search stops at the size segment, so coded data that happens to spell the type cannot
  // match. A bare codestream has no image header and skips the patch.
  const auto header = std::search(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size),
                                  kImageHeaderType.begin(), kImageHeaderType.end());
  if (header != bytes.begin() + static_cast<ptrdiff_t>(size)) {
    const auto at = static_cast<size_t>(header - bytes.begin()) + kImageHeaderType.size();
    // An image header gives the height before the width, the reverse of the size segment.
    put_be32(bytes, at, height);
    put_be32(bytes, at + 4, width);
  }
  return bytes;
}

std::vector<uint8_t> jpeg2000_with_area(std::vector<uint8_t> bytes, uint32_t x0, uint32_t y0,
                                        uint32_t x1, uint32_t y1) {
  // XOsiz and YOsiz follow Xsiz and Ysiz.
  constexpr size_t kSizeLeftAt = kSizeWidthAt + 8;
  const size_t size = find_marker(bytes, kSizeCode, 0);
  EXPECT_LT(size + kSizeLeftAt + 8, bytes.size());
  // Only the image's corners are rewritten; the tile size and tile origin after them stay as they
  // were.
  put_be32(bytes, size + kSizeWidthAt, x1);
  put_be32(bytes, size + kSizeWidthAt + 4, y1);
  put_be32(bytes, size + kSizeLeftAt, x0);
  put_be32(bytes, size + kSizeLeftAt + 4, y0);
  return bytes;
}

std::vector<uint8_t> jpeg2000_renumbered(std::vector<uint8_t> bytes, size_t start, uint16_t tile) {
  // Isot follows the marker and Lsot.
  constexpr size_t kTileIndexAt = 4;
  // start must be the offset of a tile-part's first marker, as jpeg2000_tile_part_starts gives it.
  // Tile 300 is written as 0x01, 0x2C.
  bytes[start + kTileIndexAt] = static_cast<uint8_t>(tile >> 8);
  bytes[start + kTileIndexAt + 1] = static_cast<uint8_t>(tile);
  return bytes;
}

// Takes a JP2 apart and lays its codestream out as media data, followed by a movie box that holds
// only a movie header. With `still`, the JP2's header and codestream boxes are also kept at the
// top level and the JP2 brand is listed as compatible, so the file can be read as a JP2 too.
std::vector<uint8_t> motion_jpeg2000(const std::vector<uint8_t>& jp2, std::string_view brand,
                                     bool still) {
  constexpr size_t kBoxHeaderBytes = 8;
  const auto box_of = [&](std::string_view type) {
    // A type that is not found has an extent of zero length at the end, so the copy is empty.
    const Jp2BoxExtent box = jp2_box_extent(jp2, type);
    return std::vector<uint8_t>(jp2.begin() + static_cast<ptrdiff_t>(box.start),
                                jp2.begin() + static_cast<ptrdiff_t>(box.end));
  };
  const auto written = [](std::string_view type, std::span<const uint8_t> payload) {
    BigEndianBytes box;
    box.u32(static_cast<uint32_t>(kBoxHeaderBytes + payload.size()));
    box.text(type);
    box.append(payload);
    return box.bytes();
  };
  BigEndianBytes file_type, movie_header, file;
  file_type.text(brand);
  file_type.u32(0);
  file_type.text(brand);
  if (still) file_type.text("jp2 ");
  movie_header.zeros(100);  // version 0: times, scale, duration, rate, volume, matrix, next track
  file.append(box_of("jP  "));
  file.append(written("ftyp", file_type.bytes()));
  if (still) {
    file.append(box_of("jp2h"));
    file.append(box_of("jp2c"));
  }
  const std::vector<uint8_t> codestream = box_of("jp2c");
  // The codestream box's own 8-byte header is dropped: media data holds the bare codestream.
  file.append(written("mdat", std::span(codestream).subspan(kBoxHeaderBytes)));
  file.append(written("moov", written("mvhd", movie_header.bytes())));
  return file.bytes();
}

// Walks the top-level boxes only, from one length to the next, so a box nested in the header is
// not found. When nothing matches, both ends are bytes.size().
Jp2BoxExtent jp2_box_extent(const std::vector<uint8_t>& bytes, std::string_view type) {
  constexpr size_t kBoxHeaderBytes = 8;
  for (size_t at = 0; at + kBoxHeaderBytes <= bytes.size();) {
    const size_t length = uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
                          uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 4), 4) == type)
      return {at, at + length};
    // Lengths of 0 and 1 have special meanings in the format and cannot be stepped over by adding
    // them, so the walk ends there.
    if (length < kBoxHeaderBytes) break;
    at += length;
  }
  return {bytes.size(), bytes.size()};
}

std::vector<size_t> jpeg2000_tile_part_starts(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> starts;
  for (size_t at = find_marker(bytes, kStartOfTileCode, 0); at < bytes.size();) {
    starts.push_back(at);
    // The tile-part's length follows the marker, the segment length and the tile index, 2 bytes
    // each. It counts from the marker, so adding it to `at` lands on the next tile-part or on the
    // end marker, which stops the loop.
    const uint32_t length = uint32_t{bytes[at + 6]} << 24 | uint32_t{bytes[at + 7]} << 16 |
                            uint32_t{bytes[at + 8]} << 8 | bytes[at + 9];
    at += length;
    if (at + 1 >= bytes.size() || bytes[at + 1] != kStartOfTileCode) break;
  }
  return starts;
}

size_t jpeg2000_tile_part_end(const std::vector<uint8_t>& bytes, size_t at) {
  constexpr size_t kEndMarkerBytes = 2;
  const std::vector<size_t> starts = jpeg2000_tile_part_starts(bytes);
  // Takes the first start strictly after `at`, so a tile-part's own start leads to the next one.
  // With starts at 100 and 300 in 502 bytes, 100 gives 300, and 300 gives 500, just before the end
  // marker. The last case needs the codestream to run to the end of the bytes.
  const auto next = std::upper_bound(starts.begin(), starts.end(), at);
  return next == starts.end() ? bytes.size() - kEndMarkerBytes : *next;
}

}  // namespace test_support
