// Standard-image pixels into the record: the row conversion's scales, the loader's checks of
// the record, and the colour conversion into the linear standard-image profile.
#include "engine/standard_image_loading.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/standard_image_profiles.h"
#include "platform/icc/lcms_handles.h"
#include "platform/imageio/image_source.h"
#include "rawdecoder/load_buffers.h"
#include "tests/platform/imageio/heif_described_files.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/platform/imageio/jxl_form_files.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/platform/imageio/tiff_form_files.h"
#include "tests/support/icc_profile_edits.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

// A one-pixel decoded image holding `samples` of the given layout.
template <class Sample>
DecodedImage one_pixel(std::vector<Sample> samples, uint32_t bits, bool floating) {
  DecodedImage image;
  image.width = image.height = 1;
  image.components = static_cast<uint32_t>(samples.size());
  image.bits_per_component = bits;
  image.floating = floating;
  image.row_bytes = samples.size() * sizeof(Sample);
  image.pixels.resize(image.row_bytes);
  std::memcpy(image.pixels.data(), samples.data(), image.row_bytes);
  image.color_model = ImageColorModel::kRGB;
  return image;
}

DecodedImage cmyk(DecodedImage image) {
  image.color_model = ImageColorModel::kCMYK;
  return image;
}

struct RowCase {
  std::string name;
  DecodedImage image;
  std::array<uint16_t, 3> rgb;
};

TEST(StandardImageRow, ScalesEachLayout) {
  const uint16_t kHalfOne = 0x3C00, kHalfTwo = 0x4000;
  const RowCase cases[] = {
      {"float 1.0", one_pixel<float>({1.0f, 0.5f, 0.0f}, 32, true), {8188, 4094, 0}},
      {"float 8.0 and beyond", one_pixel<float>({8.0f, 16.0f, 1e9f}, 32, true),
       {65504, 65535, 65535}},
      {"float negative", one_pixel<float>({-1.0f, 0.25f, 2.0f}, 32, true), {0, 2047, 16376}},
      {"float grey", one_pixel<float>({1.0f}, 32, true), {8188, 8188, 8188}},
      {"float grey and alpha", one_pixel<float>({0.5f, 1.0f}, 32, true), {4094, 4094, 4094}},
      {"float alpha dropped", one_pixel<float>({1.0f, 2.0f, 3.0f, 0.0f}, 32, true),
       {8188, 16376, 24564}},
      {"half", one_pixel<uint16_t>({kHalfOne, kHalfTwo, 0}, 16, true), {8188, 16376, 0}},
      {"16-bit", one_pixel<uint16_t>({1, 30000, 65535}, 16, false), {1, 30000, 65535}},
      {"16-bit grey", one_pixel<uint16_t>({1234}, 16, false), {1234, 1234, 1234}},
      {"16-bit alpha dropped", one_pixel<uint16_t>({1, 2, 3, 4}, 16, false), {1, 2, 3}},
      {"8-bit", one_pixel<uint8_t>({255, 128, 1}, 8, false), {65535, 32896, 257}},
      {"8-bit grey and alpha", one_pixel<uint8_t>({2, 9}, 8, false), {514, 514, 514}},
      {"8-bit alpha dropped", one_pixel<uint8_t>({255, 128, 0, 255}, 8, false), {65535, 32896, 0}},
      {"CMYK inks", cmyk(one_pixel<uint8_t>({0, 255, 0, 0}, 8, false)), {65535, 0, 65535}},
      {"16-bit CMYK, half black, alpha",
       cmyk(one_pixel<uint16_t>({0, 0, 65535, 32768, 9}, 16, false)), {32767, 32767, 0}},
  };
  for (const RowCase& c : cases) {
    std::array<uint16_t, 3> out{};
    ASSERT_TRUE(standardImageRowToRgb16(c.image, 0, out.data())) << c.name;
    EXPECT_EQ(out, c.rgb) << c.name;
  }
}

TEST(StandardImageRow, LayoutsLeftUnconvertedAreRefused) {
  const DecodedImage cases[] = {
      one_pixel<uint16_t>({0x3C00, 0x3C00}, 16, true),    // half grey with alpha
      one_pixel<uint32_t>({1, 2, 3}, 32, false),          // 32-bit integers
      one_pixel<uint8_t>({1, 2, 3, 4, 5}, 8, false),      // five components
      cmyk(one_pixel<float>({0.5f, 0, 0, 0}, 32, true)),  // float inks
      cmyk(one_pixel<uint8_t>({1, 2, 3}, 8, false)),      // too few inks
  };
  for (const DecodedImage& image : cases) {
    std::array<uint16_t, 3> out{};
    EXPECT_FALSE(standardImageRowToRgb16(image, 0, out.data()));
  }
  std::array<uint16_t, 3> out{};
  EXPECT_FALSE(standardImageRowToRgb16(one_pixel<uint8_t>({1, 2, 3}, 8, false), 1,
                                           out.data()));  // no such row
}

// A record as identification leaves it for an image of this size, with img_pix attached.
struct LoadRecord {
  _QVImageInfo info{};
  LoadRecord(int32_t width, int32_t height) {
    clear_image_info(&info);
    info.is_standard_image = true;
    info.geometry.raw_width = info.geometry.width = width;
    info.geometry.raw_height = info.geometry.height = height;
    info.no_cfa_used = 1;
    EXPECT_EQ(prepare_load_buffers(&info), kStatusSuccess);
  }
  ~LoadRecord() {
    release_load_buffers(&info);
    release_image_info(&info);
  }
  std::array<uint16_t, 3> pixel(int64_t x, int64_t y) const {
    const uint16_t* p = info.img_pix + (y * info.geometry.width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

TEST(StandardImageLoading, FloatTiffLoadsWithThreeStopsOfHeadroomAndPresets) {
  test_support::ScratchDir dir;
  const fs::path path = dir / "float.tif";
  // Neutral greys of linear 1.0 and 0.25: neutral they stay, in the standard profile's scale.
  test_support::write_tiff(path, test_support::make_sample_image(
                                     6, 4, 3, 32, true, [](uint32_t x, uint32_t, uint32_t) {
                                       return x < 3 ? 1.0 : 0.25;
                                     }));
  LoadRecord record(6, 4);
  ASSERT_EQ(load_standard_image(path.c_str(), &record.info), 0);
  EXPECT_EQ(record.info.levels.camera_edr_exp, kFloatSourceExposure);
  const auto white = record.pixel(0, 0), quarter = record.pixel(5, 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(white[c], 8188, 60) << c;
    EXPECT_NEAR(quarter[c], 2047, 30) << c;
  }
  EXPECT_EQ(record.info.colour.tungsten_temperature, 2800);
  EXPECT_FLOAT_EQ(record.info.colour.tungsten_blue, 2.417047f);
  EXPECT_EQ(record.info.colour.daylight_temperature, 5000);
  EXPECT_FLOAT_EQ(record.info.colour.flourescent_green, 1.039698f);
  EXPECT_FLOAT_EQ(record.info.colour.shade_blue, 0.692598f);
}

// Grey and CMYK go through their own conversions; white paper and no ink are white either way.
TEST(StandardImageLoading, GreyAndCmykBecomeNeutralRgb) {
  test_support::ScratchDir dir;
  struct Case {
    std::string name;
    test_support::SampleImage image;
    uint16_t photometric;
  };
  const auto flat = [](uint32_t components, double value) {
    return test_support::make_sample_image(4, 2, components, 16, false,
                                           [=](uint32_t, uint32_t, uint32_t) { return value; });
  };
  const Case cases[] = {{"grey white", flat(1, 65535), 1}, {"cmyk no ink", flat(4, 0), 5}};
  for (const Case& c : cases) {
    const fs::path path = dir / (c.name + ".tif");
    test_support::TiffOptions options;
    options.photometric = c.photometric;
    test_support::write_tiff(path, c.image, options);
    LoadRecord record(4, 2);
    ASSERT_EQ(load_standard_image(path.c_str(), &record.info), 0) << c.name;
    const auto pixel = record.pixel(3, 1);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(pixel[ch], 65535, 300) << c.name << ch;
    EXPECT_EQ(record.info.levels.camera_edr_exp, 0.0f);
  }
}

TEST(StandardImageLoading, RefusesWhatDoesNotFitTheRecord) {
  test_support::ScratchDir dir;
  const fs::path path = dir / "small.png";
  test_support::write_png(path, test_support::make_sample_image(
                                    8, 6, 3, 8, false, [](uint32_t, uint32_t, uint32_t) { return 9; }));
  {
    LoadRecord wider(9, 6);  // the decoded image is not the record's size
    EXPECT_EQ(load_standard_image(path.c_str(), &wider.info), kLoadStepFailed);
    EXPECT_EQ(wider.info.error_code, kStandardImageUnloadable);
  }
  {
    LoadRecord fits(8, 6);
    fits.info.img_pix_size = 8 * 6 * 6 - 1;  // a buffer short of one byte
    EXPECT_EQ(load_standard_image(path.c_str(), &fits.info), kLoadStepFailed);
    fits.info.img_pix_size = 8 * 6 * 6;
    EXPECT_EQ(load_standard_image(path.c_str(), &fits.info), 0);
    EXPECT_EQ(load_standard_image("", &fits.info), kLoadStepFailed);
    EXPECT_EQ(load_standard_image((dir / "missing.png").c_str(), &fits.info), kLoadStepFailed);
  }
}

// A HEIF's picture loaded into a record of its size; camera_edr_exp is what the load left.
struct LoadedHeif {
  std::vector<std::array<uint16_t, 3>> pixels;
  float edr_exp = 0;
};

LoadedHeif load_heif(const fs::path& path, const test_support::SampleImage& image,
                     const test_support::HeifDescription& description) {
  test_support::write_file_bytes(path, test_support::described_heif(image, description));
  LoadRecord record(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
  // As identification leaves it.
  record.info.standard_image_type = kStandardImageHEIF;
  record.info.standard_image_bps = description.bits;
  LoadedHeif loaded;
  EXPECT_EQ(load_standard_image(path.c_str(), &record.info), 0);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) loaded.pixels.push_back(record.pixel(x, y));
  loaded.edr_exp = record.info.levels.camera_edr_exp;
  return loaded;
}

std::string heif_name(const test_support::HeifDescription& d) {
  return std::string(d.coding == test_support::HeifCoding::kAv1 ? "AVIF " : "HEIC ") +
         std::to_string(d.bits) + "-bit" +
         (d.colour ? " transfer " + std::to_string(d.colour->transfer) + " primaries " +
                         std::to_string(d.colour->primaries)
                   : "");
}

// A ramp at 16 bits, and the same as 8 bits.
test_support::SampleImage heif_test_ramp(uint32_t width, int bits) {
  return test_support::make_sample_image(width, 64, 3, bits, false,
                                         [=](uint32_t x, uint32_t, uint32_t) {
                                           const double level = x / double(width - 1);
                                           return level * (bits == 16 ? 65535 : 255);
                                         });
}

// A 10 or 12-bit picture of standard range develops like its 8-bit form, at its own depth.
TEST(StandardImageLoading, DeepHeifKeepsItsLevelsAndItsDepth) {
  test_support::ScratchDir dir;
  constexpr uint32_t kWidth = 512;
  LoadRecord png_record(kWidth, 64);
  test_support::write_png(dir / "ramp.png", heif_test_ramp(kWidth, 8));
  ASSERT_EQ(load_standard_image((dir / "ramp.png").c_str(), &png_record.info), 0);
  using test_support::HeifCoding, test_support::HeifColourDescription;
  const test_support::HeifDescription cases[] = {
      {.coding = HeifCoding::kHevc, .bits = 10},
      {.coding = HeifCoding::kHevc, .bits = 12},
      {.coding = HeifCoding::kAv1, .bits = 12},
      {.coding = HeifCoding::kHevc, .bits = 10, .colour = HeifColourDescription{1, 13}},
      {.coding = HeifCoding::kHevc, .bits = 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(heif_name(c));
    const LoadedHeif heif = load_heif(dir / "ramp.heif", heif_test_ramp(kWidth, 16), c);
    EXPECT_EQ(heif.edr_exp, 0.0f);
    std::set<uint16_t> levels;
    for (uint32_t x = 0; x < kWidth; x += 17) {
      const auto expected = png_record.pixel(x, 0);
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(heif.pixels[x][ch], expected[ch], 0.02 * expected[ch] + 60) << x;
    }
    for (uint32_t x = 0; x < kWidth; ++x) levels.insert(heif.pixels[x][1]);
    // 8 bits hold 256 levels; the deeper ramp keeps its 512.
    if (c.bits > 8) {
      EXPECT_GT(levels.size(), 400u);
    }
  }
}

// A grey profile on a HEIF, whose decoder gives RGB, describes the picture's one tone: it develops
// as the same levels in a grey TIFF under that profile do.
TEST(StandardImageLoading, AGreyProfileOnAHeifGivesItsTone) {
  test_support::ScratchDir dir;
  constexpr uint32_t kWidth = 256, kHeight = 64;
  test_support::TiffOptions tagged;
  tagged.photometric = 1;
  tagged.icc = test_support::grey_profile_bytes(1.8);
  ASSERT_FALSE(tagged.icc.empty());
  test_support::write_tiff(dir / "ramp.tif",
                           test_support::make_sample_image(kWidth, kHeight, 1, 8, false,
                                                           [](uint32_t x, uint32_t, uint32_t) {
                                                             return x * 255.0 / (kWidth - 1);
                                                           }),
                           tagged);
  LoadRecord reference(kWidth, kHeight);
  ASSERT_EQ(load_standard_image((dir / "ramp.tif").c_str(), &reference.info), 0);
  using test_support::HeifCoding;
  const test_support::HeifDescription cases[] = {
      {.coding = HeifCoding::kHevc, .bits = 8, .icc = tagged.icc},
      {.coding = HeifCoding::kAv1, .bits = 8, .icc = tagged.icc},
      {.coding = HeifCoding::kHevc, .bits = 10, .icc = tagged.icc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(heif_name(c));
    const LoadedHeif heif =
        load_heif(dir / "ramp.heif", heif_test_ramp(kWidth, c.bits == 8 ? 8 : 16), c);
    double squared = 0;
    for (uint32_t x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const double error = double(heif.pixels[kWidth * 8 + x][ch]) - reference.pixel(x, 8)[ch];
        squared += error * error;
      }
    const double psnr = 10 * std::log10(65535.0 * 65535.0 * kWidth * 3 / std::max(squared, 1.0));
    EXPECT_GT(psnr, 40.0);
  }
}

// Light of a grey code (0 to 1) under a ProPhoto-like curve: gamma 1.8 above a linear toe of
// slope 1/16 below 1/32.
double toe_curve_light(double code) { return code < 1.0 / 32 ? code / 16 : std::pow(code, 1.8); }

// RGB samples under a grey profile follow its curve to the darkest code, its linear toe too,
// as grey samples under it do: each channel develops as the curve's light in the linear
// standard profile, whose white is the grey profile's.
TEST(StandardImageLoading, RgbUnderAGreyProfileFollowsItsLinearToe) {
  test_support::ScratchDir dir;
  const cmsFloat64Number toe[] = {1.8, 1.0, 0.0, 1.0 / 16, 1.0 / 32};
  const LcmsToneCurveHandle curve(cmsBuildParametricToneCurve(nullptr, 4, toe));
  const std::vector<uint8_t> grey = test_support::grey_profile_bytes(curve.get());
  ASSERT_FALSE(grey.empty());
  // Every 16-bit code, a row of 256 after another, as a TIFF; the 8-bit codes as a lossless AVIF.
  constexpr uint32_t kSide = 256;
  const test_support::SampleImage every_code = test_support::make_sample_image(
      kSide, kSide, 3, 16, false, [](uint32_t x, uint32_t y, uint32_t) { return y * kSide + x; });
  test_support::TiffOptions tagged;
  tagged.icc = grey;
  test_support::write_tiff(dir / "every_code.tif", every_code, tagged);
  const test_support::HeifDescription avif{
      .coding = test_support::HeifCoding::kAv1, .bits = 8, .icc = grey};
  const test_support::SampleImage eight_bit_codes = heif_test_ramp(kSide, 8);
  test_support::write_file_bytes(dir / "eight_bit_codes.avif",
                                 test_support::described_heif(eight_bit_codes, avif));
  // Each pixel's code, of its depth's largest.
  const struct {
    const char* name;
    const test_support::SampleImage& image;
    std::function<double(uint32_t, uint32_t)> code;
  } cases[] = {
      {"every_code.tif", every_code,
       [](uint32_t x, uint32_t y) { return (y * kSide + x) / 65535.0; }},
      {"eight_bit_codes.avif", eight_bit_codes, [](uint32_t x, uint32_t) { return x / 255.0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadRecord loaded(static_cast<int32_t>(c.image.width), static_cast<int32_t>(c.image.height));
    ASSERT_EQ(load_standard_image((dir / c.name).c_str(), &loaded.info), 0);
    double squared = 0;
    for (uint32_t y = 0; y < c.image.height; ++y)
      for (uint32_t x = 0; x < c.image.width; ++x) {
        const double expected = std::round(toe_curve_light(c.code(x, y)) * 65535);
        for (int ch = 0; ch < 3; ++ch) {
          const double error = loaded.pixel(x, y)[ch] - expected;
          squared += error * error;
        }
      }
    const double samples = 3.0 * c.image.width * c.image.height;
    const double psnr = 10 * std::log10(65535.0 * 65535.0 * samples / std::max(squared, 1.0));
    EXPECT_GT(psnr, 90.0);
  }
}

// A grey profile on an RGB JPEG 2000 file, whatever components follow the colours, gives the
// picture's tone and keeps its colours: it develops as the TIFF of the same pixels and profile.
TEST(StandardImageLoading, AGreyProfileOnAnRgbJpeg2000KeepsItsColours) {
  test_support::ScratchDir dir;
  constexpr uint32_t kWidth = 64, kHeight = 16;
  const auto value = [](uint32_t c, uint32_t x, uint32_t y) {
    return static_cast<int32_t>((x * 29 + y * 13 + c * 80) % 256);
  };
  const std::vector<uint8_t> grey = test_support::grey_profile_bytes(2.2);
  ASSERT_FALSE(grey.empty());
  test_support::TiffOptions tagged;
  tagged.icc = grey;
  test_support::write_tiff(dir / "rgb.tif",
                           test_support::make_sample_image(
                               kWidth, kHeight, 3, 8, false,
                               [&](uint32_t x, uint32_t y, uint32_t c) { return value(c, x, y); }),
                           tagged);
  LoadRecord reference(kWidth, kHeight);
  ASSERT_EQ(load_standard_image((dir / "rgb.tif").c_str(), &reference.info), 0);
  for (const uint32_t count : {3u, 4u, 5u}) {
    SCOPED_TRACE(count);
    const test_support::Jpeg2000Picture picture{
        0, 0, kWidth, kHeight, std::vector<test_support::Jpeg2000ComponentForm>(count), value};
    const fs::path path = dir / ("rgb_of_" + std::to_string(count) + ".jp2");
    test_support::write_file_bytes(
        path, test_support::jp2_around(test_support::jpeg2000_codestream(picture), kWidth, kHeight,
                                       count, 8, {test_support::jp2_profile_colour(grey, 2), {}, {}}));
    LoadRecord loaded(kWidth, kHeight);
    ASSERT_EQ(load_standard_image(path.c_str(), &loaded.info), 0);
    double squared = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const double error = double(loaded.pixel(x, y)[ch]) - reference.pixel(x, y)[ch];
          squared += error * error;
        }
    const double psnr =
        10 * std::log10(65535.0 * 65535.0 * kWidth * kHeight * 3 / std::max(squared, 1.0));
    EXPECT_GT(psnr, 40.0);
  }
}

// Coded values of linear light `light` (1.0 diffuse white, 203 cd/m²) in PQ and HLG.
double pq_coded(double light) {
  constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  const double y = std::pow(light * 203 / 10000, m1);
  return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

double hlg_coded(double light) {
  // A grey on HLG's reference display of 1000 cd/m²: display light = 1000 x scene^1.2.
  const double scene = std::pow(light * 203 / 1000, 1 / 1.2);
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  return scene <= 1.0 / 12 ? std::sqrt(3 * scene) : a * std::log(12 * scene - b) + c;
}

// PQ and HLG greys come as linear light with three stops of headroom above diffuse white.
TEST(StandardImageLoading, HighDynamicRangeHeifIsLinearLightInTheFloatHeadroom) {
  test_support::ScratchDir dir;
  const double patches[] = {0.05, 0.25, 1.0, 2.0, 4.0};
  constexpr uint32_t kPatchWidth = 16;
  using test_support::HeifCoding, test_support::HeifColourDescription;
  constexpr uint16_t kBt2020 = 9, kPq = 16, kHlg = 18;
  const test_support::HeifDescription cases[] = {
      {.coding = HeifCoding::kHevc, .bits = 10, .colour = HeifColourDescription{kBt2020, kPq}},
      {.coding = HeifCoding::kHevc, .bits = 12, .colour = HeifColourDescription{kBt2020, kPq}},
      {.coding = HeifCoding::kAv1, .bits = 12, .colour = HeifColourDescription{kBt2020, kHlg}},
      {.coding = HeifCoding::kHevc, .bits = 10, .colour = HeifColourDescription{kBt2020, kHlg}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(heif_name(c));
    const bool pq = c.colour->transfer == kPq;
    const auto image = test_support::make_sample_image(
        kPatchWidth * 5, 64, 3, 16, false, [&](uint32_t x, uint32_t, uint32_t) {
          const double light = patches[x / kPatchWidth];
          return 65535 * (pq ? pq_coded(light) : hlg_coded(light));
        });
    const LoadedHeif heif = load_heif(dir / "hdr.heif", image, c);
    EXPECT_EQ(heif.edr_exp, kFloatSourceExposure);
    for (size_t p = 0; p < std::size(patches); ++p) {
      const auto pixel = heif.pixels[image.width * 8 + p * kPatchWidth + kPatchWidth / 2];
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(pixel[ch], patches[p] * kFloatSampleScale,
                    0.04 * patches[p] * kFloatSampleScale + 20)
            << patches[p] << " channel " << ch;
    }
  }
}

// A standard-range picture is read by its description's transfer and primaries when it has no
// profile: the same light comes out whatever they are.
TEST(StandardImageLoading, HeifColourDescriptionIsTheInputProfile) {
  test_support::ScratchDir dir;
  const double srgb_colour[3] = {200, 120, 60};
  double linear[3];
  for (int c = 0; c < 3; ++c) {
    const double v = srgb_colour[c] / 255;
    linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  // BT.709 to BT.2020 primaries, both on D65.
  const double to2020[3][3] = {
      {0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
  double wide[3];
  for (int r = 0; r < 3; ++r)
    wide[r] = to2020[r][0] * linear[0] + to2020[r][1] * linear[1] + to2020[r][2] * linear[2];
  LoadRecord png_record(64, 64);
  test_support::write_png(dir / "colour.png",
                          test_support::make_sample_image(64, 64, 3, 8, false,
                                                          [&](uint32_t, uint32_t, uint32_t c) {
                                                            return srgb_colour[c];
                                                          }));
  ASSERT_EQ(load_standard_image((dir / "colour.png").c_str(), &png_record.info), 0);
  const auto expected = png_record.pixel(1, 1);
  struct Case {
    uint16_t primaries;
    uint16_t transfer;
    std::function<double(int)> coded;  // of channel c, 0 to 1
  };
  const Case cases[] = {
      {1, 8, [&](int c) { return linear[c]; }},
      {1, 4, [&](int c) { return std::pow(linear[c], 1 / 2.2); }},
      {1, 5, [&](int c) { return std::pow(linear[c], 1 / 2.8); }},
      {9, 8, [&](int c) { return wide[c]; }},
      {9, 13, [&](int c) {
         return wide[c] <= 0.0031308 ? wide[c] * 12.92 : 1.055 * std::pow(wide[c], 1 / 2.4) - 0.055;
       }},
  };
  for (const Case& c : cases) {
    for (const auto coding : {test_support::HeifCoding::kAv1, test_support::HeifCoding::kHevc}) {
      const test_support::HeifDescription description{
          .coding = coding,
          .colour = test_support::HeifColourDescription{c.primaries, c.transfer}};
      SCOPED_TRACE(heif_name(description));
      const LoadedHeif heif = load_heif(
          dir / "described.heif",
          test_support::make_sample_image(64, 64, 3, 8, false,
                                          [&](uint32_t, uint32_t, uint32_t ch) {
                                            return 255 * c.coded(static_cast<int>(ch));
                                          }),
          description);
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(heif.pixels[64 * 8 + 8][ch], expected[ch], 0.04 * expected[ch] + 150) << ch;
    }
  }
}

}  // namespace

namespace {

// Floats whose profile gives them the sRGB curve are light only once linearised: the headroom's
// scale applies to that light, as it does to floats stored linear.
TEST(StandardImageLoading, FloatsUnderANonLinearProfileAreLinearisedBeforeTheHeadroom) {
  const double coded[] = {0.1, 0.25, 0.5, 0.75, 1.0};
  const auto image = test_support::make_sample_image(
      5, 2, 3, 32, true, [&](uint32_t x, uint32_t, uint32_t) { return coded[x]; });
  const struct {
    std::string name;
    std::function<void(const fs::path&)> write;
  } cases[] = {
      {"float.jxl",
       [&](const fs::path& path) {
         test_support::write_jxl_form(path, image, test_support::JxlForm::kSrgbFloat);
       }},
      {"float.tif",
       [&](const fs::path& path) {
         test_support::TiffOptions options;
         options.icc = test_support::srgb_profile_bytes();
         test_support::write_tiff(path, image, options);
       }},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadRecord record(5, 2);
    c.write(dir / c.name);
    ASSERT_EQ(load_standard_image((dir / c.name).c_str(), &record.info), 0);
    EXPECT_EQ(record.info.levels.camera_edr_exp, kFloatSourceExposure);
    for (uint32_t x = 0; x < 5; ++x) {
      const double light =
          coded[x] <= 0.04045 ? coded[x] / 12.92 : std::pow((coded[x] + 0.055) / 1.055, 2.4);
      for (const uint16_t sample : record.pixel(x, 1))
        EXPECT_NEAR(sample, light * kFloatSampleScale, light * kFloatSampleScale * 0.015 + 2) << x;
    }
  }
}

// Floating-point grey is light as floating-point RGB is: linear without a profile, what its grey
// profile says with one, and in the same headroom as RGB of the same light.
TEST(StandardImageLoading, FloatGreyDevelopsAsFloatRgbOfTheSameLight) {
  const double light[] = {0.02, 0.125, 0.5, 1.0, 2.5};
  const auto ramp = [&](uint32_t components, double gamma) {
    return test_support::make_sample_image(
        5, 2, components, 32, true,
        [&, gamma](uint32_t x, uint32_t, uint32_t) { return std::pow(light[x], 1 / gamma); });
  };
  const auto grey_tiff = [&](double gamma, std::vector<uint8_t> icc) {
    return [=, image = ramp(1, gamma)](const fs::path& path) {
      test_support::TiffOptions options;
      options.photometric = 1;
      options.icc = icc;
      test_support::write_tiff(path, image, options);
    };
  };
  const struct {
    std::string name;
    std::function<void(const fs::path&)> write;
  } cases[] = {
      {"untagged.tif", grey_tiff(1.0, {})},
      {"linear profile.tif", grey_tiff(1.0, test_support::grey_profile_bytes(1.0))},
      {"gamma 2.2 profile.tif", grey_tiff(2.2, test_support::grey_profile_bytes(2.2))},
      {"linear profile.psd",
       [&](const fs::path& path) {
         test_support::PsdOptions options;
         options.mode = 1;
         options.icc = test_support::grey_profile_bytes(1.0);
         test_support::write_file_bytes(path, test_support::psd_bytes(ramp(1, 1.0), options));
       }},
  };
  test_support::ScratchDir dir;
  test_support::write_tiff(dir / "rgb.tif", ramp(3, 1.0));
  LoadRecord rgb(5, 2);
  ASSERT_EQ(load_standard_image((dir / "rgb.tif").c_str(), &rgb.info), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(dir / c.name);
    LoadRecord grey(5, 2);
    ASSERT_EQ(load_standard_image((dir / c.name).c_str(), &grey.info), 0);
    EXPECT_EQ(grey.info.levels.camera_edr_exp, kFloatSourceExposure);
    for (uint32_t x = 0; x < 5; ++x)
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(grey.pixel(x, 1)[ch], rgb.pixel(x, 1)[ch], rgb.pixel(x, 1)[ch] * 0.01 + 4)
            << x << " " << ch;
  }
}

// The same picture develops the same however its file stores it: CMYK inks in a JPEG XL file
// (black as an extra channel) as in a TIFF under the same profile, and colours stored multiplied
// by alpha as stored straight.
TEST(StandardImageLoading, JpegXlFormsDevelopAsTheirPlainTwins) {
  const auto inks =
      test_support::make_sample_image(8, 4, 4, 8, false, [](uint32_t x, uint32_t y, uint32_t c) {
        if (c == 3) return x < 2 ? 255.0 : 0.0;  // the first columns drawn in black alone
        return x < 2 ? 0.0 : ((x * 37 + y * 11 + c * 50) % 256) * 1.0;
      });
  const auto straight =
      test_support::make_sample_image(8, 4, 4, 16, false, [](uint32_t x, uint32_t y, uint32_t c) {
        if (c == 3) return 20000.0 + x * 6000.0;
        return ((x * 7 + y * 13 + c * 29) % 97) / 96.0 * 65535.0;
      });
  const struct {
    std::string name;
    std::function<void(const fs::path&)> write, write_twin;
    int tolerance;
  } cases[] = {
      {"cmyk",
       [&](const fs::path& path) {
         test_support::write_jxl_form(path, inks, test_support::JxlForm::kCmyk);
       },
       [&](const fs::path& path) {
         test_support::TiffOptions options;
         options.photometric = 5;
         options.icc = test_support::cmyk_profile_bytes();
         test_support::write_tiff(path, inks, options);
       },
       0},
      {"premultiplied",
       [&](const fs::path& path) {
         test_support::write_jxl_form(path, straight, test_support::JxlForm::kPremultiplied);
       },
       // The stored products round each colour by up to 65535 / alpha / 2 steps before the curve.
       [&](const fs::path& path) { test_support::write_png(path, straight); }, 48},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (c.name + ".jxl");
    c.write(path);
    c.write_twin(dir / "twin");
    LoadRecord form(8, 4), twin(8, 4);
    ASSERT_EQ(load_standard_image(path.c_str(), &form.info), 0);
    ASSERT_EQ(load_standard_image((dir / "twin").c_str(), &twin.info), 0);
    for (int64_t y = 0; y < 4; ++y)
      for (int64_t x = 0; x < 8; ++x)
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_NEAR(form.pixel(x, y)[ch], twin.pixel(x, y)[ch], c.tolerance)
              << x << "," << y << " " << ch;
  }
  // Black ink alone is dark.
  LoadRecord cmyk(8, 4);
  ASSERT_EQ(load_standard_image((dir / "cmyk.jxl").c_str(), &cmyk.info), 0);
  EXPECT_LT(cmyk.pixel(0, 0)[1], 2000);
}

TEST(StandardImageLoading, LogLuvLightDevelopsThroughTheFloatRoad) {
  // Neutral light (X = Y = Z on the equal-energy white) of 0.2 and 0.8.
  const auto xyz = test_support::make_sample_image(
      6, 4, 3, 32, true, [](uint32_t x, uint32_t, uint32_t) { return x < 3 ? 0.2 : 0.8; });
  test_support::ScratchDir dir;
  test_support::write_logluv_tiff(dir / "light.tif", xyz);
  LoadRecord record(6, 4);
  ASSERT_EQ(load_standard_image((dir / "light.tif").c_str(), &record.info), 0);
  EXPECT_EQ(record.info.levels.camera_edr_exp, kFloatSourceExposure);
  for (const uint16_t sample : record.pixel(0, 0)) EXPECT_NEAR(sample, 0.2 * kFloatSampleScale, 40);
  for (const uint16_t sample : record.pixel(5, 3))
    EXPECT_NEAR(sample, 0.8 * kFloatSampleScale, 120);
}

}  // namespace

namespace {

// sRGB's primaries and white under straight-line curves: a whole profile that is not sRGB.
std::vector<uint8_t> linear_rgb_profile_bytes() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* line = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {line, line, line};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(line);
  return test_support::saved_profile_bytes(profile);
}

// A colour specification the decoders would not take is not the picture's colours: a profile
// no sound conversion can be built from, in any format; a JPEG 2000 colour box whose profile is
// not whole; one of a method a JP2 reader ignores. Each file develops as its twin without it,
// and a profile left out is marked so for the commands to say.
TEST(StandardImageLoading, AColourSpecificationItsDecoderWouldNotTakeIsLeftOut) {
  constexpr uint32_t kWidth = 16, kHeight = 8;
  const test_support::SampleImage rgb = test_support::varied_image(kWidth, kHeight, 3, 8);
  const auto jp2 = [&](uint32_t components, uint8_t method) {
    return [=](const fs::path& path, const std::vector<uint8_t>& icc) {
      const auto sample = [&](uint32_t c, uint32_t x, uint32_t y) {
        return static_cast<int32_t>(rgb.bytes[(size_t{y} * kWidth + x) * 3 + c]);
      };
      const std::vector<uint8_t> codestream = test_support::jpeg2000_codestream(
          {0, 0, kWidth, kHeight, std::vector<test_support::Jpeg2000ComponentForm>(components),
           sample});
      test_support::Jp2HeaderBoxes boxes;
      if (!icc.empty()) boxes.colour = test_support::jp2_profile_colour(icc, method);
      test_support::write_file_bytes(
          path, test_support::jp2_around(codestream, kWidth, kHeight, components, 8, boxes));
    };
  };
  const std::vector<uint8_t> broken =
      test_support::srgb_profile_with(test_support::ProfileFault::kBroken);
  const struct {
    std::string name;
    std::function<void(const fs::path&, const std::vector<uint8_t>&)> write;
    std::vector<uint8_t> icc;
    bool left_out;  // marked as a profile left out
  } cases[] = {
      {"broken.jpg",
       [&](const fs::path& path, const std::vector<uint8_t>& icc) {
         test_support::JpegOptions options;
         options.icc = icc;
         test_support::write_jpeg(path, rgb, options);
       },
       broken, true},
      {"broken.tif",
       [&](const fs::path& path, const std::vector<uint8_t>& icc) {
         test_support::TiffOptions options;
         options.icc = icc;
         test_support::write_tiff(path, rgb, options);
       },
       broken, true},
      {"broken.webp",
       [&](const fs::path& path, const std::vector<uint8_t>& icc) {
         test_support::write_webp(path, rgb);
         test_support::write_file_bytes(
             path, test_support::webp_in_canvas(test_support::read_file_bytes(path), kWidth,
                                                kHeight, icc));
       },
       broken, true},
      {"broken.gif",
       [&](const fs::path& path, const std::vector<uint8_t>& icc) {
         test_support::write_gif(path, rgb, false, 1, icc);
       },
       broken, true},
      {"broken.bmp",
       [&](const fs::path& path, const std::vector<uint8_t>& icc) {
         test_support::BmpOptions options;
         options.v5 = true;
         options.icc = icc;
         test_support::write_file_bytes(path, test_support::bmp_bytes(rgb, options));
       },
       broken, true},
      {"broken.jp2", jp2(3, 2), broken, true},
      {"one_byte_rgb.jp2", jp2(3, 2), test_support::truncated_profile(1), true},
      {"one_byte_grey.jp2", jp2(1, 2), test_support::truncated_profile(1), true},
      {"any_profile.jp2", jp2(3, 3), linear_rgb_profile_bytes(), false},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name, twin = dir / ("twin_" + c.name);
    c.write(path, c.icc);
    c.write(twin, {});
    const std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
    EXPECT_TRUE(properties && properties->icc.empty());
    EXPECT_TRUE(properties && properties->profile_unusable == c.left_out);
    LoadRecord loaded(kWidth, kHeight), twin_loaded(kWidth, kHeight);
    EXPECT_EQ(load_standard_image(twin.c_str(), &twin_loaded.info), 0);
    if (load_standard_image(path.c_str(), &loaded.info) != 0) {
      ADD_FAILURE() << "not developed";
      continue;
    }
    int differing = 0;
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x)
        differing += loaded.pixel(x, y) != twin_loaded.pixel(x, y);
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
