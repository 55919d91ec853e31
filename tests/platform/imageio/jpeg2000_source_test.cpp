// JPEG 2000 files whose codestream lacks what its header declares, or whose header declares a
// frame far above its data, are judged from their SIZ segment and tile-parts before OpenJPEG,
// which would build every declared tile and fill those the codestream lacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "platform/imageio/jpeg2000_codestream.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using image_source_formats::Jpeg2000Data;
using image_source_formats::scan_jpeg2000;
using test_support::Jpeg2000Wrapping;
using test_support::SampleImage;
using Bytes = std::vector<uint8_t>;

// 64 x 64 pixels in four tiles of 32 x 32.
constexpr uint32_t kSide = 64;
constexpr uint32_t kTileSide = 32;
constexpr uint64_t kTiles = 4;
constexpr size_t kEndMarkerBytes = 2;

SampleImage pattern(uint32_t width, uint32_t height) {
  return test_support::make_sample_image(
      width, height, 3, 8, false,
      [](uint32_t x, uint32_t y, uint32_t c) { return double((x * 7 + y * 13 + c * 29) % 251); });
}

struct Wrapping {
  Jpeg2000Wrapping wrapping;
  const char* extension;
};
constexpr Wrapping kWrappings[] = {{Jpeg2000Wrapping::kCodestream, ".j2c"},
                                   {Jpeg2000Wrapping::kJp2, ".jp2"}};

Bytes four_tiles(Jpeg2000Wrapping wrapping) {
  return test_support::tiled_jpeg2000(pattern(kSide, kSide), kTileSide, wrapping);
}

Bytes without(Bytes bytes, size_t from, size_t to) {
  bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(from),
              bytes.begin() + static_cast<ptrdiff_t>(to));
  return bytes;
}

// Where the first marker of `code` begins.
size_t first_marker(const Bytes& bytes, uint8_t code) {
  for (size_t at = 0; at + 1 < bytes.size(); ++at)
    if (bytes[at] == 0xFF && bytes[at + 1] == code) return at;
  return bytes.size();
}

Bytes first(const Bytes& bytes, size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
}

class Jpeg2000Source : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    test_support::write_file_bytes(path, bytes);
    return path;
  }

  // Neither the whole decode nor the thumbnail gives pixels; both, and the properties, say what
  // `expect` says.
  void expect_refused(const fs::path& path,
                      const std::function<void(const ImageSourceProperties&)>& expect) {
    ImageSourceProperties seen;
    EXPECT_FALSE(decode_image_source(path, &seen));
    expect(seen);
    ImageSourceProperties thumbnail_seen;
    EXPECT_FALSE(decode_image_source_thumbnail(path, 16, &thumbnail_seen));
    expect(thumbnail_seen);
    const std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->type, ImageSourceType::kJPEG2000);
    expect(*properties);
  }

  // A file whose image area ends near the reference grid's end decodes at `width`, or is refused
  // as reaching it.
  void expect_decoded_or_refused_at_grid_end(const fs::path& path, uint32_t width, bool refused) {
    if (!refused) {
      const std::optional<DecodedImage> decoded = decode_image_source(path);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->width, width);
      return;
    }
    expect_refused(path, [](const ImageSourceProperties& seen) {
      EXPECT_FALSE(seen.decoder_out_of_memory);
      EXPECT_EQ(seen.defect, ImageSourceDefect::kFormNotDecoded);
      EXPECT_STREQ(seen.undecoded_form,
                   "a JPEG 2000 file whose image area, in whole precincts, reaches "
                   "2,147,483,647 on its reference grid");
    });
  }

  // What the decode, which gives no pixels, and the refusal tell of the file.
  std::vector<ImageSourceProperties> refusals_of(const fs::path& path) {
    ImageSourceProperties seen;
    EXPECT_FALSE(decode_image_source(path, &seen));
    std::vector<ImageSourceProperties> told{seen};
    const std::optional<ImageSourceProperties> refusal = image_source_refusal(path);
    EXPECT_TRUE(refusal);
    if (refusal) told.push_back(*refusal);
    return told;
  }

  test_support::ScratchDir dir_;
};

TEST_F(Jpeg2000Source, EveryTileDecodesAsWritten) {
  const SampleImage image = pattern(kSide, kSide);
  for (const Wrapping& w : kWrappings) {
    SCOPED_TRACE(w.extension);
    const Bytes bytes = four_tiles(w.wrapping);
    const auto layout = scan_jpeg2000(bytes);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->declared_tiles, kTiles);
    EXPECT_EQ(layout->data, Jpeg2000Data::kWhole);
    EXPECT_EQ(test_support::jpeg2000_tile_part_starts(bytes).size(), kTiles);
    const fs::path path = write(std::string("tiles") + w.extension, bytes);
    ImageSourceProperties seen;
    const auto decoded = decode_image_source(path, &seen);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(image_source_refused(seen));
    EXPECT_EQ(decoded->width, kSide);
    EXPECT_EQ(decoded->height, kSide);
    EXPECT_EQ(std::vector<uint8_t>(decoded->pixels.begin(), decoded->pixels.end()), image.bytes);
    const auto thumbnail = decode_image_source_thumbnail(path, kSide / 4);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, kSide / 4);
  }
}

// A tile-part of length 0 runs to the EOC: the codestream's last tile-part may say so.
TEST_F(Jpeg2000Source, ALastTilePartRunningToTheEndIsWhole) {
  constexpr size_t kLengthInSot = 6;
  Bytes bytes = four_tiles(Jpeg2000Wrapping::kCodestream);
  const size_t last = test_support::jpeg2000_tile_part_starts(bytes).back();
  for (size_t b = 0; b < 4; ++b) bytes[last + kLengthInSot + b] = 0;
  const auto layout = scan_jpeg2000(bytes);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->data, Jpeg2000Data::kWhole);
  EXPECT_EQ(scan_jpeg2000(first(bytes, bytes.size() - 1))->data, Jpeg2000Data::kCut);
}

// The bytes with `inserted` put at `at`, inside a JP2 file's codestream box, whose length grows.
Bytes with_inserted(Bytes bytes, size_t at, const Bytes& inserted) {
  const test_support::Jp2BoxExtent box = test_support::jp2_box_extent(bytes, "jp2c");
  if (box.start < bytes.size()) {
    const size_t length = box.end - box.start + inserted.size();
    for (size_t b = 0; b < 4; ++b)
      bytes[box.start + b] = static_cast<uint8_t>(length >> (24 - 8 * b));
  }
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), inserted.begin(), inserted.end());
  return bytes;
}

// The last tile-part declaring that it runs to the EOC, and `trailing` bytes after the EOC.
Bytes last_running_to_end(Bytes bytes, size_t trailing) {
  constexpr size_t kLengthInSot = 6;
  const size_t last = test_support::jpeg2000_tile_part_starts(bytes).back();
  for (size_t b = 0; b < 4; ++b) bytes[last + kLengthInSot + b] = 0;
  Bytes tail(trailing);
  for (size_t b = 0; b < trailing; ++b) tail[b] = static_cast<uint8_t>(b * 7);
  const size_t end = bytes.size();
  return with_inserted(std::move(bytes), end, tail);
}

// Valid codestreams whose structure the scan once took for a cut: a marker that carries no
// segment (0xFF30 to 0xFF3F), a last tile-part running to an EOC that bytes follow, tiles that
// hold no samples of any component and so no tile-parts.
TEST_F(Jpeg2000Source, ValidStructuresAreWholeAndDecode) {
  const SampleImage image = pattern(kSide, kSide);
  for (const Wrapping& w : kWrappings) {
    const Bytes whole = four_tiles(w.wrapping);
    const size_t size_segment = first_marker(whole, 0x51);
    const size_t after_size =
        size_segment + 2 + (size_t{whole[size_segment + 2]} << 8 | whole[size_segment + 3]);
    const struct {
      const char* name;
      Bytes bytes;
    } cases[] = {
        {"lone_marker", with_inserted(whole, after_size, {0xFF, 0x30})},
        {"to_end_then_1_byte", last_running_to_end(whole, 1)},
        {"to_end_then_37_bytes", last_running_to_end(whole, 37)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + w.extension);
      EXPECT_EQ(scan_jpeg2000(c.bytes)->data, Jpeg2000Data::kWhole);
      const fs::path path = write(std::string(c.name) + w.extension, c.bytes);
      ImageSourceProperties seen;
      const auto decoded = decode_image_source(path, &seen);
      EXPECT_FALSE(image_source_refused(seen));
      EXPECT_TRUE(decoded && std::vector<uint8_t>(decoded->pixels.begin(), decoded->pixels.end()) ==
                                 image.bytes);
    }
  }
}

// A 10 x 6 picture sampled every 5 x 3 in four tiles of 5 x 3, one sample each, moved to the
// area from (1, 1) to (11, 7): the grid gains a column and a row of tiles that hold no sample
// (x 1 to 4, y 1 to 2) and so no tile-parts; the tiles that hold the samples are renumbered.
TEST_F(Jpeg2000Source, TilesWithoutSamplesNeedNoTileParts) {
  constexpr uint32_t kDx = 5, kDy = 3;
  const auto sample = [](uint32_t c, uint32_t x, uint32_t y) {
    return static_cast<int32_t>(x * 100 + y * 40 + c * 20);
  };
  const test_support::Jpeg2000Picture picture{
      0,      0,   10, 6, std::vector<test_support::Jpeg2000ComponentForm>(3, {kDx, kDy, 8, false}),
      sample, kDx, kDy};
  Bytes bytes =
      test_support::jpeg2000_with_area(test_support::jpeg2000_codestream(picture), 1, 1, 11, 7);
  const std::vector<size_t> starts = test_support::jpeg2000_tile_part_starts(bytes);
  ASSERT_EQ(starts.size(), 4u);
  for (size_t tile = 0; tile < starts.size(); ++tile)
    bytes = test_support::jpeg2000_renumbered(
        bytes, starts[tile], static_cast<uint16_t>((tile / 2 + 1) * 3 + tile % 2 + 1));
  const auto layout = scan_jpeg2000(bytes);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->declared_tiles, 9u);
  EXPECT_EQ(layout->data, Jpeg2000Data::kWhole);
  ImageSourceProperties seen;
  const auto decoded = decode_image_source(write("sample_less_tiles.j2c", bytes), &seen);
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(image_source_refused(seen));
  // Pixel (9, 5), at (10, 6) on the grid, takes the samples at (1, 1).
  for (uint32_t c = 0; c < 3; ++c)
    EXPECT_EQ(decoded->pixels[(5 * 10 + 9) * 3 + c], sample(c, 1, 1));
}

// Tiles the header declares and the codestream lacks are never made up: the file is refused as
// truncated, without a figure, for the bytes cannot tell how much is missing, unless a JP2
// file's codestream box still declares the length it had.
TEST_F(Jpeg2000Source, ACodestreamLackingTilesIsTruncated) {
  for (const Wrapping& w : kWrappings) {
    const Bytes whole = four_tiles(w.wrapping);
    const std::vector<size_t> starts = test_support::jpeg2000_tile_part_starts(whole);
    const uint64_t boxed = w.wrapping == Jpeg2000Wrapping::kJp2 ? whole.size() : 0;
    const struct {
      const char* name;
      Bytes bytes;
      uint64_t declared_tiles;
      uint64_t needed;
    } cases[] = {
        // 188 x 188 tiles of 32 pixels declared, four held.
        {"declares_6000", test_support::jpeg2000_declaring(whole, 6000, 6000), 188 * 188, 0},
        {"lacks_its_last_tile", without(whole, starts.back(), whole.size() - kEndMarkerBytes),
         kTiles, boxed},
        {"lacks_its_end_marker", first(whole, whole.size() - kEndMarkerBytes), kTiles, boxed},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + w.extension);
      const auto layout = scan_jpeg2000(c.bytes);
      ASSERT_TRUE(layout);
      EXPECT_EQ(layout->declared_tiles, c.declared_tiles);
      EXPECT_EQ(layout->data, Jpeg2000Data::kCut);
      expect_refused(write(std::string(c.name) + w.extension, c.bytes),
                     [&](const ImageSourceProperties& seen) {
                       EXPECT_TRUE(seen.truncated);
                       EXPECT_EQ(seen.needed_bytes, c.needed);
                       EXPECT_FALSE(seen.needed_at_least);
                       EXPECT_EQ(seen.defect, ImageSourceDefect::kNone);
                     });
    }
  }
}

// A file that ends before its structure does is truncated wherever the cut falls: before the
// codestream box, inside the SIZ segment or later in the main header, or inside a tile-part. It
// needs what its codestream box's length or its TLM segments declare; without them, at least the
// segment or tile-part the cut falls in and what must follow it.
TEST_F(Jpeg2000Source, ACutFileNamesTheWholeNeedOrTheLeast) {
  const Bytes jp2 = four_tiles(Jpeg2000Wrapping::kJp2);
  const Bytes j2c = four_tiles(Jpeg2000Wrapping::kCodestream);
  const Bytes listed =
      test_support::tiled_jpeg2000(pattern(kSide, kSide), kTileSide, Jpeg2000Wrapping::kCodestream,
                                   test_support::Jpeg2000TileLengths::kListed);
  const auto first_tile_part = [](const Bytes& bytes) {
    return test_support::jpeg2000_tile_part_starts(bytes).front();
  };
  const auto seventy_percent = [](const Bytes& bytes) { return bytes.size() * 7 / 10; };
  constexpr size_t kIntoTilePart = 40;
  const auto into_tile_part = [&](const Bytes& bytes, size_t index) {
    return test_support::jpeg2000_tile_part_starts(bytes).at(index) + kIntoTilePart;
  };
  // The end of the tile-part holding byte `keep`, and the EOC after it.
  const auto through_tile_part = [](const Bytes& bytes, size_t keep) -> uint64_t {
    return test_support::jpeg2000_tile_part_end(bytes, keep) + kEndMarkerBytes;
  };
  const test_support::Jp2BoxExtent codestream_box = test_support::jp2_box_extent(jp2, "jp2c");
  const test_support::Jp2BoxExtent header_box = test_support::jp2_box_extent(jp2, "jp2h");
  constexpr size_t kIntoBox = 20;
  // The SOC and SIZ markers, and the SIZ segment of three components.
  constexpr uint64_t kSizeSegmentEnd = 4 + 38 + 3 * 3;
  constexpr uint64_t kTellsNothing = 0;
  const struct {
    const char* name;
    const Bytes& whole;
    size_t keep;
    uint64_t needed;
    bool at_least;
    bool frame_known;
  } cases[] = {
      {"before_its_codestream_box.jp2", jp2, codestream_box.start, kTellsNothing, false, false},
      {"inside_its_header_box.jp2", jp2, header_box.start + kIntoBox, header_box.end, true, false},
      {"inside_its_size_segment.jp2", jp2, codestream_box.start + kIntoBox, jp2.size(), false,
       false},
      {"inside_its_main_header.jp2", jp2, first_tile_part(jp2) - 4, jp2.size(), false, true},
      {"inside_its_size_segment.j2c", j2c, 40, kSizeSegmentEnd, true, false},
      {"inside_its_main_header.j2c", j2c, first_tile_part(j2c) - 4, first_tile_part(j2c), true,
       true},
      {"inside_its_first_tile_part.jp2", jp2, into_tile_part(jp2, 0), jp2.size(), false, true},
      {"inside_its_first_tile_part.j2c", j2c, into_tile_part(j2c, 0),
       through_tile_part(j2c, into_tile_part(j2c, 0)), true, true},
      {"inside_its_last_tile_part.jp2", jp2, into_tile_part(jp2, kTiles - 1), jp2.size(), false,
       true},
      {"inside_its_last_tile_part.j2c", j2c, into_tile_part(j2c, kTiles - 1), j2c.size(), true,
       true},
      {"at_seventy_percent.jp2", jp2, seventy_percent(jp2), jp2.size(), false, true},
      {"at_seventy_percent.j2c", j2c, seventy_percent(j2c),
       through_tile_part(j2c, seventy_percent(j2c)), true, true},
      {"at_seventy_percent_listed.j2c", listed, seventy_percent(listed), listed.size(), false,
       true},
  };
  ASSERT_LE(header_box.end, codestream_box.start);
  // The cut falls before the last tile-part, which alone ends where the file does.
  ASSERT_LT(through_tile_part(listed, seventy_percent(listed)), listed.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.keep, c.whole.size());
    const fs::path path = write(c.name, first(c.whole, c.keep));
    for (const ImageSourceProperties& told : refusals_of(path)) {
      EXPECT_EQ(told.type, ImageSourceType::kJPEG2000);
      EXPECT_TRUE(told.truncated);
      EXPECT_EQ(told.needed_bytes, c.needed);
      EXPECT_EQ(told.needed_at_least, c.at_least);
      EXPECT_EQ(told.defect, ImageSourceDefect::kNone);
    }
    // A file whose SIZ segment is whole opens for its frame and tells the same.
    const std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
    ASSERT_EQ(properties.has_value(), c.frame_known);
    if (properties) {
      EXPECT_EQ(properties->width, kSide);
      EXPECT_TRUE(properties->truncated);
      EXPECT_EQ(properties->needed_bytes, c.needed);
      EXPECT_EQ(properties->needed_at_least, c.at_least);
    }
  }
}

// A codestream whose header OpenJPEG reads but whose tile data it refuses (a tile-part whose SOD
// marker is overwritten) is named as one holding no picture its decoder reads, as a file of that
// kind: it is neither left without a reason nor called cut.
TEST_F(Jpeg2000Source, DataItsDecoderRefusesAreNamedUnreadable) {
  constexpr size_t kStartOfDataAt = 12;  // after the SOT segment
  for (const Wrapping& w : kWrappings) {
    SCOPED_TRACE(w.extension);
    Bytes bytes = four_tiles(w.wrapping);
    const size_t data = test_support::jpeg2000_tile_part_starts(bytes)[1] + kStartOfDataAt;
    ASSERT_EQ(bytes[data], 0xFF);
    ASSERT_EQ(bytes[data + 1], 0x93);
    bytes[data + 1] = 0x30;
    EXPECT_EQ(scan_jpeg2000(bytes)->data, Jpeg2000Data::kWhole);
    const fs::path path = write(std::string("unreadable") + w.extension, bytes);
    for (const ImageSourceProperties& told : refusals_of(path)) {
      EXPECT_EQ(told.type, ImageSourceType::kJPEG2000);
      EXPECT_FALSE(told.truncated);
      EXPECT_EQ(told.defect, ImageSourceDefect::kUnreadableData);
    }
    ImageSourceProperties thumbnail_seen;
    EXPECT_FALSE(decode_image_source_thumbnail(path, kSide / 4, &thumbnail_seen));
    EXPECT_EQ(thumbnail_seen.defect, ImageSourceDefect::kUnreadableData);
  }
}

// A header declaring a frame far above its data is refused from its SIZ segment: OpenJPEG would
// build every declared tile (2.4 s and 469 MB for the tiles of 60000 x 40000 here) and, below the
// pixel limit, fill them (13 GB for 30000 x 30000).
TEST_F(Jpeg2000Source, AFrameFarAboveItsDataIsRefusedFromItsHeader) {
  // One tile of 300 x 300 pixels holding a 300 x 200 picture, and four of 32 x 32.
  constexpr uint32_t kWideTile = 300;
  const auto one_tile = [](Jpeg2000Wrapping wrapping) {
    return test_support::tiled_jpeg2000(pattern(kWideTile, 200), kWideTile, wrapping);
  };
  const struct {
    const char* name;
    std::function<Bytes(Jpeg2000Wrapping)> base;
    uint32_t width;
    uint32_t height;
    bool truncated;
    ImageSourceDefect defect;
  } cases[] = {
      {"too_many_pixels", one_tile, 60000, 40000, false, ImageSourceDefect::kTooManyPixels},
      {"tiles_missing", one_tile, 30000, 30000, true, ImageSourceDefect::kNone},
      // 938 x 938 tiles: more than a tile-part can name, so no codestream holds them all.
      {"tiles_past_index", four_tiles, 30000, 30000, false, ImageSourceDefect::kUnreadableData},
  };
  for (const Wrapping& w : kWrappings)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + w.extension);
      const Bytes bytes = test_support::jpeg2000_declaring(c.base(w.wrapping), c.width, c.height);
      expect_refused(write(std::string(c.name) + w.extension, bytes),
                     [&](const ImageSourceProperties& seen) {
                       EXPECT_EQ(seen.width, c.width);
                       EXPECT_EQ(seen.height, c.height);
                       EXPECT_EQ(seen.truncated, c.truncated);
                       EXPECT_EQ(seen.defect, c.defect);
                     });
    }
}


// OpenJPEG takes the reference grid's coordinates as signed 32-bit numbers and decodes no tile
// reaching 2^31 - 1, nor one whose precinct grid, rounded up to whole precincts, does: such an
// image area is named as a form it does not decode, from the header, not as memory that ran out.
TEST_F(Jpeg2000Source, AnImageAreaPastTheDecodersCoordinatesIsNamed) {
  constexpr uint32_t kNearTop = 0xFFFFFF00;
  constexpr uint32_t kHalf = 0x80000000;
  constexpr uint32_t kLargestPrecinct = 32768;  // where none is declared
  const struct {
    const char* name;
    uint32_t x0, y0, width, height;
    uint32_t precinct_exponent;  // 0: the largest
    bool refused;
  } cases[] = {
      {"left_near_2_32", kNearTop, 0, 16, 16, 0, true},
      {"top_near_2_32", 0, kNearTop, 16, 16, 0, true},
      {"both_near_2_32", kNearTop, kNearTop, 16, 16, 0, true},
      {"reaching_just_past_2_31", kHalf - 8, kHalf - 8, 16, 16, 0, true},
      // The last sample at 2^31 - 1.
      {"ending_at_2_31", kHalf - 16, 0, 16, 16, 0, true},
      // Areas ending below 2^31 whose last precinct reaches past it.
      {"right_ending_a_sample_below_2_31", kHalf - 65, 0, 64, 16, 0, true},
      {"bottom_ending_a_sample_below_2_31", 0, kHalf - 65, 16, 64, 0, true},
      {"ending_32767_below_2_31", kHalf - kLargestPrecinct + 1 - 16, 0, 16, 16, 0, true},
      {"ending_15_below_2_31_in_precincts_of_16", kHalf - 15 - 16, 0, 16, 16, 4, true},
      // Their last precincts end at 2^31: decoded.
      {"ending_32768_below_2_31", kHalf - kLargestPrecinct - 16, 0, 16, 16, 0, false},
      {"ending_16_below_2_31_in_precincts_of_16", kHalf - 16 - 16, 0, 16, 16, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::Jpeg2000EmptyLayout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.x0 = c.x0;
    layout.y0 = c.y0;
    layout.forms.resize(1);
    layout.levels = 0;
    layout.precinct_exponent = c.precinct_exponent;
    const fs::path path =
        write(std::string(c.name) + ".j2c", test_support::jpeg2000_empty_codestream(layout));
    expect_decoded_or_refused_at_grid_end(path, c.width, c.refused);
  }
}

// Each tile is judged at the grid's end by the coding it uses: its tile-part header's where it
// has one, the main header's where it has none.
TEST_F(Jpeg2000Source, EachTileIsJudgedByItsOwnCodingAtTheGridsEnd) {
  constexpr uint32_t kLargestEnd = 0x7FFFFFFF;
  constexpr uint32_t kLargestPrecinct = 32768;  // the main header's, which declares none
  test_support::Jpeg2000TileCodingStyle one_sample_precincts;
  one_sample_precincts.levels = 0;
  one_sample_precincts.precinct_exponent = 0;
  const auto own_coding_on = [&](std::optional<uint16_t> tile) {
    test_support::Jpeg2000TileCodingStyle style = one_sample_precincts;
    style.only_tile = tile;
    return style;
  };
  test_support::Jpeg2000TileCodingStyle whole_resolution_precincts;
  whole_resolution_precincts.levels = 0;
  // Two tiles side by side: the first ends where its largest precinct does, the second at the
  // largest coordinate.
  constexpr uint32_t kPairLeft = kLargestEnd - 2 * kLargestPrecinct;
  constexpr uint32_t kPairTile = kLargestPrecinct + 1;
  const struct {
    const char* name;
    uint32_t x0, width, tile_width;
    uint32_t precinct_exponent;  // the main header's; 0: none declared
    test_support::Jpeg2000TileCodingStyle style;
    bool refused;
  } cases[] = {
      {"one_tile_ending_at_2_31_less_1", kLargestEnd - 16, 16, 0, 0, own_coding_on({}), false},
      {"one_tile_ending_32767_below_2_31", kLargestEnd + 1 - (kLargestPrecinct - 1) - 16, 16, 0, 0,
       own_coding_on({}), false},
      {"last_of_two_tiles_ending_at_2_31_less_1", kPairLeft, 2 * kLargestPrecinct, kPairTile, 0,
       own_coding_on(1), false},
      // The main header's coding still rules the tile that uses it.
      {"first_of_two_tiles_coded_apart", kPairLeft, 2 * kLargestPrecinct, kPairTile, 0,
       own_coding_on(0), true},
      // A tile's own coding passing the grid's end where the main header's does not.
      {"own_precincts_past_the_main_headers", kLargestEnd - 15 - 16, 16, 0, 4,
       whole_resolution_precincts, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::Jpeg2000EmptyLayout layout;
    layout.x0 = c.x0;
    layout.width = c.width;
    layout.height = 1;
    layout.tile_width = c.tile_width;
    layout.forms.resize(1);
    layout.levels = 0;
    layout.precinct_exponent = c.precinct_exponent;
    layout.tile_style = c.style;
    const fs::path path =
        write(std::string(c.name) + ".j2c", test_support::jpeg2000_empty_codestream(layout));
    expect_decoded_or_refused_at_grid_end(path, c.width, c.refused);
  }
}

}  // namespace
