// OpenJPEG's own memory is weighed from the headers before OpenJPEG allocates it: the records it
// builds for every tile and component, the precincts, code-blocks and packet table of a tile, and
// the samples of the components decoded, which are only those placed; a layout whose own
// structures are far beyond its picture is refused before OpenJPEG reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "platform/imageio/jpeg2000_codestream.h"
#include "platform/imageio/jpeg2000_memory.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace jpeg2000_memory_test {
namespace {

namespace fs = std::filesystem;
using test_support::Jpeg2000EmptyLayout;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint8_t kMiddleGrey = 128;

// 512 x 512 pixels of `count` 8-bit components.
Jpeg2000EmptyLayout components(size_t count) {
  Jpeg2000EmptyLayout layout;
  layout.width = layout.height = 512;
  layout.forms.resize(count);
  return layout;
}

// Three 8-bit components over `width` x `height` in code-blocks of 2^block_exponent: the layout
// of a real photograph.
Jpeg2000EmptyLayout photograph(uint32_t width, uint32_t height, uint32_t block_exponent) {
  Jpeg2000EmptyLayout layout;
  layout.width = width;
  layout.height = height;
  layout.forms.resize(3);
  layout.block_exponent = block_exponent;
  return layout;
}

// The properties of `layout` written at `path`.
std::optional<ImageSourceProperties> written_properties(const fs::path& path,
                                                        const Jpeg2000EmptyLayout& layout) {
  test_support::write_file_bytes(path, test_support::jpeg2000_empty_codestream(layout));
  return read_image_source_properties(path);
}

// The properties of `layout` written at `path` with at most `most_packets` packets of data.
std::optional<ImageSourceProperties> written_properties(const fs::path& path,
                                                        Jpeg2000EmptyLayout layout,
                                                        uint64_t most_packets) {
  layout.most_packets = most_packets;
  return written_properties(path, layout);
}

// What becomes of a file.
enum class Outcome : uint8_t {
  kDecodes,         // to middle grey
  kPropertiesOnly,  // its properties are read, too large to decode here
  kLayoutRefused,   // as a layout whose decoder memory is far beyond its picture
};

TEST(Jpeg2000Memory, TheHeaderTellsWhatOpenJpegTakes) {
  const struct {
    const char* name;
    Jpeg2000EmptyLayout layout;
    uint64_t least;  // the decoder's memory the header declares lies in [least, most]
    uint64_t most;
    Outcome outcome;
  } cases[] = {
      // 256 tiles of 2048 components, each a sample of a 255 x 255 frame: a record for each
      // tile and component, though one tile holds every sample.
      {"tiles_by_components", test_support::jpeg2000_lone_samples_in_tiles(255, 16, 2048),
       256 * 2048 * uint64_t{1000}, 256 * 2048 * uint64_t{1200}, Outcome::kLayoutRefused},
      {"8x8_tiles_of_16384_components",
       test_support::jpeg2000_lone_samples_in_tiles(255, 32, 16384), 64 * 16384 * uint64_t{1000},
       64 * 16384 * uint64_t{1200}, Outcome::kLayoutRefused},
      {"16x16_tiles_of_16384_components",
       test_support::jpeg2000_lone_samples_in_tiles(255, 16, 16384), 256 * 16384 * uint64_t{1000},
       256 * 16384 * uint64_t{1200}, Outcome::kLayoutRefused},
      {"a_code_block_a_pixel", test_support::jpeg2000_code_block_a_pixel(1000, 1000), 400 * kMiB,
       700 * kMiB, Outcome::kLayoutRefused},
      {"a_code_block_a_pixel_of_3000", test_support::jpeg2000_code_block_a_pixel(3000, 3000),
       9 * 400 * kMiB, 9 * 700 * kMiB, Outcome::kLayoutRefused},
      // 257 components, three placed: three planes and the code-blocks of all.
      {"components_not_placed", components(257), 3 * kMiB, 16 * kMiB, Outcome::kDecodes},
      {"plain", components(1), kMiB, 2 * kMiB, Outcome::kDecodes},
      // Far inside the allowance: their samples are nearly all they take.
      {"20000_squared_in_64_blocks", photograph(20000, 20000, 6), 4470 * kMiB, 4800 * kMiB,
       Outcome::kPropertiesOnly},
      {"cinema_frame_in_32_blocks", photograph(4096, 2160, 5), 101 * kMiB, 140 * kMiB,
       Outcome::kPropertiesOnly},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".j2c");
    const std::optional<ImageSourceProperties> properties = written_properties(path, c.layout);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->width, c.layout.width);
    EXPECT_EQ(properties->height, c.layout.height);
    EXPECT_EQ(properties->color_model,
              c.layout.forms.size() >= 3 ? ImageColorModel::kRGB : ImageColorModel::kGray);
    EXPECT_GE(properties->decoder_bytes, c.least);
    EXPECT_LE(properties->decoder_bytes, c.most);
    const bool refused = c.outcome == Outcome::kLayoutRefused;
    EXPECT_EQ(properties->defect,
              refused ? ImageSourceDefect::kFormNotDecoded : ImageSourceDefect::kNone);
    if (c.outcome == Outcome::kPropertiesOnly) continue;
    ImageSourceProperties seen;
    const std::optional<DecodedImage> decoded = decode_image_source(path, &seen);
    if (refused) {
      EXPECT_FALSE(decoded);
      EXPECT_EQ(seen.defect, ImageSourceDefect::kFormNotDecoded);
      EXPECT_STREQ(seen.undecoded_form,
                   "a JPEG 2000 file whose layout needs far more decoder memory than its picture");
      continue;
    }
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->components, std::min<size_t>(c.layout.forms.size(), 3));
    int wrong = 0;
    for (const uint8_t sample : decoded->pixels) wrong += sample != kMiddleGrey;
    EXPECT_EQ(wrong, 0);
  }
}

constexpr const char* kLayoutBeyondPicture =
    "a JPEG 2000 file whose layout needs far more decoder memory than its picture";

// `count` 8-bit components over `width` x `height` coded by the main header in 64 x 64
// code-blocks, whose tile-part header sets `style`.
Jpeg2000EmptyLayout styled(uint32_t width, uint32_t height, size_t count,
                           test_support::Jpeg2000TileCodingStyle style) {
  Jpeg2000EmptyLayout layout;
  layout.width = width;
  layout.height = height;
  layout.forms.resize(count);
  layout.tile_style = style;
  return layout;
}

// A code-block a pixel: 4 x 4 code-blocks in 2 x 2 precincts.
constexpr test_support::Jpeg2000TileCodingStyle kBlockAPixel{5, 2, 1, 0};

// What a file's properties and decode say of it.
void expect_refused(const fs::path& path, ImageSourceDefect defect, const char* form) {
  ImageSourceProperties seen;
  EXPECT_FALSE(decode_image_source(path, &seen));
  EXPECT_EQ(seen.defect, defect);
  if (form != nullptr) {
    EXPECT_STREQ(seen.undecoded_form, form);
  }
}

// The coding a tile-part header sets is weighed for its tile: a main header declaring large
// code-blocks does not hide a code-block a pixel.
TEST(Jpeg2000Memory, TilePartStylesAreWeighed) {
  test_support::Jpeg2000TileCodingStyle on_three = kBlockAPixel;
  on_three.components = 3;
  test_support::Jpeg2000TileCodingStyle on_first = kBlockAPixel;
  on_first.components = 1;
  const struct {
    const char* name;
    Jpeg2000EmptyLayout layout;
    uint64_t least;  // the decoder's memory the headers declare lies in [least, most]
    uint64_t most;
  } cases[] = {
      {"coding_of_the_tile", styled(1000, 1000, 1, kBlockAPixel), 400 * kMiB, 700 * kMiB},
      {"coding_of_three_components", styled(600, 600, 3, on_three), 3 * 144 * kMiB, 3 * 252 * kMiB},
      {"coding_of_one_of_three", styled(800, 800, 3, on_first), 256 * kMiB, 448 * kMiB},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".j2c");
    const std::optional<ImageSourceProperties> properties = written_properties(path, c.layout);
    ASSERT_TRUE(properties);
    ASSERT_EQ(properties->defect, ImageSourceDefect::kFormNotDecoded);
    EXPECT_GE(properties->decoder_bytes, c.least);
    EXPECT_LE(properties->decoder_bytes, c.most);
    expect_refused(path, ImageSourceDefect::kFormNotDecoded, kLayoutBeyondPicture);
  }
}

// 256 x 256 pixels of `count` components in `layers` quality layers, each resolution in 2 x 2
// precincts: the first component sampled at every pixel, the others at the frame's corner alone.
Jpeg2000EmptyLayout layered(size_t count, uint16_t layers) {
  Jpeg2000EmptyLayout layout;
  layout.width = layout.height = 256;
  layout.forms.assign(count, {255, 255, 8, false});
  layout.forms.front() = {1, 1, 8, false};
  layout.levels = 0;
  layout.precinct_exponent = 1;
  layout.layers = layers;
  return layout;
}

// Quality layers are weighed: OpenJPEG keeps a flag for each layer, resolution, component and
// precinct of a tile and walks every packet, reading those past the tile's data as empty. A
// layout whose packets, a byte each at least, could never fit in its tile-parts is missing them.
TEST(Jpeg2000Memory, QualityLayersAreWeighed) {
  // The frame and components of a 150-byte file that took 4.87 GB: 20 components of 2048 x 1.
  Jpeg2000EmptyLayout progression = styled(2048, 1, 20, {});
  progression.tile_style.reset();
  progression.levels = 3;
  progression.precinct_exponent = 4;
  progression.layers = 65535;
  progression.progression_change = true;
  Jpeg2000EmptyLayout single_precincts = layered(1, 65535);
  Jpeg2000EmptyLayout tile_part_layers = styled(128, 128, 1, {5, 6, 1, 0, 65535});
  Jpeg2000EmptyLayout components_apart = layered(1024, 24);
  const struct {
    const char* name;
    Jpeg2000EmptyLayout layout;
    uint64_t most_packets;
    ImageSourceDefect defect;
  } cases[] = {
      // A few bytes whose packets are missing: refused from the layout before OpenJPEG walks them.
      {"walked_by_a_progression_change", progression, 2, ImageSourceDefect::kCodedDataEndEarly},
      {"of_single_precincts", single_precincts, 2, ImageSourceDefect::kCodedDataEndEarly},
      {"set_in_a_tile_part", tile_part_layers, 2, ImageSourceDefect::kCodedDataEndEarly},
      // Every packet there, but flags for the precincts of the first component in each layer
      // set a page apart for each of the others.
      {"components_apart", components_apart, UINT64_MAX, ImageSourceDefect::kFormNotDecoded},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".j2c");
    const std::optional<ImageSourceProperties> properties =
        written_properties(path, c.layout, c.most_packets);
    ASSERT_TRUE(properties);
    ASSERT_EQ(properties->defect, c.defect);
    const bool weighed = c.defect == ImageSourceDefect::kFormNotDecoded;
    // The table's pages alone: one for each of 24 layers and 1024 components.
    if (weighed) {
      EXPECT_GE(properties->decoder_bytes, 24 * 1024 * uint64_t{4096});
    }
    expect_refused(path, c.defect, weighed ? kLayoutBeyondPicture : nullptr);
  }
}

using image_source_formats::Jpeg2000Progression;

// A frame of one component at every pixel and two sampled every 3, in 33 resolutions and 65,535
// quality layers, walked over positions: the layout of a 1.2 KB file of 11000 x 11000 that took
// 105 s to walk its empty packets.
Jpeg2000EmptyLayout sampled_every_3(Jpeg2000Progression order) {
  Jpeg2000EmptyLayout layout;
  layout.width = layout.height = 96;
  layout.forms = {{1, 1, 8, false}, {3, 3, 8, false}, {3, 3, 8, false}};
  layout.levels = 32;
  layout.layers = 65535;
  layout.order = order;
  return layout;
}

// Two components of 30 x 30 sampled every 3 and every 5 in precincts of 2 x 2 and 100 layers: a
// walk over the positions of both steps by 6 and lands on one of the second one's 9 precincts,
// so OpenJPEG's own encoder writes 26 packets a layer; walking each component by its own step,
// CPRL reads all 34.
constexpr uint64_t kSteppedLayers = 100;
Jpeg2000EmptyLayout sampled_every_3_and_5(Jpeg2000Progression order) {
  Jpeg2000EmptyLayout layout;
  layout.width = layout.height = 30;
  layout.forms = {{3, 3, 8, false}, {5, 5, 8, false}};
  layout.levels = 0;
  layout.block_exponent = 2;
  layout.precinct_exponent = 1;
  layout.layers = kSteppedLayers;
  layout.order = order;
  return layout;
}

// A walk over positions is counted as the other orders are: with sampling steps that are not
// powers of two it reads the precincts it lands on, and a tile that could not hold a byte for
// each of them is missing packets.
TEST(Jpeg2000Memory, PacketsWalkedOverPositionsAreCounted) {
  const struct {
    const char* name;
    Jpeg2000EmptyLayout layout;
    uint64_t most_packets;  // the bytes of the tile's data
    bool refused;
  } cases[] = {
      {"one_byte_rpcl", sampled_every_3(Jpeg2000Progression::kRpcl), 1, true},
      {"one_byte_pcrl", sampled_every_3(Jpeg2000Progression::kPcrl), 1, true},
      {"one_byte_cprl", sampled_every_3(Jpeg2000Progression::kCprl), 1, true},
      {"every_packet_rpcl", sampled_every_3_and_5(Jpeg2000Progression::kRpcl), 26 * kSteppedLayers,
       false},
      {"a_packet_a_layer_short_rpcl", sampled_every_3_and_5(Jpeg2000Progression::kRpcl),
       25 * kSteppedLayers, true},
      {"every_packet_pcrl", sampled_every_3_and_5(Jpeg2000Progression::kPcrl), 26 * kSteppedLayers,
       false},
      {"every_packet_cprl", sampled_every_3_and_5(Jpeg2000Progression::kCprl), 34 * kSteppedLayers,
       false},
      {"a_packet_a_layer_short_cprl", sampled_every_3_and_5(Jpeg2000Progression::kCprl),
       33 * kSteppedLayers, true},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".j2c");
    const std::optional<ImageSourceProperties> properties =
        written_properties(path, c.layout, c.most_packets);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->defect,
              c.refused ? ImageSourceDefect::kCodedDataEndEarly : ImageSourceDefect::kNone);
    if (c.refused) {
      expect_refused(path, ImageSourceDefect::kCodedDataEndEarly, nullptr);
      continue;
    }
    const std::optional<DecodedImage> decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels.front(), kMiddleGrey);
  }
}

// OpenJPEG's own structures for the layouts of real photographs take a few bytes a pixel at most,
// far inside what a picture is allowed beside its pixels.
TEST(Jpeg2000Memory, OrdinaryLayoutsTakeAFewBytesAPixel) {
  constexpr uint64_t kMostBytesAPixel = 4;
  const struct {
    const char* name;
    uint32_t width, height, tile_side, block_exponent;
  } cases[] = {
      {"20000_squared_in_64_blocks", 20000, 20000, 20000, 6},
      {"cinema_frame_in_32_blocks", 4096, 2160, 4096, 5},
      {"256_tiles_of_1024", 16384, 16384, 1024, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    image_source_formats::Jpeg2000Layout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.components = 3;
    layout.component_layouts.resize(layout.components, {1, 1, 8});
    layout.tile_width = layout.tile_height = c.tile_side;
    layout.declared_tiles = uint64_t{(c.width + c.tile_side - 1) / c.tile_side} *
                            ((c.height + c.tile_side - 1) / c.tile_side);
    layout.coding.block_width_exponent = layout.coding.block_height_exponent = c.block_exponent;
    const uint64_t pixels = uint64_t{c.width} * c.height;
    EXPECT_LE(image_source_formats::jpeg2000_working_bytes(layout), kMostBytesAPixel * pixels);
  }
}

}  // namespace
}  // namespace jpeg2000_memory_test
