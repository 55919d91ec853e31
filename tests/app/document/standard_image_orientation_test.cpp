// Standard images whose library turns the pixels itself are turned once: the decoded pixels
// turned by the record's orientation, as the develop turns them, and the record's thumbnail
// turned by its own, are the picture as shot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/document/standard_image_identification.h"
#include "app/document/standard_image_thumbnail.h"
#include "platform/imageio/image_source.h"
#include "tests/app/standard_image_record.h"
#include "tests/platform/imageio/heif_described_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace turned_once {
namespace {

namespace fs = std::filesystem;
using test_support::SampleImage;

// RGB pixels, three bytes each.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(uint32_t x, uint32_t y) const { return rgb.data() + (y * width + x) * 3; }
};

// The picture shown by EXIF orientation `code` from `stored`.
Picture shown(const Picture& stored, uint16_t code) {
  const bool across = code >= 5;
  const uint32_t w = stored.width, h = stored.height;
  Picture out{across ? h : w, across ? w : h, {}};
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) {
      uint32_t sx = x, sy = y;
      switch (code) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      const uint8_t* p = stored.at(sx, sy);
      out.rgb.insert(out.rgb.end(), p, p + 3);
    }
  return out;
}

Picture picture_of(const SampleImage& image) { return {image.width, image.height, image.bytes}; }

Picture picture_of(const DecodedImage& image) {
  Picture out{image.width, image.height, {}};
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = image.pixels.data() + y * image.row_bytes + x * image.components;
      out.rgb.insert(out.rgb.end(), p, p + 3);
    }
  return out;
}

// Lossless coding through YCbCr is off by a few codes.
constexpr int kCodingError = 8;

// Every sample within `tolerance`.
::testing::AssertionResult same_picture(const Picture& a, const Picture& b, int tolerance) {
  if (a.width != b.width || a.height != b.height)
    return ::testing::AssertionFailure()
           << a.width << "x" << a.height << " against " << b.width << "x" << b.height;
  for (size_t i = 0; i < a.rgb.size(); ++i)
    if (std::abs(a.rgb[i] - b.rgb[i]) > tolerance)
      return ::testing::AssertionFailure()
             << "sample " << i << ": " << int{a.rgb[i]} << " against " << int{b.rgb[i]};
  return ::testing::AssertionSuccess();
}

// Red telling the column, green the row, each far from its neighbours' (a step of 37 or 53 of
// 256), so that any turn, mirror or shift of a pixel shows; `blue` tells pictures apart.
SampleImage stored_pattern(uint32_t side = 64, uint32_t blue = 90) {
  return test_support::make_sample_image(
      side, side, 3, 8, false, [=](uint32_t x, uint32_t y, uint32_t c) {
        return c == 0 ? x * 37 % 256 : c == 1 ? y * 53 % 256 : blue;
      });
}

// A picture larger than the strip's thumbnail, whose stored thumbnail is just as large.
constexpr uint32_t kLargeSide = 512;
const SampleImage& stored_thumbnail() {
  static const SampleImage thumbnail = stored_pattern(kStandardThumbnailMaxPixels, 160);
  return thumbnail;
}

// A clean aperture off the coded picture's centre, and the part of the picture it keeps.
constexpr test_support::HeifCrop kCrop{50, 40, -3, 2};
Picture cropped(const Picture& whole) {
  const uint32_t left = (whole.width - kCrop.width) / 2 + kCrop.right;
  const uint32_t top = (whole.height - kCrop.height) / 2 + kCrop.down;
  Picture out{kCrop.width, kCrop.height, {}};
  for (uint32_t y = 0; y < kCrop.height; ++y) {
    const uint8_t* row = whole.at(left, top + y);
    out.rgb.insert(out.rgb.end(), row, row + kCrop.width * 3);
  }
  return out;
}

enum class Format { kHeic, kAvif, kJpegXl };

struct OrientationCase {
  Format format;
  uint16_t orientation;           // the file's own: 'irot'/'imir', or the codestream's
  uint16_t exif_orientation;      // 0: no EXIF
  bool cropped;                   // by a 'clap' (HEIF only)
  bool stored_thumbnail = false;  // large, with a stored thumbnail item (HEIF only)
};

std::string name_of(const OrientationCase& c) {
  const char* format = c.format == Format::kHeic   ? "heic"
                       : c.format == Format::kAvif ? "avif"
                                                   : "jxl";
  return std::string(format) + " turned " + std::to_string(c.orientation) + " exif " +
         std::to_string(c.exif_orientation) + (c.cropped ? " cropped" : "") +
         (c.stored_thumbnail ? " with a thumbnail" : "");
}

void write_case(const fs::path& path, const SampleImage& stored, const OrientationCase& c) {
  if (c.format == Format::kJpegXl) {
    test_support::write_oriented_jxl(path, stored, c.orientation,
                                     c.exif_orientation != 0
                                         ? test_support::exif_orientation_block(c.exif_orientation)
                                         : std::vector<uint8_t>{});
    return;
  }
  test_support::HeifDescription description;
  description.coding =
      c.format == Format::kAvif ? test_support::HeifCoding::kAv1 : test_support::HeifCoding::kHevc;
  description.orientation = c.orientation;
  description.exif_orientation = c.exif_orientation;
  if (c.cropped) description.crop = kCrop;
  if (c.stored_thumbnail) description.thumbnail = stored_thumbnail();
  test_support::write_file_bytes(path, test_support::described_heif(stored, description));
}

TEST(StandardImageOrientation, PicturesTurnedByTheirOwnTransformsAreTurnedOnce) {
  std::vector<OrientationCase> cases;
  for (uint16_t code = 2; code <= 8; ++code) {
    cases.push_back({Format::kHeic, code, code, false});
    cases.push_back({Format::kHeic, code, 0, true});
    cases.push_back({Format::kAvif, code, code, true});
    cases.push_back({Format::kJpegXl, code, code, false});
  }
  cases.push_back({Format::kHeic, 6, 6, true});
  cases.push_back({Format::kAvif, 3, 0, false});
  // A stored thumbnail item is turned by its own 'irot'/'imir', once too.
  cases.push_back({Format::kHeic, 6, 6, false, true});
  cases.push_back({Format::kAvif, 7, 7, false, true});
  // The file's own transforms orient it; an EXIF Orientation that says otherwise does not.
  cases.push_back({Format::kHeic, 1, 6, false});
  cases.push_back({Format::kJpegXl, 1, 8, false});
  test_support::ScratchDir dir;
  for (const OrientationCase& c : cases) {
    SCOPED_TRACE(name_of(c));
    const SampleImage stored = stored_pattern(c.stored_thumbnail ? kLargeSide : 64);
    const Picture kept = c.cropped ? cropped(picture_of(stored)) : picture_of(stored);
    const Picture upright = shown(kept, c.orientation);
    const fs::path path = dir / (name_of(c) + (c.format == Format::kJpegXl ? ".jxl" : ".heif"));
    write_case(path, stored, c);
    app_test::StandardImageRecord record;
    ASSERT_EQ(identify_standard_image(path.c_str(), &record.info, true, false), 0);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(same_picture(shown(picture_of(*decoded), record.info.metadata.orientation), upright,
                             kCodingError));
    // The strip's thumbnail: the whole picture, small enough to be kept as it is, or the stored
    // thumbnail.
    const auto& thumbnail = record.info.thumbnail;
    ASSERT_NE(thumbnail.thumb_data, nullptr);
    Picture thumb{static_cast<uint32_t>(thumbnail.thumb_width),
                  static_cast<uint32_t>(thumbnail.thumb_height),
                  {}};
    for (uint32_t y = 0; y < thumb.height; ++y)
      for (uint32_t x = 0; x < thumb.width; ++x) {
        const auto p = record.thumbnail_pixel(static_cast<int>(x), static_cast<int>(y));
        thumb.rgb.insert(thumb.rgb.end(), p.begin(), p.end());
      }
    EXPECT_TRUE(same_picture(
        shown(thumb, thumbnail.thumb_orientation),
        c.stored_thumbnail ? shown(picture_of(stored_thumbnail()), c.orientation) : upright,
        kCodingError));
  }
}

}  // namespace
}  // namespace turned_once
