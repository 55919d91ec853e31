// JPEG 2000 files decode as their decoder decodes them: a palette's colours in place of its
// indices, the colour space or profile the file names, components of any sampling, sign and
// precision, and more components than colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::Jp2HeaderBoxes;
using test_support::Jpeg2000ComponentForm;
using test_support::Jpeg2000Picture;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kEnumeratedSRGB = 16;
constexpr uint32_t kEnumeratedGrey = 17;
constexpr uint32_t kEnumeratedSYCC = 18;
constexpr uint32_t kEnumeratedEYCC = 24;
constexpr uint32_t kEnumeratedCMYK = 12;
constexpr uint32_t kEnumeratedLab = 14;
constexpr uint32_t kThumbnailSide = 8;

// Sample `c` of pixel (x, y) of a decoded image.
double sample_of(const DecodedImage& image, uint32_t x, uint32_t y, uint32_t c) {
  const uint64_t at = uint64_t{y} * image.row_bytes;
  const uint64_t index = uint64_t{x} * image.components + c;
  if (image.bits_per_component == 8) return image.pixels[at + index];
  uint16_t value;
  std::memcpy(&value, image.pixels.data() + at + index * 2, sizeof value);
  return value;
}

// The test pattern's red, green and blue at (x, y).
int32_t pattern_rgb(uint32_t x, uint32_t y, uint32_t c) {
  const int32_t rgb[3] = {static_cast<int32_t>((x * 12 + 7) % 256),
                          static_cast<int32_t>((y * 20 + 3) % 256),
                          static_cast<int32_t>((x * y * 3 + 90) % 256)};
  return rgb[c];
}

// The pattern as full-range YCC, chroma centred on 128.
int32_t pattern_ycc(uint32_t x, uint32_t y, uint32_t c) {
  const double r = pattern_rgb(x, y, 0), g = pattern_rgb(x, y, 1), b = pattern_rgb(x, y, 2);
  const double ycc[3] = {0.299 * r + 0.587 * g + 0.114 * b,
                         128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                         128 + 0.5 * r - 0.418688 * g - 0.081312 * b};
  return static_cast<int32_t>(std::clamp(std::lround(ycc[c]), 0L, 255L));
}

// L from 0 to 100, a and b from -60 to 60, at (x, y).
double pattern_lab(uint32_t x, uint32_t y, uint32_t c) {
  const double lab[3] = {x * 5.0, (y * 10.0) - 60, 60 - (x * 6.0)};
  return lab[c];
}

struct FormCase {
  std::string name;
  Jpeg2000Picture picture;
  std::optional<Jp2HeaderBoxes> boxes;  // a JP2 file with these boxes, else a bare codestream
  ImageColorModel model;
  uint32_t components;
  uint32_t bits;
  std::function<double(uint32_t, uint32_t, uint32_t)> expected;  // decoded sample (x, y, c)
  double tolerance = 0;
  std::vector<uint8_t> icc = {};
};

Jpeg2000Picture picture_of(uint32_t width, uint32_t height,
                           std::vector<Jpeg2000ComponentForm> forms,
                           std::function<int32_t(uint32_t, uint32_t, uint32_t)> sample) {
  return {0, 0, width, height, std::move(forms), std::move(sample)};
}

std::vector<Jpeg2000ComponentForm> plain(uint32_t count, uint32_t precision = 8) {
  return std::vector<Jpeg2000ComponentForm>(count, {1, 1, precision, false});
}

Jp2HeaderBoxes enumerated(uint32_t code, const std::vector<uint32_t>& lab = {}) {
  return {test_support::jp2_enumerated_colour(code, lab), {}, {}};
}

class Jpeg2000Forms : public ::testing::Test {
 protected:
  // Decodes the case's file whole and reduced, and reads its properties: each tells the
  // same colours, and the whole decode gives the expected samples.
  void expect_decodes(const FormCase& c) {
    SCOPED_TRACE(c.name);
    const Jpeg2000Picture& picture = c.picture;
    Bytes bytes = test_support::jpeg2000_codestream(picture);
    if (c.boxes)
      bytes = test_support::jp2_around(bytes, picture.x1 - picture.x0, picture.y1 - picture.y0,
                                       static_cast<uint32_t>(picture.forms.size()),
                                       picture.forms[0].precision, *c.boxes);
    const fs::path path = dir_ / (c.name + (c.boxes ? ".jp2" : ".j2c"));
    test_support::write_file_bytes(path, bytes);
    ImageSourceProperties seen;
    const std::optional<DecodedImage> decoded = decode_image_source(path, &seen);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(image_source_refused(seen));
    const uint32_t width = picture.x1 - picture.x0, height = picture.y1 - picture.y0;
    ASSERT_EQ(decoded->width, width);
    ASSERT_EQ(decoded->height, height);
    EXPECT_EQ(decoded->color_model, c.model);
    ASSERT_EQ(decoded->components, c.components);
    ASSERT_EQ(decoded->bits_per_component, c.bits);
    EXPECT_EQ(decoded->icc, c.icc);
    int wrong = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        for (uint32_t s = 0; s < c.components; ++s) {
          const double expected = c.expected(x, y, s);
          if (std::abs(sample_of(*decoded, x, y, s) - expected) > c.tolerance && wrong++ < 3)
            ADD_FAILURE() << "(" << x << ", " << y << ") sample " << s << ": "
                          << sample_of(*decoded, x, y, s) << ", not " << expected;
        }
    EXPECT_EQ(wrong, 0);
    const std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->color_model, c.model);
    EXPECT_EQ(properties->icc, c.icc);
    const std::optional<DecodedImage> thumbnail =
        decode_image_source_thumbnail(path, kThumbnailSide);
    ASSERT_TRUE(thumbnail);
    const ImageSize reduced = reduced_image_size(width, height, kThumbnailSide);
    EXPECT_EQ(thumbnail->width, reduced.width);
    EXPECT_EQ(thumbnail->height, reduced.height);
    EXPECT_EQ(thumbnail->components, c.components);
  }

  test_support::ScratchDir dir_;
};

// OpenJPEG applies a JP2 file's palette during the decode, giving a component a channel for
// one index component: the pixels are the palette's colours.
TEST_F(Jpeg2000Forms, APaletteGivesItsColours) {
  constexpr uint32_t kEntries = 200;
  for (const uint32_t channels : {3u, 4u}) {
    std::vector<std::vector<uint8_t>> entries(kEntries);
    for (uint32_t i = 0; i < kEntries; ++i)
      for (uint32_t c = 0; c < channels; ++c)
        entries[i].push_back(static_cast<uint8_t>((i * (c * 2 + 1) + c * 60) % 256));
    const auto index = [](uint32_t x, uint32_t y) { return (x * 3 + y * 5) % kEntries; };
    expect_decodes({"palette_of_" + std::to_string(channels),
                    picture_of(48, 32, plain(1),
                               [&](uint32_t, uint32_t x, uint32_t y) {
                                 return static_cast<int32_t>(index(x, y));
                               }),
                    Jp2HeaderBoxes{test_support::jp2_enumerated_colour(kEnumeratedSRGB, {}),
                                   test_support::jp2_palette(entries),
                                   test_support::jp2_palette_mapping(channels)},
                    ImageColorModel::kRGB, channels, 8,
                    [&](uint32_t x, uint32_t y, uint32_t c) { return entries[index(x, y)][c]; }});
  }
}

// The channel definitions name the palette's channels, as they name the components of a file
// without one: each colour channel goes to its colour's place, an opacity after the colours;
// definitions that leave a channel out are refused as in a file without a palette.
TEST_F(Jpeg2000Forms, APalettesChannelDefinitionsPutItsChannelsInPlace) {
  using Definitions = std::vector<test_support::Jp2ChannelDefinition>;
  constexpr uint32_t kEntries = 120, kIndexWidth = 30, kIndexHeight = 20;
  // Red, green, blue and opacity of each entry.
  const auto colour = [](uint32_t entry, uint32_t c) {
    return static_cast<uint8_t>((entry * (c * 2 + 3) + c * 70) % 256);
  };
  const auto index = [](uint32_t x, uint32_t y) { return (x * 7 + y * 3) % kEntries; };
  const Bytes indices = test_support::jpeg2000_codestream(picture_of(
      kIndexWidth, kIndexHeight, plain(1),
      [&](uint32_t, uint32_t x, uint32_t y) { return static_cast<int32_t>(index(x, y)); }));
  // A palette whose columns hold the colours `order` names, under the definitions.
  const auto file = [&](const std::vector<uint32_t>& order, const Definitions& definitions) {
    std::vector<std::vector<uint8_t>> entries(kEntries);
    for (uint32_t i = 0; i < kEntries; ++i)
      for (const uint32_t c : order) entries[i].push_back(colour(i, c));
    const auto channels = static_cast<uint32_t>(order.size());
    return test_support::jp2_with_channel_definitions(
        test_support::jp2_around(
            indices, kIndexWidth, kIndexHeight, 1, 8,
            {test_support::jp2_enumerated_colour(kEnumeratedSRGB),
             test_support::jp2_palette(entries), test_support::jp2_palette_mapping(channels)}),
        definitions);
  };
  const struct {
    std::string name;
    Bytes bytes;
    uint32_t components;  // decoded: red, green, blue, then an opacity
  } cases[] = {
      {"blue_red_green_columns", file({2, 0, 1}, {{0, 0, 3}, {1, 0, 1}, {2, 0, 2}}), 3},
      {"opacity_first", file({3, 0, 1, 2}, {{0, 1, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / (c.name + ".jp2");
    test_support::write_file_bytes(path, c.bytes);
    const std::optional<DecodedImage> decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->components, c.components);
    int wrong = 0;
    for (uint32_t y = 0; y < kIndexHeight; ++y)
      for (uint32_t x = 0; x < kIndexWidth; ++x)
        for (uint32_t s = 0; s < c.components; ++s)
          wrong += sample_of(*decoded, x, y, s) != colour(index(x, y), s);
    EXPECT_EQ(wrong, 0);
  }
  const fs::path incomplete = dir_ / "incomplete.jp2";
  test_support::write_file_bytes(incomplete, file({2, 0, 1}, {{0, 0, 3}, {1, 0, 1}}));
  ImageSourceProperties seen;
  EXPECT_FALSE(decode_image_source(incomplete, &seen));
  EXPECT_EQ(seen.defect, ImageSourceDefect::kUnreadableData);
}

// An index past the palette's end is damage, whole or reduced: the decoder would paint it in
// the palette's last colour.
TEST_F(Jpeg2000Forms, AnIndexPastThePaletteIsDamage) {
  constexpr uint32_t kEntries = 10;
  const std::vector<std::vector<uint8_t>> entries(kEntries, std::vector<uint8_t>{10, 20, 30});
  // Index 10 at (47, 31) only.
  const Bytes bytes = test_support::jp2_around(
      test_support::jpeg2000_codestream(picture_of(48, 32, plain(1),
                                                   [](uint32_t, uint32_t x, uint32_t y) {
                                                     return x == 47 && y == 31
                                                                ? static_cast<int32_t>(kEntries)
                                                                : static_cast<int32_t>(x % 7);
                                                   })),
      48, 32, 1, 8,
      {test_support::jp2_enumerated_colour(kEnumeratedSRGB, {}), test_support::jp2_palette(entries),
       test_support::jp2_palette_mapping(3)});
  const fs::path path = dir_ / "past_palette.jp2";
  test_support::write_file_bytes(path, bytes);
  ImageSourceProperties seen, thumbnail_seen;
  EXPECT_FALSE(decode_image_source(path, &seen));
  EXPECT_FALSE(decode_image_source_thumbnail(path, kThumbnailSide, &thumbnail_seen));
  const std::optional<ImageSourceProperties> refusal = image_source_refusal(path);
  ASSERT_TRUE(refusal);
  for (const ImageSourceProperties& told : {seen, thumbnail_seen, *refusal}) {
    EXPECT_EQ(told.type, ImageSourceType::kJPEG2000);
    EXPECT_EQ(told.defect, ImageSourceDefect::kIndexPastPalette);
    EXPECT_FALSE(told.truncated);
  }
  const std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->color_model, ImageColorModel::kRGB);
}

// The colour space named by the colour specification, or the profile it carries, describes
// the decoded samples: YCC is turned into RGB, CIELab into the decoded images' Lab layout with
// the file's ranges, CMYK stays inks.
TEST_F(Jpeg2000Forms, EachColourSpecificationDescribesTheSamples) {
  const auto rgb = [](uint32_t x, uint32_t y, uint32_t c) { return double(pattern_rgb(x, y, c)); };
  const auto ycc = [](uint32_t c, uint32_t x, uint32_t y) { return pattern_ycc(x, y, c); };
  // L over 0 to 255; a and b with the ranges given or the defaults (170 and 200 with 0 at
  // 128 and 96).
  const auto lab_coded = [](double range_a, double zero_a, double range_b, double zero_b) {
    return [=](uint32_t c, uint32_t x, uint32_t y) {
      const double value = pattern_lab(x, y, c);
      const double coded = c == 0   ? value * 255 / 100
                           : c == 1 ? zero_a + value * 255 / range_a
                                    : zero_b + value * 255 / range_b;
      return static_cast<int32_t>(std::lround(coded));
    };
  };
  const auto lab_layout = [](uint32_t x, uint32_t y, uint32_t c) {
    const double value = pattern_lab(x, y, c);
    return c == 0 ? value / 100 * 65535 : 32768 + value * 256;
  };
  const auto cmyk = [](uint32_t c, uint32_t x, uint32_t y) {
    return static_cast<int32_t>((x * 11 + y * 7 + c * 64) % 256);
  };
  const std::vector<uint8_t> srgb = test_support::srgb_profile_bytes();
  const auto rgb_sample = [](uint32_t c, uint32_t x, uint32_t y) { return pattern_rgb(x, y, c); };
  const auto grey_sample = [](uint32_t, uint32_t x, uint32_t y) { return pattern_rgb(x, y, 1); };
  const std::vector<FormCase> cases = {
      {"srgb", picture_of(20, 12, plain(3), rgb_sample), enumerated(kEnumeratedSRGB),
       ImageColorModel::kRGB, 3, 8, rgb},
      {"grey", picture_of(20, 12, plain(1), grey_sample), enumerated(kEnumeratedGrey),
       ImageColorModel::kGray, 1, 8,
       [](uint32_t x, uint32_t y, uint32_t) { return double(pattern_rgb(x, y, 1)); }},
      {"sycc", picture_of(20, 12, plain(3), ycc), enumerated(kEnumeratedSYCC),
       ImageColorModel::kRGB, 3, 8, rgb, 2},
      {"eycc", picture_of(20, 12, plain(3), ycc), enumerated(kEnumeratedEYCC),
       ImageColorModel::kRGB, 3, 8, rgb, 2},
      {"cmyk", picture_of(20, 12, plain(4), cmyk), enumerated(kEnumeratedCMYK),
       ImageColorModel::kCMYK, 4, 8,
       [&](uint32_t x, uint32_t y, uint32_t c) { return double(cmyk(c, x, y)); }},
      {"lab_of_default_ranges", picture_of(20, 12, plain(3), lab_coded(170, 128, 200, 96)),
       enumerated(kEnumeratedLab), ImageColorModel::kLab, 3, 16, lab_layout, 260},
      {"lab_of_given_ranges", picture_of(20, 12, plain(3), lab_coded(255, 128, 255, 128)),
       enumerated(kEnumeratedLab, {100, 0, 255, 128, 255, 128}), ImageColorModel::kLab, 3, 16,
       lab_layout, 200},
      {"restricted_profile", picture_of(20, 12, plain(3), rgb_sample),
       Jp2HeaderBoxes{test_support::jp2_profile_colour(srgb, 2), {}, {}}, ImageColorModel::kRGB, 3,
       8, rgb, 0, srgb},
      // A JP2 reader ignores a specification of any other method: the components name none.
      {"any_profile", picture_of(20, 12, plain(3), rgb_sample),
       Jp2HeaderBoxes{test_support::jp2_profile_colour(srgb, 3), {}, {}}, ImageColorModel::kRGB, 3,
       8, rgb},
  };
  for (const FormCase& c : cases) expect_decodes(c);
}

// Each component is brought to the frame from its own sampling (pixel x takes the sample whose
// step holds it on the reference grid, the image area starting anywhere), from its sign and
// from its own precision; of more components than colours, the first are the colours.
TEST_F(Jpeg2000Forms, ComponentsOfAnySamplingSignAndPrecisionArePlaced) {
  const auto sampled = [](uint32_t c, uint32_t x, uint32_t y) {
    return static_cast<int32_t>((x * 37 + y * 11 + c * 50) % 256);
  };
  std::vector<FormCase> cases;
  struct Sampling {
    const char* name;
    uint32_t dx, dy, x0, y0;
  };
  for (const Sampling& s :
       {Sampling{"420", 2, 2, 0, 0}, Sampling{"422", 2, 1, 0, 0}, Sampling{"5x3", 5, 3, 0, 0},
        Sampling{"420_offset", 2, 2, 3, 1}, Sampling{"5x3_offset", 5, 3, 7, 4}}) {
    Jpeg2000Picture picture{s.x0,
                            s.y0,
                            s.x0 + 23,
                            s.y0 + 17,
                            {{1, 1, 8, false}, {s.dx, s.dy, 8, false}, {s.dx, s.dy, 8, false}},
                            sampled};
    const auto expected = [s, sampled](uint32_t x, uint32_t y, uint32_t c) {
      const uint32_t dx = c == 0 ? 1 : s.dx, dy = c == 0 ? 1 : s.dy;
      const auto index = [](uint32_t start, uint32_t at, uint32_t step) {
        const uint32_t first = (start + step - 1) / step, covering = (start + at) / step;
        return covering > first ? covering - first : 0;
      };
      return double(sampled(c, index(s.x0, x, dx), index(s.y0, y, dy)));
    };
    cases.push_back({std::string("sampled_") + s.name, picture, enumerated(kEnumeratedSRGB),
                     ImageColorModel::kRGB, 3, 8, expected});
    // Unnamed, components sampled otherwise than chroma is are taken as they are.
    if (s.dx == 5)
      cases.push_back({std::string("unnamed_") + s.name, picture, std::nullopt,
                       ImageColorModel::kRGB, 3, 8, expected});
  }
  // Unnamed, chroma sampled as in 4:2:0 is YCC: neutral chroma gives grey.
  cases.push_back({"unnamed_420",
                   Jpeg2000Picture{0,
                                   0,
                                   21,
                                   15,
                                   {{1, 1, 8, false}, {2, 2, 8, false}, {2, 2, 8, false}},
                                   [](uint32_t c, uint32_t x, uint32_t y) {
                                     return c == 0 ? static_cast<int32_t>(x * 10 + y) : 128;
                                   }},
                   std::nullopt, ImageColorModel::kRGB, 3, 8,
                   [](uint32_t x, uint32_t y, uint32_t) { return double(x * 10 + y); }, 1});
  const auto wave = [](uint32_t c, uint32_t x, uint32_t y) {
    return static_cast<int32_t>((x * 9 + y * 5 + c * 40) % 256);
  };
  cases.push_back(
      {"signed_rgb",
       picture_of(20, 12, std::vector<Jpeg2000ComponentForm>(3, {1, 1, 8, true}),
                  [&](uint32_t c, uint32_t x, uint32_t y) { return wave(c, x, y) - 128; }),
       std::nullopt, ImageColorModel::kRGB, 3, 8,
       [&](uint32_t x, uint32_t y, uint32_t c) { return double(wave(c, x, y)); }});
  const auto grey12 = [](uint32_t, uint32_t x, uint32_t y) {
    return static_cast<int32_t>((x * 201 + y * 97) % 4096) - 2048;
  };
  cases.push_back({"signed_grey_12", picture_of(20, 12, {{1, 1, 12, true}}, grey12), std::nullopt,
                   ImageColorModel::kGray, 1, 16, [&](uint32_t x, uint32_t y, uint32_t) {
                     return std::round((grey12(0, x, y) + 2048) * 65535.0 / 4095);
                   }});
  const auto five_and_one = [](uint32_t c, uint32_t x, uint32_t y) {
    return static_cast<int32_t>(c == 3 ? x % 2 : (x + y * 3 + c * 7) % 32);
  };
  cases.push_back(
      {"rgb_of_5_bits_alpha_of_1",
       picture_of(20, 12, {{1, 1, 5, false}, {1, 1, 5, false}, {1, 1, 5, false}, {1, 1, 1, false}},
                  five_and_one),
       std::nullopt, ImageColorModel::kRGB, 4, 8, [&](uint32_t x, uint32_t y, uint32_t c) {
         return std::round(five_and_one(c, x, y) * 255.0 / (c == 3 ? 1 : 31));
       }});
  for (const uint32_t count : {5u, 257u})
    cases.push_back({"components_" + std::to_string(count), picture_of(12, 8, plain(count), wave),
                     std::nullopt, ImageColorModel::kRGB, 3, 8,
                     [&](uint32_t x, uint32_t y, uint32_t c) { return double(wave(c, x, y)); }});
  for (const FormCase& c : cases) expect_decodes(c);
}

}  // namespace
