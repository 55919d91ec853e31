// The metadata reader on the files that crashed Exiv2 and other parsers: each gives an answer or
// none without a sanitizer report (Exiv2's CRW parser overruns on one of them; camera raws are
// not handed to it). A HEIF file's EXIF item is read wherever its header says its TIFF stream
// starts, and a colour profile that does not read costs nothing else.
#include "platform/imageio/image_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/heif_item_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

TEST(ImageMetadata, HostileFilesGiveNothingOrTheirValues) {
  const fs::path hostile = test_support::sample_path("hostile");
  if (!fs::exists(hostile)) GTEST_SKIP() << "sample folder not available: " << hostile;
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(hostile)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<uint8_t> bytes = test_support::read_file_bytes(entry.path());
    read_image_metadata(bytes);
    ++files;
  }
  EXPECT_GT(files, 0);
}

// A camera's EXIF block: its maker and model, and the shot's date and exposure.
Bytes camera_exif(test_support::ByteOrder order) {
  test_support::TiffBuilder exif(order);
  test_support::TiffIfd& primary = exif.add_ifd();
  primary.set_ascii(TiffTag::kMake, "Maker");
  primary.set_ascii(TiffTag::kModel, "Camera 7");
  test_support::TiffIfd& shot = primary.exif_ifd();
  shot.set_ascii(TiffTag::kDateTimeOriginal, "2024:05:17 14:03:21");
  shot.set_rationals(TiffTag::kExposureTime, {{1, 250}});
  return exif.bytes();
}

// An EXIF item's body: the offset of the TIFF stream past the offset field, what comes before the
// stream, then the stream.
Bytes exif_item(uint32_t offset, const Bytes& before, const Bytes& stream) {
  Bytes body = {static_cast<uint8_t>(offset >> 24), static_cast<uint8_t>(offset >> 16),
                static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
  body.insert(body.end(), before.begin(), before.end());
  body.insert(body.end(), stream.begin(), stream.end());
  return body;
}

// A 'colr' property of an ICC profile whose header declares more bytes than the box holds.
Bytes cut_profile_colour() {
  Bytes profile(128, 0);
  profile[2] = 1;  // 256 bytes declared
  std::copy_n("acsp", 4, profile.begin() + 36);
  Bytes payload = {'p', 'r', 'o', 'f'};
  payload.insert(payload.end(), profile.begin(), profile.end());
  return test_support::iso_box("colr", payload);
}

// What the identification reads a HEIF file's metadata from: the EXIF item's TIFF stream its
// properties hand over, else the whole file.
TEST(ImageMetadata, AHeifExifItemIsReadWhereItsHeaderSaysItsStreamStarts) {
  const test_support::SampleImage square = test_support::make_sample_image(
      64, 64, 3, 8, false, [](uint32_t x, uint32_t y, uint32_t c) { return double(x + y + c); });
  test_support::ScratchDir dir;
  test_support::write_heif(dir / "coded.heic", {square});
  const test_support::CodedPicture picture =
      test_support::coded_picture(test_support::read_file_bytes(dir / "coded.heic"));
  const Bytes big = camera_exif(test_support::ByteOrder::big);
  const Bytes little = camera_exif(test_support::ByteOrder::little);
  const Bytes prefix = {'E', 'x', 'i', 'f', 0, 0};
  const struct {
    const char* name;
    Bytes exif;
    bool cut_profile;
  } cases[] = {
      {"stream first, cut profile", exif_item(0, {}, big), true},
      {"after a prefix, cut profile", exif_item(6, prefix, little), true},
      {"prefix uncounted, cut profile", exif_item(0, prefix, big), true},
      {"after padding", exif_item(3, {'I', 'I', 0}, big), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::HeifItemsSpec spec = test_support::heif_spec_of_kind(
        test_support::HeifItemKind::kUncompressed, picture, {}, square.bytes);
    ASSERT_EQ(spec.items.size(), 1u);
    if (c.cut_profile) {
      spec.properties.push_back(cut_profile_colour());
      spec.items.front().properties.push_back(static_cast<uint8_t>(spec.properties.size()));
    }
    const uint16_t described = spec.items.front().id;
    spec.items.push_back({9, "Exif", c.exif, true, {}});
    spec.references.push_back({"cdsc", 9, {described}});
    const fs::path path = dir / (std::string(c.name) + ".heic");
    test_support::write_file_bytes(path, test_support::heif_items_file(spec));
    const std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    const std::optional<ImageMetadata> metadata = read_image_metadata(
        properties->exif.empty() ? test_support::read_file_bytes(path) : properties->exif);
    if (!metadata) {
      ADD_FAILURE() << "no metadata";
      continue;
    }
    const auto text = [](const foundation::PlistDictionary& dictionary, const char* key) {
      const auto found = dictionary.find(key);
      const std::string* value = found == dictionary.end() ? nullptr : found->second.as_string();
      return value ? *value : std::string("(none)");
    };
    EXPECT_EQ(text(metadata->tiff, "Make"), "Maker");
    EXPECT_EQ(text(metadata->tiff, "Model"), "Camera 7");
    EXPECT_EQ(text(metadata->exif, "DateTimeOriginal"), "2024:05:17 14:03:21");
    const auto exposure = metadata->exif.find("ExposureTime");
    EXPECT_DOUBLE_EQ(exposure == metadata->exif.end() ? 0 : exposure->second.to_real().value_or(0),
                     1.0 / 250);
  }
}

}  // namespace
