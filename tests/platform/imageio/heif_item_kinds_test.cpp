// A HEIF file's picture is what its items' codings and derivations give: an identity-derived
// item is its source with its own transforms, and a form no decoder here makes is refused by
// name, never shown and never called damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/heif_item_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test_support::HeifItemKind;

constexpr uint32_t kSquare = 64;

test_support::SampleImage patterned() {
  return test_support::make_sample_image(
      kSquare, kSquare, 3, 8, false,
      [](uint32_t x, uint32_t y, uint32_t c) { return double((x * 7 + y * 13 + c * 29) % 251); });
}

// Where the developed picture's pixel (x, y) lies in the coded square.
using SourcePixel = std::function<std::pair<uint32_t, uint32_t>(uint32_t x, uint32_t y)>;

const SourcePixel kAsCoded = [](uint32_t x, uint32_t y) { return std::pair{x, y}; };
// Turned a quarter anticlockwise: the coded top-right corner comes to the top left.
const SourcePixel kQuarterTurn = [](uint32_t x, uint32_t y) {
  return std::pair{kSquare - 1 - y, x};
};
const SourcePixel kHalfTurn = [](uint32_t x, uint32_t y) {
  return std::pair{kSquare - 1 - x, kSquare - 1 - y};
};
const SourcePixel kTwiceSideBySide = [](uint32_t x, uint32_t y) {
  return std::pair{x % kSquare, y};
};

// Each pixel of `developed` is the coded square's pixel `source` names.
void expect_pixels(const DecodedImage& developed, const DecodedImage& coded,
                   const SourcePixel& source) {
  ASSERT_EQ(developed.components, coded.components);
  ASSERT_EQ(developed.bits_per_component, coded.bits_per_component);
  const uint64_t pixel_bytes = uint64_t{coded.components} * coded.bits_per_component / 8;
  uint64_t differing = 0;
  for (uint32_t y = 0; y < developed.height; ++y)
    for (uint32_t x = 0; x < developed.width; ++x) {
      const auto [sx, sy] = source(x, y);
      differing += std::memcmp(developed.pixels.data() + y * developed.row_bytes + x * pixel_bytes,
                               coded.pixels.data() + sy * coded.row_bytes + sx * pixel_bytes,
                               pixel_bytes) != 0;
    }
  EXPECT_EQ(differing, 0u);
}

// The patterned square, coded by libheif's HEVC encoder and as a JPEG file, written in `dir`.
struct CodedSquare {
  test_support::SampleImage square = patterned();
  Bytes jpeg;
  test_support::CodedPicture picture;
};

CodedSquare coded_square(const fs::path& dir) {
  CodedSquare coded;
  test_support::write_heif(dir / "coded.heic", {coded.square});
  test_support::write_jpeg(dir / "coded.jpg", coded.square);
  coded.jpeg = test_support::read_file_bytes(dir / "coded.jpg");
  coded.picture = test_support::coded_picture(test_support::read_file_bytes(dir / "coded.heic"));
  return coded;
}

TEST(HeifItemKinds, EachKindDevelopsAsItsItemsGiveOrIsRefusedByName) {
  test_support::ScratchDir dir;
  const auto [square, jpeg, picture] = coded_square(dir.path());
  // The square's samples as a decoded picture of their own.
  DecodedImage samples;
  samples.width = samples.height = kSquare;
  samples.components = 3;
  samples.bits_per_component = 8;
  samples.row_bytes = kSquare * 3;
  samples.pixels.assign(square.bytes.begin(), square.bytes.end());
  // Their red samples as 16-bit grey ones, in host order.
  DecodedImage grey = samples;
  grey.components = 1;
  grey.bits_per_component = 16;
  grey.row_bytes = kSquare * 2;
  grey.pixels.resize(kSquare * kSquare * 2);
  for (size_t p = 0; p < kSquare * kSquare; ++p) {
    const auto value = static_cast<uint16_t>(square.bytes[p * 3] * 257);
    std::memcpy(grey.pixels.data() + p * 2, &value, sizeof value);
  }
  const std::optional<DecodedImage> coded = decode_image_source(dir / "coded.heic");
  const std::optional<DecodedImage> coded_jpeg = decode_image_source(dir / "coded.jpg");
  ASSERT_TRUE(coded && coded_jpeg);
  ASSERT_EQ(coded->width, kSquare);
  const struct {
    const char* name;
    HeifItemKind kind;
    const char* form;  // null: it develops
    SourcePixel source = nullptr;
    uint32_t width = kSquare;
    const DecodedImage* reference = nullptr;  // the HEVC-coded square's decode when null
  } cases[] = {
      {"predicted.heic", HeifItemKind::kPredicted, "a HEIF file of a predictively coded image"},
      {"identity.heic", HeifItemKind::kIdentity, nullptr, kQuarterTurn},
      {"identity_of_identity.heic", HeifItemKind::kIdentityOfIdentity, nullptr, kHalfTurn},
      {"grid_of_identities.heic", HeifItemKind::kGridOfIdentities, nullptr, kTwiceSideBySide,
       2 * kSquare},
      {"unlocated_identity.heic", HeifItemKind::kUnlocatedIdentity,
       "a HEIF file of an identity-derived image without an item location"},
      {"unlocated_beside.heic", HeifItemKind::kUnlocatedBeside,
       "a HEIF file of an identity-derived image without an item location"},
      {"sequence.heic", HeifItemKind::kSequence, "a HEIF image sequence"},
      {"avc_base.heic", HeifItemKind::kAvcBaseLayer, "a HEIF file of an AVC-coded image"},
      {"uncompressed.heic", HeifItemKind::kUncompressed, nullptr, kAsCoded, kSquare, &samples},
      {"grey16.heic", HeifItemKind::kUncompressedGrey16, nullptr, kAsCoded, kSquare, &grey},
      // Its two extents name more bytes than the file holds; the frame takes the first.
      {"repeated_tail.heic", HeifItemKind::kUncompressedRepeatedTail, nullptr, kAsCoded, kSquare,
       &samples},
      {"in_another_item.heic", HeifItemKind::kUncompressedInAnotherItem,
       "a HEIF file of an uncompressed image whose data lie in another item's data"},
      {"deflated.heic", HeifItemKind::kCompressedSamples,
       "a HEIF file of an uncompressed image whose sample layout or compression is not read here"},
      {"jpeg.heic", HeifItemKind::kJpeg, nullptr, kAsCoded, kSquare, &*coded_jpeg},
      {"turned_jpeg.heic", HeifItemKind::kTurnedJpeg,
       "a HEIF file of a JPEG-coded image turned, mirrored or cropped by its properties"},
      {"avc_tiles.heic", HeifItemKind::kGridOfAvcTiles, "a HEIF file of an AVC-coded image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path,
                                   test_support::heif_of_kind(c.kind, picture, jpeg, square.bytes));
    ImageSourceProperties seen;
    const std::optional<DecodedImage> developed = decode_image_source(path, &seen);
    EXPECT_EQ(seen.type, ImageSourceType::kHEIF);
    EXPECT_FALSE(seen.truncated);
    const std::optional<ImageSourceProperties> refusal = image_source_refusal(path);
    if (c.form == nullptr) {
      ASSERT_TRUE(developed);
      EXPECT_FALSE(refusal);
      EXPECT_EQ(developed->width, c.width);
      EXPECT_EQ(developed->height, kSquare);
      expect_pixels(*developed, c.reference ? *c.reference : *coded, c.source);
      continue;
    }
    EXPECT_FALSE(developed);
    EXPECT_EQ(seen.defect, ImageSourceDefect::kFormNotDecoded);
    EXPECT_STREQ(seen.undecoded_form, c.form);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->defect, ImageSourceDefect::kFormNotDecoded);
    EXPECT_STREQ(refusal->undecoded_form, c.form);
    // No size or depth is told of a picture that is not decoded.
    EXPECT_FALSE(read_image_source_properties(path));
  }
}

// An item's extent that runs past the file's end is a cut, whatever reads the item: the bytes it
// declares are what the file needs, and nothing is developed from the bytes that are there. A
// file whose media data run to its end, cut, needs all of the item's data.
TEST(HeifItemKinds, AnExtentPastTheFilesEndIsACutOfItsTrueSize) {
  test_support::ScratchDir dir;
  const auto [square, jpeg, picture] = coded_square(dir.path());
  const auto of_kind = [&](HeifItemKind kind) {
    return test_support::heif_spec_of_kind(kind, picture, jpeg, square.bytes);
  };
  test_support::HeifItemsSpec hevc;
  hevc.properties = {picture.configuration, test_support::spatial_extent(kSquare, kSquare)};
  hevc.items = {{1, "hvc1", picture.data, true, {0x81, 2}}};
  hevc.primary = 1;
  constexpr uint32_t kClaimed = 0xFFFFFFFF;
  const struct {
    const char* name;
    test_support::HeifItemsSpec spec;
    bool claimed;  // its one item claims kClaimed bytes; else its media data run to the end and
                   // the file is cut at 70 %
  } cases[] = {
      {"uncompressed_claimed.heic", of_kind(HeifItemKind::kUncompressed), true},
      {"uncompressed_cut.heic", of_kind(HeifItemKind::kUncompressed), false},
      {"jpeg_claimed.heic", of_kind(HeifItemKind::kJpeg), true},
      {"jpeg_cut.heic", of_kind(HeifItemKind::kJpeg), false},
      {"hevc_claimed.heic", hevc, true},
      {"hevc_cut.heic", hevc, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::HeifItemsSpec spec = c.spec;
    ASSERT_EQ(spec.items.size(), 1u);
    test_support::HeifItemSpec& item = spec.items.front();
    if (c.claimed) item.claimed_length = kClaimed;
    spec.media_to_end = !c.claimed;
    Bytes bytes = test_support::heif_items_file(spec);
    // The one item's body ends the file.
    const uint64_t needed =
        c.claimed ? bytes.size() - item.data.size() + uint64_t{kClaimed} : bytes.size();
    if (!c.claimed) bytes.resize(bytes.size() * 7 / 10);
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path, bytes);
    ImageSourceProperties seen;
    EXPECT_FALSE(decode_image_source(path, &seen));
    EXPECT_TRUE(seen.truncated);
    EXPECT_EQ(seen.needed_bytes, needed);
    EXPECT_FALSE(seen.needed_at_least);
    const std::optional<ImageSourceProperties> refusal = image_source_refusal(path);
    EXPECT_TRUE(refusal && refusal->truncated);
    EXPECT_EQ(refusal ? refusal->needed_bytes : 0, needed);
  }
}

// Where the top-level box of `type` starts and ends in a file whose boxes have 32-bit sizes.
struct BoxPlace {
  uint64_t start = 0;
  uint64_t end = 0;
};

BoxPlace box_place(const Bytes& bytes, const char (&type)[5]) {
  const auto found = std::search(bytes.begin(), bytes.end(), type, type + 4);
  EXPECT_NE(found, bytes.end()) << type;
  if (found == bytes.end()) return {};
  const auto start = static_cast<uint64_t>(found - bytes.begin()) - 4;
  const uint64_t size = uint64_t{bytes[start]} << 24 | uint64_t{bytes[start + 1]} << 16 |
                        uint64_t{bytes[start + 2]} << 8 | bytes[start + 3];
  return {start, start + size};
}

// A file cut inside its 'meta' box after the item locations needs what they name; cut before
// them, it needs at least what its boxes declare, and says no more.
TEST(HeifItemKinds, AFileCutInsideItsMetaBoxNeedsWhatItsItemLocationsTell) {
  test_support::ScratchDir dir;
  test_support::write_heif(dir / "whole.heic", {patterned()});
  const Bytes whole = test_support::read_file_bytes(dir / "whole.heic");
  const BoxPlace meta = box_place(whole, "meta");
  const BoxPlace locations = box_place(whole, "iloc");
  // libheif's writer puts the item locations early in the 'meta' box, its media data after it.
  ASSERT_LT(locations.end + 2, meta.end);
  ASSERT_LT(meta.end, whole.size());
  const struct {
    const char* name;
    uint64_t cut;
    uint64_t needed;
    bool at_least;
  } cases[] = {
      {"after_locations.heic", (locations.end + meta.end) / 2, whole.size(), false},
      {"in_locations.heic", (locations.start + locations.end) / 2, meta.end, true},
      {"before_locations.heic", locations.start - 1, meta.end, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path, Bytes(whole.begin(), whole.begin() + c.cut));
    ImageSourceProperties seen;
    EXPECT_FALSE(decode_image_source(path, &seen));
    EXPECT_TRUE(seen.truncated);
    EXPECT_EQ(seen.needed_bytes, c.needed);
    EXPECT_EQ(seen.needed_at_least, c.at_least);
    const std::optional<ImageSourceProperties> refusal = image_source_refusal(path);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->needed_bytes, c.needed);
    EXPECT_EQ(refusal->needed_at_least, c.at_least);
  }
}

}  // namespace
