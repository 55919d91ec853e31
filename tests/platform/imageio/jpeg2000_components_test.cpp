// Of a JPEG 2000 file of more components than it places, the components decoded are those its
// picture needs, and they become what OpenJPEG makes of them decoding every component: channel
// definitions move and mark them, a component transform is undone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "platform/imageio/jpeg2000_codestream.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace jpeg2000_components_test {
namespace {

namespace fs = std::filesystem;
using test_support::Jp2ChannelDefinition;
using test_support::Jpeg2000ComponentForm;
using test_support::Jpeg2000Picture;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kEnumeratedSRGB = 16;
constexpr uint16_t kColour = 0, kOpacity = 1, kUnspecified = 65535;
constexpr uint16_t kWholePicture = 0, kNoColour = 65535;
// OpenJPEG holds a sample in 32 bits.
constexpr uint64_t kSampleBytes = 4;

// Component c's sample at (x, y): each component its own.
int32_t sample(uint32_t c, uint32_t x, uint32_t y) {
  return static_cast<int32_t>((x * 23 + y * 41 + c * 37 + (x * y) % 7) % 256);
}

Jpeg2000Picture picture(uint32_t width, uint32_t height, uint32_t count) {
  return {0, 0, width, height, std::vector<Jpeg2000ComponentForm>(count), sample};
}

// The decoded image's channels are components `placed` of the picture, to within `tolerance`.
void expect_components(const DecodedImage& decoded, const std::vector<uint32_t>& placed,
                       int32_t tolerance = 0) {
  ASSERT_EQ(decoded.bits_per_component, 8u);
  ASSERT_EQ(decoded.components, placed.size());
  int wrong = 0;
  for (uint32_t y = 0; y < decoded.height; ++y)
    for (uint32_t x = 0; x < decoded.width; ++x)
      for (uint32_t s = 0; s < placed.size(); ++s) {
        const int32_t seen = decoded.pixels[uint64_t{y} * decoded.row_bytes + x * placed.size() + s];
        const int32_t expected = sample(placed[s], x, y);
        if (std::abs(seen - expected) > tolerance && wrong++ < 3)
          ADD_FAILURE() << "(" << x << ", " << y << ") channel " << s << ": " << seen << ", not "
                        << expected;
      }
  EXPECT_EQ(wrong, 0);
}

// Definitions that place some of eight components: those they place decode alone (the decoder's
// memory weighs their samples only), in the places OpenJPEG's application of the definitions
// gives them when it decodes every component, an opacity it displaces losing its mark.
TEST(Jpeg2000Components, ChannelDefinitionsDecodeTheComponentsTheyPlace) {
  constexpr uint32_t kCount = 8, kWidth = 12, kHeight = 8, kWeighedSide = 512;
  const auto the_rest = [](uint32_t from, uint16_t type, uint16_t association) {
    std::vector<Jp2ChannelDefinition> rest;
    for (uint32_t c = from; c < kCount; ++c)
      rest.push_back({static_cast<uint16_t>(c), type, association});
    return rest;
  };
  const auto with = [](std::vector<Jp2ChannelDefinition> first,
                       const std::vector<Jp2ChannelDefinition>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const struct {
    const char* name;
    std::vector<Jp2ChannelDefinition> definitions;
    std::vector<uint32_t> placed;  // the component in each channel of the decoded image
    uint32_t decoded;              // components decoded
  } cases[] = {
      // OpenJPEG marks a component of unspecified type as an opacity: the first after the
      // colours is the picture's.
      {"colours_then_unspecified",
       with({{0, kColour, 1}, {1, kColour, 2}, {2, kColour, 3}},
            the_rest(3, kUnspecified, kNoColour)),
       {0, 1, 2, 3}, 4},
      {"colours_reversed",
       with({{0, kColour, 3}, {1, kColour, 2}, {2, kColour, 1}},
            the_rest(3, kColour, kWholePicture)),
       {2, 1, 0}, 3},
      {"opacity_then_colours_at_the_end",
       with({{3, kColour, 1}, {4, kColour, 2}, {5, kColour, 3}, {0, kOpacity, kWholePicture},
             {1, kColour, kWholePicture}, {2, kColour, kWholePicture}},
            the_rest(6, kColour, kWholePicture)),
       {3, 4, 5, 0}, 6},
      {"opacity_displaced_by_a_colour",
       with({{0, kOpacity, kWholePicture}, {1, kColour, 1}, {2, kColour, 2}, {3, kColour, 3}},
            the_rest(4, kColour, kWholePicture)),
       {1, 2, 3}, 4},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto jp2 = [&](const Bytes& codestream, uint32_t side_x, uint32_t side_y) {
      return test_support::jp2_with_channel_definitions(
          test_support::jp2_around(codestream, side_x, side_y, kCount, 8,
                                   {test_support::jp2_enumerated_colour(kEnumeratedSRGB), {}, {}}),
          c.definitions);
    };
    const fs::path path = dir / (std::string(c.name) + ".jp2");
    test_support::write_file_bytes(
        path, jp2(test_support::jpeg2000_codestream(picture(kWidth, kHeight, kCount)), kWidth,
                  kHeight));
    const std::optional<DecodedImage> decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    expect_components(*decoded, c.placed);

    test_support::Jpeg2000EmptyLayout layout;
    layout.width = layout.height = kWeighedSide;
    layout.forms.resize(kCount);
    const fs::path weighed = dir / (std::string(c.name) + "_weighed.jp2");
    test_support::write_file_bytes(
        weighed, jp2(test_support::jpeg2000_empty_codestream(layout), kWeighedSide, kWeighedSide));
    const std::optional<ImageSourceProperties> properties = read_image_source_properties(weighed);
    ASSERT_TRUE(properties);
    const uint64_t plane = uint64_t{kWeighedSide} * kWeighedSide * kSampleBytes;
    EXPECT_GE(properties->decoder_bytes, c.decoded * plane);
    EXPECT_LT(properties->decoder_bytes, (c.decoded + 1) * plane);
  }
}

// OpenJPEG undoes a component transform only when it decodes every component: all are decoded,
// and weighed, so that the colours are those the transform was made from.
TEST(Jpeg2000Components, AComponentTransformOverMoreComponentsIsUndone) {
  const struct {
    const char* name;
    uint32_t count, width, height;
    bool irreversible;
    int32_t tolerance;
  } cases[] = {
      {"reversible_of_5", 5, 24, 16, false, 0},
      {"irreversible_of_5", 5, 24, 16, true, 3},
      {"reversible_of_257", 257, 6, 4, false, 0},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jpeg2000Picture transformed = picture(c.width, c.height, c.count);
    transformed.component_transform = true;
    transformed.irreversible = c.irreversible;
    const fs::path path = dir / (std::string(c.name) + ".j2c");
    test_support::write_file_bytes(path, test_support::jpeg2000_codestream(transformed));
    const std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_GE(properties->decoder_bytes, uint64_t{c.count} * c.width * c.height * kSampleBytes);
    const std::optional<DecodedImage> decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->color_model, ImageColorModel::kRGB);
    expect_components(*decoded, {0, 1, 2}, c.tolerance);
  }
}

// A tile-part header's COD may turn the transform on where the main header's leaves it off: every
// component is then decoded, and weighed, all the same.
TEST(Jpeg2000Components, ATransformSetInATilePartHeaderDecodesEveryComponent) {
  constexpr uint32_t kSide = 512;
  constexpr uint32_t kCount = 5;
  test_support::ScratchDir dir;
  uint64_t weighed[2] = {};
  for (const bool transform : {false, true}) {
    SCOPED_TRACE(transform ? "transform" : "none");
    test_support::Jpeg2000EmptyLayout layout;
    layout.width = layout.height = kSide;
    layout.forms.resize(kCount);
    test_support::Jpeg2000TileCodingStyle style;
    style.component_transform = transform;
    layout.tile_style = style;
    const Bytes bytes = test_support::jpeg2000_empty_codestream(layout);
    const std::optional<image_source_formats::Jpeg2000Layout> scanned =
        image_source_formats::scan_jpeg2000(bytes);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->component_transform, transform);
    const fs::path path = dir / (std::string(transform ? "on" : "off") + ".j2c");
    test_support::write_file_bytes(path, bytes);
    const std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    weighed[transform] = properties->decoder_bytes;
  }
  EXPECT_GE(weighed[1], weighed[0] + uint64_t{kCount - 3} * kSide * kSide * kSampleBytes);
}

}  // namespace
}  // namespace jpeg2000_components_test
