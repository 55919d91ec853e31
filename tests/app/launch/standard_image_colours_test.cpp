// One picture stored in each colour form a standard image may take (palette, min-is-white,
// YCbCr, JPEG inside TIFF, one bit a pixel, CIELAB, Lab Photoshop documents, GIF, BMP, WebP,
// JPEG 2000 files and bare codestreams) develops to the colours the same picture gives as plain
// RGB; a picture's embedded profile is honoured.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "color/application_profiles.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::SampleImage;

constexpr uint32_t kBlock = 16, kWidth = 64, kHeight = 32;
// Two codes of an 8-bit picture, on the 16-bit output.
constexpr int kTwoCodes = 2 * 257;
constexpr int kOneCode = 257;
constexpr int kHalfCode = kOneCode / 2;

using Colour = std::array<uint8_t, 3>;
constexpr Colour kColours[8] = {{200, 30, 40}, {20, 180, 60},   {30, 50, 220},  {240, 240, 240},
                                {10, 10, 10},  {128, 128, 128}, {250, 200, 20}, {90, 20, 160}};
constexpr Colour kBlackAndWhite[2] = {{0, 0, 0}, {255, 255, 255}};
constexpr Colour kGreys[4] = {{20, 20, 20}, {90, 90, 90}, {160, 160, 160}, {230, 230, 230}};

template <size_t N>
SampleImage blocks(const Colour (&colours)[N]) {
  return test_support::make_sample_image(kWidth, kHeight, 3, 8, false,
                                         [&](uint32_t x, uint32_t y, uint32_t c) {
                                           return colours[(x / kBlock + y / kBlock * 3) % N][c];
                                         });
}

// The 8-bit RGB pixels the image reader decodes `path` to, as a picture to store again.
std::optional<SampleImage> decoded_picture(const fs::path& path) {
  const auto pixels = test_support::decode_image_file(path);
  if (!pixels) return std::nullopt;
  return test_support::make_sample_image(kWidth, kHeight, 3, 8, false,
                                         [&](uint32_t x, uint32_t y, uint32_t c) {
                                           return pixels->sample(x, y, static_cast<int>(c));
                                         });
}

// One component of each pixel, for grey pictures.
SampleImage first_component(const SampleImage& image) {
  SampleImage grey = image;
  grey.components = 1;
  grey.bytes.clear();
  for (size_t i = 0; i < image.bytes.size(); i += 3) grey.bytes.push_back(image.bytes[i]);
  return grey;
}

// The picture's sRGB colours as 16-bit CIE Lab (D50) in the form `stored` gives: CIELAB TIFF
// keeps a* and b* as two's complement, Photoshop offset by 32768; both 256 a unit.
SampleImage lab16(const SampleImage& image, bool twos_complement) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM transform =
      cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::vector<cmsCIELab> values(image.bytes.size() / 3);
  cmsDoTransform(transform, image.bytes.data(), values.data(),
                 static_cast<cmsUInt32Number>(values.size()));
  cmsDeleteTransform(transform);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return test_support::make_sample_image(
      image.width, image.height, 3, 16, false, [&](uint32_t x, uint32_t y, uint32_t c) {
        const cmsCIELab& v = values[size_t{y} * image.width + x];
        if (c == 0) return v.L / 100.0 * 65535.0;
        const double scaled = std::lround((c == 1 ? v.a : v.b) * 256.0);
        return twos_complement ? (scaled < 0 ? scaled + 65536 : scaled) : scaled + 32768;
      });
}

void write_tiff(const fs::path& path, const SampleImage& image, uint16_t photometric,
                uint16_t compression = COMPRESSION_NONE, uint16_t packed_bits = 0) {
  test_support::TiffOptions options;
  options.photometric = photometric;
  options.compression = compression;
  options.packed_bits = packed_bits;
  test_support::write_tiff(path, image, options);
}

// The picture as indices into a palette of its colours.
void write_palette_tiff(const fs::path& path, const SampleImage& image) {
  std::vector<Colour> colours;
  SampleImage indices = first_component(image);
  for (size_t i = 0; i < indices.bytes.size(); ++i) {
    const Colour c = {image.bytes[i * 3], image.bytes[i * 3 + 1], image.bytes[i * 3 + 2]};
    auto found = std::find(colours.begin(), colours.end(), c);
    if (found == colours.end()) found = colours.insert(colours.end(), c);
    indices.bytes[i] = static_cast<uint8_t>(found - colours.begin());
  }
  test_support::TiffOptions options;
  options.photometric = PHOTOMETRIC_PALETTE;
  options.colormap.assign(256 * 3, 0);
  for (size_t i = 0; i < colours.size(); ++i)
    for (size_t c = 0; c < 3; ++c) options.colormap[c * 256 + i] = colours[i][c] * 257;
  test_support::write_tiff(path, indices, options);
}

// Each channel of each block's centre pixel: lossy coding may blur the edges between colours.
template <class Visit>
void forEachBlockCentre(Visit visit) {
  for (uint32_t by = 0; by < kHeight / kBlock; ++by)
    for (uint32_t bx = 0; bx < kWidth / kBlock; ++bx)
      for (int c = 0; c < 3; ++c) visit(bx * kBlock + kBlock / 2, by * kBlock + kBlock / 2, c);
}

struct Form {
  std::string name;
  SampleImage picture;
  std::function<void(const fs::path&, const SampleImage&)> write;
  // The same picture in the plain form it is compared with: RGB, or black-is-zero grey.
  std::function<void(const fs::path&, const SampleImage&)> write_plain;
};

class StandardImageColoursTest : public app_test::QuillmarkTest {
 protected:
  std::optional<test_support::DecodedImage> develop(const fs::path& path) {
    fs::remove(root_ / "out" / path.filename().replace_extension(".tif"));
    return developWithDefaultRecipe(path);
  }
};

TEST_F(StandardImageColoursTest, EachFormDevelopsLikeThePlainPicture) {
  const auto rgb = [](const fs::path& p, const SampleImage& image) {
    write_tiff(p, image, PHOTOMETRIC_RGB);
  };
  const auto grey = [](const fs::path& p, const SampleImage& image) {
    write_tiff(p, first_component(image), PHOTOMETRIC_MINISBLACK);
  };
  const Form forms[] = {
      {"palette.tif", blocks(kColours), write_palette_tiff, rgb},
      {"ycbcr.tif", blocks(kColours),
       [](const fs::path& p, const SampleImage& image) {
         write_tiff(p, image, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
       },
       rgb},
      {"jpeg.tif", blocks(kColours),
       [](const fs::path& p, const SampleImage& image) {
         write_tiff(p, image, PHOTOMETRIC_RGB, COMPRESSION_JPEG);
       },
       rgb},
      {"cielab.tif", blocks(kColours),
       [](const fs::path& p, const SampleImage& image) {
         write_tiff(p, lab16(image, true), PHOTOMETRIC_CIELAB);
       },
       rgb},
      {"lab.psd", blocks(kColours),
       [](const fs::path& p, const SampleImage& image) {
         test_support::PsdOptions options;
         options.mode = 9;
         test_support::write_file_bytes(p, test_support::psd_bytes(lab16(image, false), options));
       },
       rgb},
      {"bilevel.tif", blocks(kBlackAndWhite),
       [](const fs::path& p, const SampleImage& image) {
         SampleImage bits = first_component(image);
         for (uint8_t& v : bits.bytes) v = v == 0 ? 1 : 0;  // min-is-white: 1 is black
         write_tiff(p, bits, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 1);
       },
       rgb},
      {"miniswhite.tif", blocks(kGreys),
       [](const fs::path& p, const SampleImage& image) {
         SampleImage inverted = first_component(image);
         for (uint8_t& v : inverted.bytes) v = static_cast<uint8_t>(255 - v);
         write_tiff(p, inverted, PHOTOMETRIC_MINISWHITE);
       },
       grey},
      {"picture.gif", blocks(kColours),
       [](const fs::path& p, const SampleImage& image) { test_support::write_gif(p, image); }, rgb},
      {"picture.bmp", blocks(kColours),
       [](const fs::path& p, const SampleImage& image) {
         test_support::BmpOptions options;
         options.bits = 8;
         options.rle = true;
         test_support::write_file_bytes(p, test_support::bmp_bytes(image, options));
       },
       rgb},
      {"picture.webp", blocks(kColours),
       [](const fs::path& p, const SampleImage& image) { test_support::write_webp(p, image); },
       rgb},
      {"picture.jp2", blocks(kColours),
       [](const fs::path& p, const SampleImage& image) { test_support::write_jpeg2000(p, image); },
       rgb},
      {"picture.j2c", blocks(kColours),
       [](const fs::path& p, const SampleImage& image) {
         // The JP2 file's codestream alone, which its last box holds.
         test_support::write_jpeg2000(p, image);
         const std::vector<uint8_t> file = test_support::read_file_bytes(p);
         constexpr uint8_t kCodestreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};
         const auto start = std::search(file.begin(), file.end(), std::begin(kCodestreamStart),
                                        std::end(kCodestreamStart));
         ASSERT_NE(start, file.end());
         test_support::write_file_bytes(p, std::vector<uint8_t>(start, file.end()));
       },
       rgb},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const fs::path plain_path = root_ / ("plain_" + fs::path(form.name).stem().string() + ".tif");
    const fs::path path = root_ / form.name;
    form.write_plain(plain_path, form.picture);
    form.write(path, form.picture);
    const auto plain = develop(plain_path);
    const auto developed = develop(path);
    ASSERT_TRUE(plain && developed);
    ASSERT_EQ(developed->width, kWidth);
    ASSERT_EQ(developed->height, kHeight);
    forEachBlockCentre([&](int64_t x, int64_t y, int c) {
      EXPECT_NEAR(developed->sample(x, y, c), plain->sample(x, y, c), kTwoCodes)
          << "at " << x << "," << y << " channel " << c;
    });
  }
}

// An untagged HEIC or AVIF develops like a PNG of the pixels it decodes to, as its pixels read
// to sRGB like any other untagged RGB picture's: greys within half a code, colours within one.
TEST_F(StandardImageColoursTest, UntaggedHeifDevelopsLikeAPngOfItsPixels) {
  constexpr Colour kGreysAndColours[6] = {{64, 64, 64},   {128, 128, 128}, {200, 200, 200},
                                          {200, 60, 40},  {40, 90, 200},   {60, 180, 60}};
  const SampleImage picture = blocks(kGreysAndColours);
  for (const auto& [name, coding] : {std::pair{"picture.heic", test_support::HeifCoding::kHevc},
                                     std::pair{"picture.avif", test_support::HeifCoding::kAv1}}) {
    SCOPED_TRACE(name);
    test_support::write_heif(root_ / name, {picture}, 0, coding);
    // The test's HEIF reader goes by the name; the library by the content.
    fs::copy_file(root_ / name, root_ / "decoded.heic", fs::copy_options::overwrite_existing);
    const auto pixels = decoded_picture(root_ / "decoded.heic");
    ASSERT_TRUE(pixels);
    test_support::write_png(root_ / "plain.png", *pixels);
    const auto plain = develop(root_ / "plain.png");
    const auto developed = develop(root_ / name);
    ASSERT_TRUE(plain && developed);
    ASSERT_EQ(developed->width, kWidth);
    forEachBlockCentre([&](int64_t x, int64_t y, int c) {
      const Colour& colour = kGreysAndColours[(x / kBlock + y / kBlock * 3) % 6];
      const bool grey = colour[0] == colour[1] && colour[1] == colour[2];
      EXPECT_NEAR(developed->sample(x, y, c), plain->sample(x, y, c), grey ? kHalfCode : kOneCode)
          << "at " << x << "," << y << " channel " << c;
    });
  }
}

// A picture tagged with a wide-gamut profile develops like a TIFF tagged with it, and unlike the
// same picture untagged, in each form that embeds its profile its own way.
TEST_F(StandardImageColoursTest, EachFormHonoursItsEmbeddedProfile) {
  // The application's own Adobe RGB (1998), whose primaries are far enough from sRGB's that a
  // profile left unread shows.
  ASSERT_TRUE(writeApplicationProfiles(root_ / "icc"));
  const std::vector<uint8_t> wide =
      test_support::read_file_bytes(root_ / "icc" / "BasicProfiles" / "AdobeRGB1998.icc");
  ASSERT_FALSE(wide.empty());
  const SampleImage picture = blocks(kColours);
  // A lossy form is compared with a TIFF of the pixels it decodes to, so that the code its
  // coding takes, which the conversion from the wide gamut may widen, is no part of the measure.
  const struct {
    const char* name;
    std::function<void(const fs::path&, const std::vector<uint8_t>&)> write;
    bool lossy;
  } forms[] = {
      {"tagged.gif",
       [&](const fs::path& p, const std::vector<uint8_t>& icc) {
         test_support::write_gif(p, picture, false, 1, icc);
       },
       false},
      {"tagged.bmp",
       [&](const fs::path& p, const std::vector<uint8_t>& icc) {
         test_support::BmpOptions options;
         options.v5 = true;
         options.icc = icc;
         test_support::write_file_bytes(p, test_support::bmp_bytes(picture, options));
       },
       false},
      {"tagged.jpg",
       [&](const fs::path& p, const std::vector<uint8_t>& icc) {
         test_support::JpegOptions options;
         options.icc = icc;
         test_support::write_jpeg(p, picture, options);
       },
       true},
  };
  const auto tiff = [&](const char* name, const SampleImage& image,
                        const std::vector<uint8_t>& icc) {
    test_support::TiffOptions options;
    options.icc = icc;
    test_support::write_tiff(root_ / name, image, options);
    return develop(root_ / name);
  };
  const auto plainTagged = tiff("tagged_plain.tif", picture, wide);
  const auto untagged = tiff("untagged_plain.tif", picture, {});
  ASSERT_TRUE(plainTagged && untagged);
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    form.write(root_ / form.name, wide);
    auto tagged = plainTagged;
    if (form.lossy) {
      const auto pixels = decoded_picture(root_ / form.name);
      ASSERT_TRUE(pixels);
      tagged = tiff("tagged_decoded.tif", *pixels, wide);
      ASSERT_TRUE(tagged);
    }
    const auto developed = develop(root_ / form.name);
    ASSERT_TRUE(developed);
    int64_t from_untagged = 0;
    forEachBlockCentre([&](int64_t x, int64_t y, int c) {
      EXPECT_NEAR(developed->sample(x, y, c), tagged->sample(x, y, c), kTwoCodes)
          << "at " << x << "," << y << " channel " << c;
      from_untagged = std::max<int64_t>(
          from_untagged, std::abs(developed->sample(x, y, c) - untagged->sample(x, y, c)));
    });
    EXPECT_GT(from_untagged, 10 * kTwoCodes);
  }
}

}  // namespace
