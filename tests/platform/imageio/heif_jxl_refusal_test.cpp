// HEIF, AVIF and JPEG XL files their libraries cannot make whole pictures of are refused with
// the reason: cut short (with the bytes their boxes declare), a frame above the pixel limit, a
// frame larger than its coded data or tiles make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/heif_described_files.h"
#include "tests/platform/imageio/heif_grid_files.h"
#include "tests/platform/imageio/large_picture_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test_support::SampleImage;

SampleImage patterned(uint32_t width, uint32_t height) {
  return test_support::make_sample_image(width, height, 3, 8, false,
                                         [](uint32_t x, uint32_t y, uint32_t c) {
                                           return double((x * 7 + y * 13 + c * 29) % 251);
                                         });
}

Bytes bytes_written_by(const std::function<void(const fs::path&)>& write) {
  test_support::TempFile file(Bytes{}, ".img");
  write(file.path());
  return test_support::read_file_bytes(file.path());
}

struct CutKind {
  const char* name;
  ImageSourceType type;
  Bytes whole;
  bool boxed;  // its boxes declare the bytes it needs
};

// Cut anywhere, each file is named truncated by its properties where they open and by its
// decoding, never damaged; a boxed one with the end its boxes declare, which for a cut inside
// its last box is the whole file's size.
TEST(HeifAndJpegXlRefusals, FilesCutShortAreTruncated) {
  const SampleImage image = patterned(64, 48);
  const Bytes codestream =
      bytes_written_by([&](const fs::path& p) { test_support::write_jxl(p, image); });
  const CutKind kinds[] = {
      {"photo.heic", ImageSourceType::kHEIF,
       bytes_written_by([&](const fs::path& p) { test_support::write_heif(p, {image}); }), true},
      {"photo.avif", ImageSourceType::kHEIF,
       bytes_written_by([&](const fs::path& p) {
         test_support::write_heif(p, {image}, 0, test_support::HeifCoding::kAv1);
       }),
       true},
      {"grid.heic", ImageSourceType::kHEIF, test_support::large_flat_heif(1000, 600), true},
      {"bare.jxl", ImageSourceType::kJPEGXL, codestream, false},
      {"boxed.jxl", ImageSourceType::kJPEGXL, test_support::jxl_in_container(codestream), true},
  };
  test_support::ScratchDir dir;
  for (const CutKind& kind : kinds) {
    test_support::write_file_bytes(dir / kind.name, kind.whole);
    ASSERT_TRUE(decode_image_source(dir / kind.name)) << kind.name;
    for (const size_t percent : {10, 50, 90, 99}) {
      const size_t keep = kind.whole.size() * percent / 100;
      SCOPED_TRACE(std::string(kind.name) + " cut to " + std::to_string(keep));
      const fs::path cut = dir / (std::to_string(percent) + kind.name);
      test_support::write_file_bytes(cut, std::span(kind.whole.data(), keep));
      ImageSourceProperties seen;
      EXPECT_FALSE(decode_image_source(cut, &seen));
      EXPECT_EQ(seen.type, kind.type);
      EXPECT_TRUE(seen.truncated);
      EXPECT_EQ(seen.defect, ImageSourceDefect::kNone);
      if (kind.boxed) {
        EXPECT_GT(seen.needed_bytes, keep);
        EXPECT_LE(seen.needed_bytes, kind.whole.size());
        if (percent == 99) {
          EXPECT_EQ(seen.needed_bytes, kind.whole.size());
        }
      } else {
        EXPECT_EQ(seen.needed_bytes, 0u);
      }
      const auto refusal = image_source_refusal(cut);
      ASSERT_TRUE(refusal);
      EXPECT_TRUE(refusal->truncated);
    }
  }
}

// A frame that declares more pixels than the limit is refused as such from its header, its data
// not decoded; one its coded data or its tiles cannot fill is refused as beyond its data; a grid
// that names fewer tiles than its rows and columns hold is damaged. A grid whose tiles cover its
// frame decodes.
TEST(HeifAndJpegXlRefusals, HeifFramesTheirDataCannotFillAreRefused) {
  const SampleImage image = patterned(64, 48);
  const auto declaring = [&](Bytes bytes, uint32_t width, uint32_t height) {
    EXPECT_TRUE(test_support::declare_heif_frame_size(bytes, image, width, height));
    return bytes;
  };
  const Bytes heic = bytes_written_by([&](const fs::path& p) { test_support::write_heif(p, {image}); });
  const Bytes avif = bytes_written_by([&](const fs::path& p) {
    test_support::write_heif(p, {image}, 0, test_support::HeifCoding::kAv1);
  });
  const struct {
    const char* name;
    Bytes bytes;
    ImageSourceDefect defect;
    ImageSourceDefect told_by_header;  // what the properties alone find
  } cases[] = {
      {"huge.heic", declaring(heic, 60000, 40000), ImageSourceDefect::kTooManyPixels,
       ImageSourceDefect::kTooManyPixels},
      {"huge.avif", declaring(avif, 60000, 40000), ImageSourceDefect::kTooManyPixels,
       ImageSourceDefect::kTooManyPixels},
      {"wide.heic", declaring(heic, 640, 48), ImageSourceDefect::kFrameBeyondItsData,
       ImageSourceDefect::kFrameBeyondItsData},
      {"tall.avif", declaring(avif, 64, 4800), ImageSourceDefect::kFrameBeyondItsData,
       ImageSourceDefect::kFrameBeyondItsData},
      {"gaps.heic", test_support::flat_heif_grid({600, 600, 1, 1}),
       ImageSourceDefect::kFrameBeyondItsData, ImageSourceDefect::kFrameBeyondItsData},
      {"gaps_right.heic", test_support::flat_heif_grid({1100, 500, 1, 2}),
       ImageSourceDefect::kFrameBeyondItsData, ImageSourceDefect::kFrameBeyondItsData},
      {"missing_tile.heic", test_support::flat_heif_grid({1000, 1000, 2, 2, 3}),
       ImageSourceDefect::kUnreadableData, ImageSourceDefect::kNone},
      {"covered.heic", test_support::flat_heif_grid({1000, 1000, 2, 2}), ImageSourceDefect::kNone,
       ImageSourceDefect::kNone},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path, c.bytes);
    ImageSourceProperties seen;
    const auto decoded = decode_image_source(path, &seen);
    EXPECT_EQ(decoded.has_value(), c.defect == ImageSourceDefect::kNone);
    EXPECT_EQ(seen.defect, c.defect);
    EXPECT_FALSE(seen.truncated);
    const auto refusal = image_source_refusal(path);
    EXPECT_EQ(refusal.has_value(), c.defect != ImageSourceDefect::kNone);
    if (refusal) {
      EXPECT_EQ(refusal->defect, c.defect);
    }
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->type, ImageSourceType::kHEIF);
    EXPECT_EQ(properties->defect, c.told_by_header);
    if (c.defect == ImageSourceDefect::kTooManyPixels) {
      EXPECT_EQ(properties->width, 60000u);
      EXPECT_EQ(properties->height, 40000u);
    }
  }
}

// A grid's tiles are placed by the size their 'ispe' declares and pasted as their decoder makes
// them: a tile whose parameter sets declare a smaller picture leaves a gap, and its grid is
// refused as beyond its data; one that declares a larger picture is refused as overfilling its
// frame, as is a single image whose 'ispe' declares less than its coded picture. All are told
// from the boxes and parameter sets alone. Tiles coded to their cells decode, odd sizes with
// their coder's conformance window and frames cut from their last tiles included.
TEST(HeifAndJpegXlRefusals, TilesAndImagesAreHeldToTheSizeTheirIspeDeclares) {
  const auto coded = [](uint32_t width, uint32_t height, test_support::HeifCoding coding) {
    return bytes_written_by([&](const fs::path& p) {
      test_support::write_heif(p, {patterned(width, height)}, 0, coding);
    });
  };
  using test_support::HeifGridTile;
  using enum test_support::HeifCoding;
  const struct {
    const char* name;
    test_support::HeifGridLayout layout;
    std::vector<HeifGridTile> tiles;
    std::vector<size_t> cells;
    ImageSourceDefect defect;
  } cases[] = {
      {"small_tiles.heic", {640, 480, 2, 2}, {{coded(256, 192, kHevc), 320, 240}}, {0, 0, 0, 0},
       ImageSourceDefect::kFrameBeyondItsData},
      {"small_tiles.avif", {640, 480, 2, 2}, {{coded(256, 192, kAv1), 320, 240}}, {0, 0, 0, 0},
       ImageSourceDefect::kFrameBeyondItsData},
      {"one_small_tile.heic", {640, 480, 2, 2},
       {{coded(320, 240, kHevc), 320, 240}, {coded(256, 192, kHevc), 320, 240}}, {0, 0, 0, 1},
       ImageSourceDefect::kFrameBeyondItsData},
      {"one_narrow_tile.avif", {640, 480, 2, 2},
       {{coded(320, 240, kAv1), 320, 240}, {coded(256, 240, kAv1), 320, 240}}, {0, 1, 0, 0},
       ImageSourceDefect::kFrameBeyondItsData},
      {"large_tiles.heic", {640, 480, 2, 2}, {{coded(384, 288, kHevc), 320, 240}}, {0, 0, 0, 0},
       ImageSourceDefect::kFrameSmallerThanItsPicture},
      {"one_tall_tile.avif", {640, 480, 2, 2},
       {{coded(320, 240, kAv1), 320, 240}, {coded(320, 256, kAv1), 320, 240}}, {0, 0, 1, 0},
       ImageSourceDefect::kFrameSmallerThanItsPicture},
      {"tiles.heic", {640, 480, 2, 2},
       {{coded(320, 240, kHevc), 320, 240}, {coded(320, 240, kHevc), 320, 240}}, {0, 1, 1, 0},
       ImageSourceDefect::kNone},
      {"tiles.avif", {600, 450, 2, 2}, {{coded(320, 240, kAv1), 320, 240}}, {0, 0, 0, 0},
       ImageSourceDefect::kNone},
      // x265 codes 328 x 248 and crops to 322 x 242 by its conformance window.
      {"odd_tiles.heic", {643, 483, 2, 2}, {{coded(322, 242, kHevc), 322, 242}}, {0, 0, 0, 0},
       ImageSourceDefect::kNone},
      {"odd_tiles.avif", {642, 482, 2, 2}, {{coded(321, 241, kAv1), 321, 241}}, {0, 0, 0, 0},
       ImageSourceDefect::kNone},
  };
  test_support::ScratchDir dir;
  const auto check = [&](const char* name, const Bytes& bytes, ImageSourceDefect defect) {
    SCOPED_TRACE(name);
    const fs::path path = dir / name;
    test_support::write_file_bytes(path, bytes);
    ImageSourceProperties seen;
    const auto decoded = decode_image_source(path, &seen);
    EXPECT_EQ(decoded.has_value(), defect == ImageSourceDefect::kNone);
    EXPECT_EQ(seen.defect, defect);
    const auto refusal = image_source_refusal(path);
    EXPECT_EQ(refusal ? refusal->defect : ImageSourceDefect::kNone, defect);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->defect, defect);
  };
  for (const auto& c : cases)
    check(c.name, test_support::heif_grid(c.layout, c.tiles, c.cells), c.defect);
  const SampleImage image = patterned(64, 48);
  for (const auto coding : {kHevc, kAv1}) {
    Bytes narrow = coded(64, 48, coding);
    ASSERT_TRUE(test_support::declare_heif_frame_size(narrow, image, 32, 24));
    check(coding == kHevc ? "narrow.heic" : "narrow.avif", narrow,
          ImageSourceDefect::kFrameSmallerThanItsPicture);
  }
}

// A codestream whose header libjxl cannot read is damaged, not cut: the decoder fails on what
// it was given rather than asking for more.
TEST(HeifAndJpegXlRefusals, AJpegXlHeaderTheDecoderCannotReadIsDamaged) {
  Bytes garbled = {0xFF, 0x0A};
  garbled.resize(16, 0xFF);
  test_support::ScratchDir dir;
  test_support::write_file_bytes(dir / "garbled.jxl", garbled);
  ImageSourceProperties seen;
  EXPECT_FALSE(decode_image_source(dir / "garbled.jxl", &seen));
  EXPECT_EQ(seen.type, ImageSourceType::kJPEGXL);
  EXPECT_FALSE(seen.truncated);
  EXPECT_EQ(seen.defect, ImageSourceDefect::kUnreadableData);
}

// A picture coded by a colour matrix libheif does not convert (it would read it as BT.601's) is a
// form not decoded here, named, never developed in wrong colours.
TEST(HeifAndJpegXlRefusals, AColourMatrixLibheifDoesNotConvertIsNamed) {
  const SampleImage image = patterned(64, 64);
  using test_support::HeifCoding;
  const struct {
    const char* name;
    test_support::HeifDescription description;
    const char* form;
  } cases[] = {
      {"ycgco_re.avif", {.coding = HeifCoding::kAv1, .claimed_matrix = 16},
       "a HEIF file of an image coded by the YCgCo-Re colour matrix"},
      {"ycgco_ro.heic",
       {.colour = test_support::HeifColourDescription{1, 13}, .claimed_matrix = 17},
       "a HEIF file of an image coded by the YCgCo-Ro colour matrix"},
      {"constant_luminance.heic",
       {.bits = 10, .colour = test_support::HeifColourDescription{9, 14}, .claimed_matrix = 10},
       "a HEIF file of an image coded by a constant-luminance colour matrix"},
      {"ictcp.avif", {.coding = HeifCoding::kAv1, .claimed_matrix = 14},
       "a HEIF file of an image coded by the ICtCp colour matrix"},
      {"reserved.avif", {.coding = HeifCoding::kAv1, .claimed_matrix = 200},
       "a HEIF file of an image coded by a colour matrix of a code not known here"},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path, test_support::described_heif(image, c.description));
    ImageSourceProperties seen;
    EXPECT_FALSE(decode_image_source(path, &seen));
    EXPECT_EQ(seen.defect, ImageSourceDefect::kFormNotDecoded);
    EXPECT_STREQ(seen.undecoded_form, c.form);
    const std::optional<ImageSourceProperties> refusal = image_source_refusal(path);
    EXPECT_TRUE(refusal && refusal->defect == ImageSourceDefect::kFormNotDecoded);
    EXPECT_FALSE(read_image_source_properties(path));
  }
}

}  // namespace
