// A standard image's colour as its own header names it: primaries and white (a Radiance
// PRIMARIES line, an OpenEXR chromaticities attribute, a PNG cHRM chunk) and a PNG's gamma.
// Primaries no sound profile comes of are left for the format's defaults, and both commands say
// so.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/icc/lcms_handles.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/mosaic.h"
#include "tests/support/temp_file.h"

// Named: the tests are built in one unit with others.
namespace standard_image_primaries {

namespace fs = std::filesystem;

// A develop this near another is the same picture but for rounding and the float headroom.
constexpr double kSamePictureDecibels = 40.0;
constexpr int kWidth = 48, kHeight = 32;

float light(int x, int y, int c) {
  return 0.05f + 0.9f * float((x * 7 + y * 5 + c * 13) % 48) / 48;
}

std::vector<uint8_t> radiance(std::vector<std::string> header_lines) {
  test_support::RadianceOptions options;
  options.header_lines = std::move(header_lines);
  return test_support::radiance_bytes(kWidth, kHeight, light, options);
}

using FileWriter = std::function<void(const fs::path&)>;

FileWriter radianceWith(std::vector<std::string> lines) {
  return [lines](const fs::path& p) { test_support::write_file_bytes(p, radiance(lines)); };
}

FileWriter exrWith(std::optional<std::array<float, 8>> chromaticities) {
  return [chromaticities](const fs::path& p) {
    test_support::ExrOptions options;
    options.chromaticities = chromaticities.has_value();
    if (chromaticities) options.chromaticity_values = *chromaticities;
    test_support::write_exr(p, kWidth, kHeight, light, options);
  };
}

FileWriter pngWith(test_support::SampleImage image, std::vector<test_support::PngChunk> chunks) {
  return [image, chunks](const fs::path& p) {
    test_support::PngOptions options;
    options.chunks = chunks;
    test_support::write_png(p, image, options);
  };
}

test_support::RgbImage rgbOf(const test_support::DecodedImage& image) {
  return {static_cast<int>(image.width), static_cast<int>(image.height),
          (1 << image.bits) - 1, image.rgb};
}

class StandardImagePrimariesTest : public app_test::QuillmarkTest {
 protected:
  // The file develops with `note` on both commands' stderr, or with nothing there without one.
  std::optional<test_support::DecodedImage> developSaying(const fs::path& file,
                                                          const std::string& note) {
    const std::string said = note.empty() ? "" : "quillmark: " + file.string() + ": " + note + "\n";
    const app_test::RunResult info = run({"--info", file.string()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, said);
    const app_test::RunResult batch = run(
        {"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.err, said);
    fs::path developed = root_ / "out" / file.filename();
    return test_support::decode_image_file(developed.replace_extension(".tif"));
  }
};

// Primaries of no luminance, on one line or around no white develop as the file without them,
// and both commands say they were left out.
TEST_F(StandardImagePrimariesTest, UnsoundPrimariesGiveWayToTheFormatsOwn) {
  const std::string note =
      "the file's primaries are unusable (no sound colour conversion can be built from them), "
      "so its format's default primaries are taken";
  const test_support::SampleImage picture = test_support::varied_image(kWidth, kHeight, 3, 8);
  const auto gamma = test_support::png_gamma_chunk(1.0);
  struct Case {
    const char* name;
    FileWriter unsound, plain;
  } cases[] = {
      {"zero.hdr", radianceWith({"FORMAT=32-bit_rle_rgbe", "PRIMARIES=0 0 0 0 0 0 0 0"}),
       radianceWith({"FORMAT=32-bit_rle_rgbe"})},
      {"one_line.hdr",
       radianceWith({"FORMAT=32-bit_rle_rgbe", "PRIMARIES= 0.2 0.2 0.4 0.4 0.6 0.6 0.3 0.3"}),
       radianceWith({"FORMAT=32-bit_rle_rgbe"})},
      {"white_outside.hdr",
       radianceWith({"FORMAT=32-bit_rle_rgbe", "PRIMARIES= .64 .33 .29 .60 .15 .06 .75 .2"}),
       radianceWith({"FORMAT=32-bit_rle_rgbe"})},
      {"zero.exr", exrWith(std::array<float, 8>{}), exrWith(std::nullopt)},
      {"white_outside.exr",
       exrWith(std::array<float, 8>{0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.05f, 0.9f}),
       exrWith(std::nullopt)},
      {"zero_chrm.png",
       pngWith(picture, {gamma, test_support::png_chromaticities_chunk({0, 0, 0, 0, 0, 0, 0, 0})}),
       pngWith(picture, {gamma})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path unsound = root_ / c.name;
    const fs::path plain = root_ / ("plain_" + std::string(c.name));
    c.unsound(unsound);
    c.plain(plain);
    const auto developed = developSaying(unsound, note);
    const auto expected = developSaying(plain, "");
    ASSERT_TRUE(developed && expected);
    EXPECT_GE(test_support::colour_psnr(rgbOf(*expected), rgbOf(*developed), 0),
              kSamePictureDecibels);
  }
}

// A PRIMARIES value is read wherever it starts, also right after the equals sign.
TEST_F(StandardImagePrimariesTest, RadiancePrimariesWithoutASpaceReadWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> header, same_as;
  } cases[] = {
      {"defaults.hdr", {"FORMAT=32-bit_rle_rgbe", "PRIMARIES=.64 .33 .29 .60 .15 .06 .3333 .3333"},
       {"FORMAT=32-bit_rle_rgbe"}},
      {"wide.hdr",
       {"FORMAT=32-bit_rle_rgbe", "PRIMARIES=.7347 .2653 .1596 .8404 .0366 .0001 .3457 .3585"},
       {"FORMAT=32-bit_rle_rgbe",
        "PRIMARIES= 0.7347 0.2653 0.1596 0.8404 0.0366 0.0001 0.3457 0.3585"}},
      {"whole_numbers.hdr", {"FORMAT=32-bit_rle_rgbe", "PRIMARIES=1 0 0 1 0 0 .3333 .3333"},
       {"FORMAT=32-bit_rle_rgbe", "PRIMARIES= 1 0 0 1 0 0 .3333 .3333"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = root_ / c.name, same = root_ / ("same_" + std::string(c.name));
    test_support::write_file_bytes(file, radiance(c.header));
    test_support::write_file_bytes(same, radiance(c.same_as));
    const auto developed = developWithDefaultRecipe(file);
    const auto expected = developWithDefaultRecipe(same);
    ASSERT_TRUE(developed && expected);
    EXPECT_EQ(developed->rgb, expected->rgb);
  }
}

// sRGB coding of linear light, at 16 bits.
uint16_t srgb16(double light) {
  light = std::clamp(light, 0.0, 1.0);
  const double coded =
      light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  return static_cast<uint16_t>(std::lround(coded * 65535));
}

// The picture's samples as sRGB shows them once decoded by `gamma` (samples are light raised to
// it), three channels a pixel also for grey.
test_support::RgbImage shownWithGamma(const test_support::SampleImage& image, double gamma) {
  test_support::RgbImage shown{static_cast<int>(image.width), static_cast<int>(image.height),
                               65535, {}};
  const double full = image.bits == 16 ? 65535.0 : 255.0;
  for (uint64_t i = 0; i < uint64_t{image.width} * image.height; ++i)
    for (uint32_t c = 0; c < 3; ++c) {
      const uint64_t at = i * image.components + (image.components < 3 ? 0 : c);
      const double sample =
          image.bits == 16 ? image.bytes[at * 2] | image.bytes[at * 2 + 1] << 8 : image.bytes[at];
      shown.samples.push_back(srgb16(std::pow(sample / full, 1 / gamma)));
    }
  return shown;
}

// The picture's 8-bit RGB samples under primaries `xy` and a linear curve, as sRGB shows them.
test_support::RgbImage shownInPrimaries(const test_support::SampleImage& image,
                                        const std::array<double, 8>& xy) {
  const cmsCIExyY white{xy[6], xy[7], 1};
  const cmsCIExyYTRIPLE primaries{{xy[0], xy[1], 1}, {xy[2], xy[3], 1}, {xy[4], xy[5], 1}};
  LcmsToneCurveHandle linear(cmsBuildGamma(nullptr, 1.0));
  cmsToneCurve* curves[3] = {linear.get(), linear.get(), linear.get()};
  LcmsProfileHandle from(cmsCreateRGBProfile(&white, &primaries, curves));
  LcmsProfileHandle to(cmsCreate_sRGBProfile());
  LcmsTransformHandle transform(cmsCreateTransform(from.get(), TYPE_RGB_8, to.get(), TYPE_RGB_16,
                                                   INTENT_RELATIVE_COLORIMETRIC, 0));
  test_support::RgbImage shown{static_cast<int>(image.width), static_cast<int>(image.height),
                               65535, std::vector<uint16_t>(image.bytes.size())};
  cmsDoTransform(transform.get(), image.bytes.data(), shown.samples.data(),
                 image.width * image.height);
  return shown;
}

// A PNG without an iCCP or sRGB chunk is read by its gAMA and cHRM chunks, as browsers show it:
// PngSuite's gamma files (basn*: 1.0; g03 to g25: 0.35 to 2.5) in RGB, grey and palette forms.
TEST_F(StandardImagePrimariesTest, APngDevelopsByItsGammaAndPrimaries) {
  const test_support::SampleImage rgb = test_support::varied_image(kWidth, kHeight, 3, 8);
  const test_support::SampleImage deep = test_support::varied_image(kWidth, kHeight, 3, 16);
  const test_support::SampleImage grey = test_support::varied_image(kWidth, kHeight, 1, 8);
  test_support::SampleImage few = rgb;  // at most 256 colours, for a palette
  for (uint8_t& sample : few.bytes) sample &= 0xC0;
  // Narrower than sRGB's, so every colour is one sRGB shows.
  const std::array<double, 8> narrow = {0.60, 0.34, 0.32, 0.56, 0.17, 0.09, 0.3127, 0.329};
  struct Case {
    const char* name;
    test_support::SampleImage image;
    std::vector<test_support::PngChunk> chunks;
    bool palette;
    test_support::RgbImage shown;
  } cases[] = {
      {"basn2c08.png", rgb, {test_support::png_gamma_chunk(1.0)}, false, shownWithGamma(rgb, 1.0)},
      {"basn2c16.png", deep, {test_support::png_gamma_chunk(1.0)}, false,
       shownWithGamma(deep, 1.0)},
      {"basn0g08.png", grey, {test_support::png_gamma_chunk(1.0)}, false,
       shownWithGamma(grey, 1.0)},
      {"basn3p08.png", few, {test_support::png_gamma_chunk(1.0)}, true, shownWithGamma(few, 1.0)},
      {"g03n2c08.png", rgb, {test_support::png_gamma_chunk(0.35)}, false,
       shownWithGamma(rgb, 0.35)},
      {"g04n2c08.png", rgb, {test_support::png_gamma_chunk(0.45)}, false,
       shownWithGamma(rgb, 0.45)},
      {"g25n2c08.png", rgb, {test_support::png_gamma_chunk(2.5)}, false, shownWithGamma(rgb, 2.5)},
      {"g07n0g16.png", test_support::varied_image(kWidth, kHeight, 1, 16),
       {test_support::png_gamma_chunk(0.7)}, false,
       shownWithGamma(test_support::varied_image(kWidth, kHeight, 1, 16), 0.7)},
      {"narrow.png", rgb,
       {test_support::png_gamma_chunk(1.0), test_support::png_chromaticities_chunk(narrow)}, false,
       shownInPrimaries(rgb, narrow)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::PngOptions options;
    options.chunks = c.chunks;
    options.palette = c.palette;
    test_support::write_png(root_ / c.name, c.image, options);
    const auto developed = developWithDefaultRecipe(root_ / c.name);
    ASSERT_TRUE(developed);
    EXPECT_GE(test_support::colour_psnr(c.shown, rgbOf(*developed), 0), kSamePictureDecibels);
  }
}

// Grey follows its curve as RGB does, also a curve as steep near black as a decoding exponent of
// 0.4: a 16-bit grey ramp (every 257th code, then the darkest 256 one by one) under PngSuite
// g25n0g16's gAMA and under a grey profile of that curve.
TEST_F(StandardImagePrimariesTest, AGreyRampFollowsASteepCurveDownToBlack) {
  constexpr uint32_t kCodes = 256;
  const test_support::SampleImage ramp = test_support::make_sample_image(
      kCodes, 2, 1, 16, false,
      [](uint32_t x, uint32_t y, uint32_t) { return y == 0 ? x * 257.0 : x; });
  test_support::TiffOptions profiled;
  profiled.photometric = 1;
  profiled.icc = test_support::grey_profile_bytes(0.4);
  ASSERT_FALSE(profiled.icc.empty());
  const struct {
    const char* name;
    FileWriter write;
  } cases[] = {
      {"g25n0g16.png", pngWith(ramp, {test_support::png_gamma_chunk(2.5)})},
      {"grey profile of gamma 0.4.tif",
       [&](const fs::path& p) { test_support::write_tiff(p, ramp, profiled); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(root_ / c.name);
    const auto developed = developWithDefaultRecipe(root_ / c.name);
    ASSERT_TRUE(developed);
    EXPECT_GE(test_support::colour_psnr(shownWithGamma(ramp, 2.5), rgbOf(*developed), 0), 60.0);
  }
}

}  // namespace standard_image_primaries
