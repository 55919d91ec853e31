// Stray bytes before a marker of a JPEG-coded TIFF's data (a writer's padding) are skipped by
// libjpeg with a warning and lose no pixel: the file develops as it would without them. Data
// that end early are still damage, named at the strip being decoded or, before any strip, as the
// JPEG tables.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/tiff_block_edits.h"
#include "tests/platform/imageio/tiff_coded_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace tiff_jpeg_padding_test {

namespace fs = std::filesystem;
using test_support::coded_tiff_options;
using test_support::TiffOptions;
using Bytes = std::vector<uint8_t>;
using Edit = std::function<bool(Bytes&)>;

constexpr std::array<uint8_t, 2> kStartOfImage = {0xFF, 0xD8};
constexpr std::array<uint8_t, 2> kEndOfImage = {0xFF, 0xD9};
constexpr std::array<uint8_t, 2> kHuffmanTables = {0xFF, 0xC4};
constexpr uint32_t kStrips = 3;  // 48 rows, 16 a strip

// `stray` put into `bytes` before the first `marker` (after it with `after`); false without one.
bool insert_at_marker(Bytes& bytes, std::array<uint8_t, 2> marker, bool after, const Bytes& stray) {
  const auto found = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  if (found == bytes.end()) return false;
  bytes.insert(after ? found + static_cast<ptrdiff_t>(marker.size()) : found, stray.begin(),
               stray.end());
  return true;
}

// Strip `index` with `stray` before its end marker, or after its start marker.
Edit pad_strip(uint32_t index, bool after_start, const Bytes& stray) {
  return [=](Bytes& tiff) {
    auto strip = test_support::tiff_block_bytes(tiff, index);
    if (!strip || strip->size() < kEndOfImage.size() ||
        !std::equal(kEndOfImage.begin(), kEndOfImage.end(),
                    strip->end() - static_cast<ptrdiff_t>(kEndOfImage.size())))
      return false;
    if (after_start) {
      if (!insert_at_marker(*strip, kStartOfImage, true, stray)) return false;
    } else {
      strip->insert(strip->end() - static_cast<ptrdiff_t>(kEndOfImage.size()), stray.begin(),
                    stray.end());
    }
    return test_support::replace_tiff_block(tiff, index, *strip);
  };
}

// Strip `index` with `stray` after its end marker, as a writer aligning its strips leaves it.
Edit pad_past_strip_end(uint32_t index, const Bytes& stray) {
  return [=](Bytes& tiff) {
    auto strip = test_support::tiff_block_bytes(tiff, index);
    if (!strip) return false;
    strip->insert(strip->end(), stray.begin(), stray.end());
    return test_support::replace_tiff_block(tiff, index, *strip);
  };
}

Edit pad_every_strip_end(const Bytes& stray) {
  return [=](Bytes& tiff) {
    for (uint32_t i = 0; i < kStrips; ++i)
      if (!pad_strip(i, false, stray)(tiff)) return false;
    return true;
  };
}

// The JPEGTables field with `stray` before its Huffman tables.
Edit pad_tables(const Bytes& stray) {
  return [=](Bytes& tiff) {
    auto tables = test_support::tiff_entry_bytes(tiff, TIFFTAG_JPEGTABLES);
    return tables && insert_at_marker(*tables, kHuffmanTables, false, stray) &&
           test_support::replace_tiff_entry_bytes(tiff, TIFFTAG_JPEGTABLES, *tables);
  };
}

struct CodedFile {
  const char* name;
  TiffOptions options;
  uint32_t components;
};

// YCbCr is read by libtiff's RGBA reader, a strip at a time; grey line by line.
const CodedFile kCodedFiles[] = {
    {"ycbcr", coded_tiff_options(PHOTOMETRIC_YCBCR, COMPRESSION_JPEG), 3},
    {"grey", coded_tiff_options(PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG), 1},
};

fs::path written(const fs::path& path, const Bytes& bytes) {
  test_support::write_file_bytes(path, bytes);
  return path;
}

void expect_decoded_as(const fs::path& path, const DecodedImage& expected) {
  ImageSourceProperties seen;
  const auto decoded = decode_image_source(path, &seen);
  EXPECT_EQ(seen.defect, ImageSourceDefect::kNone);
  EXPECT_FALSE(image_source_refusal(path));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, expected.width);
  EXPECT_EQ(decoded->height, expected.height);
  EXPECT_EQ(decoded->components, expected.components);
  EXPECT_TRUE(std::ranges::equal(decoded->pixels, expected.pixels));
}

TEST(TiffJpegPadding, StrayBytesBeforeAMarkerLoseNoPixel) {
  const struct {
    const char* name;
    Edit edit;
  } paddings[] = {
      {"two zero bytes before every strip's end", pad_every_strip_end({0x00, 0x00})},
      {"two bytes after strip 1's start", pad_strip(1, true, {0x12, 0x34})},
      {"four bytes inside the tables", pad_tables({0x01, 0x02, 0x03, 0x04})},
      {"two bytes after strip 1's start and four past its end",
       [](Bytes& tiff) {
         return pad_strip(1, true, {0x12, 0x34})(tiff) &&
                pad_past_strip_end(1, {0x00, 0x00, 0x00, 0x00})(tiff);
       }},
  };
  test_support::ScratchDir dir;
  for (const CodedFile& file : kCodedFiles) {
    const Bytes control = test_support::coded_tiff_bytes(file.options, file.components);
    const auto expected = decode_image_source(written(dir.path() / "control.tif", control));
    ASSERT_TRUE(expected);
    for (const auto& padding : paddings) {
      SCOPED_TRACE(std::string(file.name) + ": " + padding.name);
      Bytes padded = control;
      ASSERT_TRUE(padding.edit(padded));
      expect_decoded_as(written(dir.path() / "padded.tif", padded), *expected);
    }
  }
}

// Padded files whose data end early elsewhere: in a strip, refused at its strip and line; in
// the tables, read before any strip, refused as the tables. A strip that warned of padding
// first and then ends early is refused at the same strip and line: its every warning is heard.
TEST(TiffJpegPadding, DataThatEndEarlyBesidePaddingAreStillDamage) {
  const Edit padded = pad_every_strip_end({0x00, 0x00});
  const struct {
    const char* name;
    Edit damage;
    ImageSourceDefect defect;
    ImageDataBlock block;
    uint32_t index;
    std::optional<uint32_t> line;
  } cases[] = {
      {"strip 1 cut", [](Bytes& tiff) { return test_support::cut_tiff_block(tiff, 1, 3, 5); },
       ImageSourceDefect::kCodedDataRejected, ImageDataBlock::kStrip, 1, 8},
      {"strip 1 padded after its start and cut",
       [](Bytes& tiff) {
         return pad_strip(1, true, {0x12, 0x34})(tiff) &&
                test_support::cut_tiff_block(tiff, 1, 3, 5);
       },
       ImageSourceDefect::kCodedDataRejected, ImageDataBlock::kStrip, 1, 8},
      {"tables cut",
       [](Bytes& tiff) {
         return test_support::cut_tiff_entry_bytes(tiff, TIFFTAG_JPEGTABLES, 1, 2);
       },
       ImageSourceDefect::kJpegTablesRejected, ImageDataBlock::kNone, 0, std::nullopt},
  };
  test_support::ScratchDir dir;
  const CodedFile& grey = kCodedFiles[1];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = test_support::coded_tiff_bytes(grey.options, grey.components);
    ASSERT_TRUE(padded(bytes));
    ASSERT_TRUE(c.damage(bytes));
    const fs::path path = written(dir.path() / "damaged.tif", bytes);
    ImageSourceProperties whole, reduced;
    EXPECT_FALSE(decode_image_source(path, &whole));
    EXPECT_FALSE(decode_image_source_thumbnail(path, 16, &reduced));
    for (const ImageSourceProperties& seen : {whole, reduced}) {
      EXPECT_EQ(seen.defect, c.defect);
      EXPECT_EQ(seen.defective_block, c.block);
      EXPECT_EQ(seen.defective_block_index, c.index);
      EXPECT_EQ(seen.defective_line, c.line);
    }
  }
}

}  // namespace tiff_jpeg_padding_test
