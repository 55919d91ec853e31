// A JP2 palette's columns are mapped only into the channels placed: a column the picture does
// not place neither takes a plane nor refuses the file, and a placed column too wide to decode
// is refused from the palette box, before anything is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace jp2_palette_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kEnumeratedSRGB = 16;
constexpr uint32_t kWidth = 48, kHeight = 32;
constexpr uint32_t kEntries = 256;
constexpr const char* kWideSamples = "a JPEG 2000 file of samples above 31 bits";

uint32_t index_at(uint32_t x, uint32_t y) { return (x * 3 + y * 5) % kEntries; }

uint8_t entry_value(uint32_t entry, uint32_t column) {
  return static_cast<uint8_t>((entry * (column * 2 + 1) + column * 60) % 256);
}

// An sRGB JP2 file of one 8-bit index component in a pattern, through a palette of columns of
// `bits` bits, every column mapped in order.
Bytes palette_file(const std::vector<uint32_t>& bits) {
  const auto columns = static_cast<uint32_t>(bits.size());
  std::vector<std::vector<uint8_t>> entries(kEntries);
  for (uint32_t e = 0; e < kEntries; ++e)
    for (uint32_t c = 0; c < columns; ++c) entries[e].push_back(entry_value(e, c));
  test_support::Jpeg2000Picture picture{
      0, 0, kWidth, kHeight, {{1, 1, 8, false}}, [](uint32_t, uint32_t x, uint32_t y) {
        return static_cast<int32_t>(index_at(x, y));
      }};
  return test_support::jp2_around(
      test_support::jpeg2000_codestream(picture), kWidth, kHeight, 1, 8,
      {test_support::jp2_enumerated_colour(kEnumeratedSRGB, {}),
       test_support::jp2_palette(entries, bits), test_support::jp2_palette_mapping(columns)});
}

TEST(Jp2Palette, OnlyThePlacedColumnsAreMappedAndWeighed) {
  const std::vector<uint32_t> eight_bits(255, 8);
  const struct {
    const char* name;
    std::vector<uint32_t> bits;
    const char* form;  // the form refused from the header; null where the file decodes
  } cases[] = {
      // Red, green and blue are placed; the two columns after them are not.
      {"wide_unplaced", {8, 8, 8, 38, 38}, nullptr},
      {"wide_placed", {8, 38, 8}, kWideSamples},
      // 255 columns, three placed: OpenJPEG's index plane, and three planes.
      {"many_columns", eight_bits, nullptr},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".jp2");
    test_support::write_file_bytes(path, palette_file(c.bits));
    const std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->undecoded_form == nullptr, c.form == nullptr);
    // The planes of the three columns placed, each sample 32 bits, and OpenJPEG's own.
    EXPECT_GE(properties->decoder_bytes, uint64_t{3} * kWidth * kHeight * 4);
    EXPECT_LE(properties->decoder_bytes, uint64_t{8} * kWidth * kHeight * 4 + (uint64_t{1} << 20));
    ImageSourceProperties seen;
    const std::optional<DecodedImage> decoded = decode_image_source(path, &seen);
    if (c.form != nullptr) {
      EXPECT_FALSE(decoded);
      EXPECT_EQ(properties->defect, ImageSourceDefect::kFormNotDecoded);
      EXPECT_STREQ(properties->undecoded_form, c.form);
      EXPECT_STREQ(seen.undecoded_form, c.form);
      continue;
    }
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->components, 3u);
    ASSERT_EQ(decoded->bits_per_component, 8u);
    int wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        for (uint32_t s = 0; s < 3; ++s)
          if (decoded->pixels[y * decoded->row_bytes + x * 3 + s] != entry_value(index_at(x, y), s))
            ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace jp2_palette_test
