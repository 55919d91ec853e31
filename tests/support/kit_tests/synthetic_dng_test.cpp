/*
 * Tests a writer that turns a small RGB chart into a synthetic DNG holding a colour filter mosaic.
 * The output is checked in three ways: against samples worked out by hand, against raw bytes that
 * small local parsers dig out of the first IFD, and through libtiff, which reads the file back
 * from disk. The parameterized tests run once per byte order, so a field written in the wrong
 * order fails in one of the runs. Tests that need an image share one six-pixel chart.
 */
#include "tests/support/synthetic_dng.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>
#include <stdexcept>

#include "rawdecoder/record/tiff_tag.h"
#include "tests/support/kit_tests/libtiff_handle.h"

namespace test_support {
namespace {


// A 3x2 chart: white, black, mid grey / red, green, blue.
RgbImage tiny_chart() {
  // Width, height and maxval, then 3 x 2 x 3 = 18 samples, row by row.
  return {3,
          2,
          255,
          {255, 255, 255, 0, 0, 0, 128, 128, 128,  //
           255, 0, 0, 0, 255, 0, 0, 0, 255}};
}

// The three neutral values differ, so mixed-up channels show in the results. The frame has three
// rows, so two rows a strip give one full strip and a shorter last one.
SyntheticDngOptions tiny_options(ByteOrder order) {
  SyntheticDngOptions o;
  o.layout = CfaLayout::grbg;
  o.black = 100;
  o.white = 4000;
  o.neutral = {0.5, 1, 0.8};
  o.margins = {1, 2, 0, 1};  // frame 6x3, chart from row 1, column 2
  o.rows_per_strip = 2;
  o.order = order;
  return o;
}

TEST(SyntheticDng, MosaicIsLinearScaledByTheNeutralBetweenBlackAndWhite) {
  // In the second chart row the red pixel lies under a B filter and gives bare black, 100, while
  // the blue pixel gives 100 + 0.8 x 3900 = 3220. The only R position falls on the black pixel, so
  // the factor 0.5 does not show here.
  const auto raw = mosaic_chart(tiny_chart(), tiny_options(ByteOrder::little));
  // GRBG from the chart's origin: row 0 G R G, row 1 B G B. Grey: 100 + 0.21586 x 3900.
  const uint16_t b = 100;
  // The whole 6x3 frame is returned, with the margins held at the black level.
  const std::vector<uint16_t> expected{b, b, b,    b,    b,    b,  //
                                       b, b, 4000, 100,  942,  b,  //
                                       b, b, 100,  4000, 3220, b};
  EXPECT_EQ(raw, expected);
}

TEST(SyntheticDng, CfaLayoutsNameTheirColours) {
  EXPECT_EQ(parse_cfa_layout("rggb"), CfaLayout::rggb);
  EXPECT_EQ(parse_cfa_layout("GBRG"), CfaLayout::gbrg);
  // RGBG would put both greens in one column, R G over B G.
  EXPECT_FALSE(parse_cfa_layout("RGBG").has_value());
  EXPECT_EQ(cfa_color(CfaLayout::bggr, 0, 0), 2);
  EXPECT_EQ(cfa_color(CfaLayout::bggr, 1, 1), 0);
  EXPECT_EQ(cfa_color(CfaLayout::gbrg, 0, 1), 2);
  // The arguments are row, then column, and the 2x2 cell repeats: row 3, column 2 falls on row 1,
  // column 0, the R of GB over RG.
  EXPECT_EQ(cfa_color(CfaLayout::gbrg, 3, 2), 0);
}

TEST(SyntheticDng, RejectsOptionsThatMakeNoDng) {
  SyntheticDngOptions o;
  // Equal levels leave no range to scale the samples into.
  o.black = 4000;
  o.white = 4000;
  EXPECT_THROW(write_synthetic_dng(tiny_chart(), o), std::invalid_argument);
  o = {};
  o.neutral = {1, 0, 1};
  EXPECT_THROW(write_synthetic_dng(tiny_chart(), o), std::invalid_argument);
  RgbImage short_chart = tiny_chart();
  // Leaves 17 samples where 3 x 2 pixels need 18.
  short_chart.samples.pop_back();
  EXPECT_THROW(write_synthetic_dng(short_chart, {}), std::invalid_argument);
  // An x of zero and a y of one must each be refused. The first element spells out its type
  // because the bare braces of the second give the compiler nothing to deduce the list's type
  // from.
  for (const std::array<double, 2> xy : {std::array<double, 2>{0, 0.33}, {0.31, 1}}) {
    o = {};
    o.as_shot_white_xy = xy;
    EXPECT_THROW(write_synthetic_dng(tiny_chart(), o), std::invalid_argument) << xy[0];
  }
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened first: as a promoted signed int, a byte of 0x80 or more would not fit
  // after a shift by 24.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// The twelve bytes of IFD 0's entry for `tag` in a little-endian file, and the bytes of its
// values (in the entry or where its offset points); empty when there is no such entry.
std::vector<uint8_t> entry_of(const std::vector<uint8_t>& file, uint16_t tag) {
  // Header bytes 4 to 7 hold the offset of IFD 0, which opens with a two-byte entry count.
  const uint32_t ifd = le32(file, 4);
  const uint16_t count = static_cast<uint16_t>(file[ifd] | (file[ifd + 1] << 8));
  for (uint32_t i = 0; i < count; ++i) {
    // With the IFD at 8, entry 1 starts at 8 + 2 + 12 = 22.
    const size_t at = ifd + 2 + 12 * size_t{i};
    if ((file[at] | (file[at + 1] << 8)) == tag)
      return std::vector<uint8_t>(file.begin() + int64_t(at), file.begin() + int64_t(at) + 12);
  }
  return {};
}

// Type and count are not decoded here, so the caller must pass the exact byte length of the
// values. Like entry_of, it reads little-endian files only.
std::vector<uint8_t> values_of(const std::vector<uint8_t>& file, uint16_t tag, size_t bytes) {
  const std::vector<uint8_t> entry = entry_of(file, tag);
  if (entry.empty()) return {};
  // TIFF keeps up to four bytes of values in the entry itself, at bytes 8 to 11; longer values
  // leave their file offset there.
  if (bytes <= 4) return std::vector<uint8_t>(entry.begin() + 8, entry.begin() + 8 + int64_t(bytes));
  const uint32_t offset = le32(entry, 8);
  return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + int64_t(bytes));
}

// The camera profile's tags, pinned byte for byte so that a fault shared by the kit and a
// reader cannot hide.
TEST(SyntheticDng, CameraProfileTagsArePinned) {
  SyntheticDngOptions o = tiny_options(ByteOrder::little);
  // Divisions {2, 2, 1} need 4 triples, so 12 floats; {1, 2, 1} need 2 triples, so 6 floats.
  o.camera_profile = KitCameraProfile{"P",       3,        {2, 2, 1},
                                      {0, 1, 1, 30, 0.5f, 1, 0, 1, 1, 0, 1, 1.25f},
                                      {1, 2, 1}, {-10, 1, 1, 0, 2, 1}};
  const std::vector<uint8_t> file = write_synthetic_dng(tiny_chart(), o);
  // These values fit in the entry, so all twelve bytes can be pinned. The tag 50936 is 0xC6F8, and
  // the ASCII count of 2 includes the closing NUL.
  EXPECT_EQ(entry_of(file, 50936), (std::vector<uint8_t>{0xF8, 0xC6, 2, 0, 2, 0, 0, 0, 'P', 0, 0, 0}));
  EXPECT_EQ(entry_of(file, 50941), (std::vector<uint8_t>{0xFD, 0xC6, 4, 0, 1, 0, 0, 0, 3, 0, 0, 0}));
  // The last four bytes are dropped because they hold an offset that depends on the file's layout.
  // A missing entry turns into eight zeros and still fails the comparison.
  const auto head = [&](uint16_t tag) {  // tag, type and count
    std::vector<uint8_t> entry = entry_of(file, tag);
    entry.resize(8);
    return entry;
  };
  EXPECT_EQ(head(50937), (std::vector<uint8_t>{0xF9, 0xC6, 4, 0, 3, 0, 0, 0}));
  EXPECT_EQ(values_of(file, 50937, 12), (std::vector<uint8_t>{2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(head(50938), (std::vector<uint8_t>{0xFA, 0xC6, 11, 0, 12, 0, 0, 0}));
  // Twelve IEEE floats, low byte first: 1 is 0x3F800000 and 30 is 0x41F00000.
  EXPECT_EQ(values_of(file, 50938, 48),
            (std::vector<uint8_t>{0, 0, 0, 0,    0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F,  //
                                  0, 0, 0xF0, 0x41, 0, 0, 0, 0x3F,  0, 0, 0x80, 0x3F,  //
                                  0, 0, 0, 0,    0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F,  //
                                  0, 0, 0, 0,    0, 0, 0x80, 0x3F, 0, 0, 0xA0, 0x3F}));
  EXPECT_EQ(values_of(file, 50981, 12), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(values_of(file, 50982, 24),
            (std::vector<uint8_t>{0, 0, 0x20, 0xC1, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F,  //
                                  0, 0, 0, 0,       0, 0, 0, 0x40,    0, 0, 0x80, 0x3F}));
  // Without a profile none of its tags is written.
  const std::vector<uint8_t> plain = write_synthetic_dng(tiny_chart(), tiny_options(ByteOrder::little));
  for (uint16_t tag : {50936, 50937, 50938, 50941, 50981, 50982})
    EXPECT_TRUE(entry_of(plain, tag).empty()) << tag;
}

class SyntheticDngReadBack : public ::testing::TestWithParam<ByteOrder> {};

// The strings and arrays from TIFFGetField stay in libtiff's memory, so they are compared or
// copied while the handle is open and are not freed here.
TEST_P(SyntheticDngReadBack, LibtiffSeesTheDngTagsAndTheMosaic) {
  const SyntheticDngOptions o = tiny_options(GetParam());
  const RgbImage chart = tiny_chart();
  TempFile file(write_synthetic_dng(chart, o), ".dng");
  TiffHandle tif = open_with_libtiff(file.path());
  ASSERT_TRUE(tif);
  TIFF* t = tif.get();

  uint32_t width = 0, height = 0;
  uint16_t bits = 0, photometric = 0, illuminant = 0;
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width), 1);
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height), 1);
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits), 1);
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric), 1);
  // Two left + 3 chart + 1 right columns make 6, and 1 top + 2 chart rows make 3.
  EXPECT_EQ(width, 6u);
  EXPECT_EQ(height, 3u);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(photometric, 32803);

  char *make = nullptr, *model = nullptr, *unique = nullptr;
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_MAKE, &make), 1);
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_MODEL, &model), 1);
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_UNIQUECAMERAMODEL, &unique), 1);
  EXPECT_STREQ(make, "Ostravel");
  EXPECT_STREQ(model, "Synthetic CFA");
  EXPECT_STREQ(unique, "Ostravel Synthetic CFA");

  uint8_t* version = nullptr;
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_DNGVERSION, &version), 1);
  EXPECT_EQ(std::vector<uint8_t>(version, version + 4), (std::vector<uint8_t>{1, 4, 0, 0}));
  uint16_t* repeat = nullptr;
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_CFAREPEATPATTERNDIM, &repeat), 1);
  EXPECT_EQ(repeat[0], 2);
  EXPECT_EQ(repeat[1], 2);
  uint16_t pattern_count = 0;
  uint8_t* pattern = nullptr;
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_CFAPATTERN, &pattern_count, &pattern), 1);
  // GRBG row by row, with 0 for red, 1 for green and 2 for blue.
  EXPECT_EQ(std::vector<uint8_t>(pattern, pattern + pattern_count),
            (std::vector<uint8_t>{1, 0, 2, 1}));

  uint16_t count = 0;
  float* floats = nullptr;
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_BLACKLEVEL, &count, &floats), 1);
  EXPECT_EQ(std::vector<float>(floats, floats + count), (std::vector<float>{100}));
  uint32_t* longs = nullptr;
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_WHITELEVEL, &count, &longs), 1);
  EXPECT_EQ(std::vector<uint32_t>(longs, longs + count), (std::vector<uint32_t>{4000}));
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_ASSHOTNEUTRAL, &count, &floats), 1);
  EXPECT_EQ(std::vector<float>(floats, floats + count), (std::vector<float>{0.5f, 1.0f, 0.8f}));
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_COLORMATRIX1, &count, &floats), 1);
  ASSERT_EQ(count, 9);
  // The diagonal of the XYZ to linear sRGB matrix, each element times its channel's neutral:
  // 3.2406 x 0.5 = 1.6203, 1.8758 x 1 and 1.0570 x 0.8 = 0.8456.
  EXPECT_FLOAT_EQ(floats[0], 3.2406f * 0.5f);
  EXPECT_FLOAT_EQ(floats[4], 1.8758f);
  EXPECT_FLOAT_EQ(floats[8], 1.0570f * 0.8f);
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, &illuminant), 1);
  EXPECT_EQ(illuminant, 21);

  uint32_t* area = nullptr;
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_ACTIVEAREA, &area), 1);
  // Top, left, bottom, right, the last two exclusive: 1 + 2 = 3 and 2 + 3 = 5.
  EXPECT_EQ(std::vector<uint32_t>(area, area + 4), (std::vector<uint32_t>{1, 2, 3, 5}));
  float* crop = nullptr;
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_DEFAULTCROPORIGIN, &crop), 1);
  // The origin counts from the active area, not the frame, so the margins do not appear in it.
  EXPECT_EQ(std::vector<float>(crop, crop + 2), (std::vector<float>{0, 0}));
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_DEFAULTCROPSIZE, &crop), 1);
  EXPECT_EQ(std::vector<float>(crop, crop + 2), (std::vector<float>{3, 2}));

  // Two strips of two rows and one row; libtiff swaps the samples to this machine's order.
  ASSERT_EQ(TIFFNumberOfStrips(t), 2u);
  std::vector<uint16_t> samples(18);
  // Sizes are in bytes, 2 rows x 6 samples x 2 = 24, but the buffer advances in samples, so the
  // second strip goes 12 elements in.
  ASSERT_EQ(TIFFReadEncodedStrip(t, 0, samples.data(), 24), 24);
  ASSERT_EQ(TIFFReadEncodedStrip(t, 1, samples.data() + 12, 12), 12);
  EXPECT_EQ(samples, mosaic_chart(chart, o));
}

TEST_P(SyntheticDngReadBack, AsShotWhiteXYTakesThePlaceOfTheNeutral) {
  SyntheticDngOptions o = tiny_options(GetParam());
  o.as_shot_white_xy = {{0.44757, 0.40745}};
  TempFile file(write_synthetic_dng(tiny_chart(), o), ".dng");
  TiffHandle tif = open_with_libtiff(file.path());
  ASSERT_TRUE(tif);
  float* xy = nullptr;
  ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_ASSHOTWHITEXY, &xy), 1);
  EXPECT_FLOAT_EQ(xy[0], 0.44757f);
  EXPECT_FLOAT_EQ(xy[1], 0.40745f);
  uint16_t count = 0;
  float* neutral = nullptr;
  // A return of 0 means the tag is absent: the file carries one form of the white point, not both.
  EXPECT_EQ(TIFFGetField(tif.get(), TIFFTAG_ASSHOTNEUTRAL, &count, &neutral), 0);
  // The matrix still follows the neutral.
  float* matrix = nullptr;
  ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_COLORMATRIX1, &count, &matrix), 1);
  EXPECT_FLOAT_EQ(matrix[0], 3.2406f * 0.5f);
}

// The tags of the first IFD of a TIFF file, in the file's byte order.
std::set<uint16_t> first_ifd_tags(const std::vector<uint8_t>& file) {
  const bool little = file.at(0) == 'I';
  // The checked at() makes a truncated file throw instead of being read past its end.
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(little ? file.at(at) | file.at(at + 1) << 8
                                        : file.at(at) << 8 | file.at(at + 1));
  };
  // The half at the lower address is the low one in a little-endian file and the high one
  // otherwise.
  auto u32 = [&](size_t at) {
    return little ? uint32_t{u16(at)} | uint32_t{u16(at + 2)} << 16
                  : uint32_t{u16(at)} << 16 | u16(at + 2);
  };
  const size_t ifd = u32(4);
  std::set<uint16_t> tags;
  for (size_t i = 0, n = u16(ifd); i < n; ++i) tags.insert(u16(ifd + 2 + 12 * i));
  return tags;
}

TEST_P(SyntheticDngReadBack, DefaultTagsCanBeLeftOut) {
  SyntheticDngOptions o;
  o.order = GetParam();
  const RgbImage chart = tiny_chart();
  const std::set<uint16_t> all = first_ifd_tags(write_synthetic_dng(chart, o));
  o.omit_default_tags = true;
  const std::vector<uint8_t> bytes = write_synthetic_dng(chart, o);
  const std::set<uint16_t> lean = first_ifd_tags(bytes);
  // NewSubFileType, Compression, SamplesPerPixel, RowsPerStrip, PlanarConfiguration,
  // BlackLevel, WhiteLevel, DefaultCropOrigin, DefaultCropSize, ActiveArea.
  const std::set<uint16_t> defaulted = {254,   259,   277,   278,   284,
                                        50714, 50717, 50719, 50720, 50829};
  for (uint16_t tag : defaulted) {
    EXPECT_EQ(all.count(tag), 1u) << tag;
    EXPECT_EQ(lean.count(tag), 0u) << tag;
  }
  // With the ten tags accounted for above, equal sums show that the lean file did not lose some
  // further tag.
  EXPECT_EQ(all.size(), lean.size() + defaulted.size());
  // The image is one strip that libtiff reads with the defaults.
  TempFile file(bytes, ".dng");
  TiffHandle tif = open_with_libtiff(file.path());
  ASSERT_TRUE(tif);
  ASSERT_EQ(TIFFNumberOfStrips(tif.get()), 1u);
  // The default options add no margins here: 3 x 2 samples, 12 bytes.
  std::vector<uint16_t> samples(6);
  ASSERT_EQ(TIFFReadEncodedStrip(tif.get(), 0, samples.data(), 12), 12);
  EXPECT_EQ(samples, mosaic_chart(chart, o));
}

TEST_P(SyntheticDngReadBack, WritesDefaultScaleAndOpcodeList3) {
  SyntheticDngOptions o;
  o.order = GetParam();
  o.default_scale = {2, 1};
  // Four zero bytes read as a count of 0 in either byte order, so this is an opcode list without
  // opcodes.
  o.opcode_list3 = {0, 0, 0, 0};
  TempFile file(write_synthetic_dng(tiny_chart(), o), ".dng");
  TiffHandle tif = open_with_libtiff(file.path());
  ASSERT_TRUE(tif);
  float* scale = nullptr;
  ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_DEFAULTSCALE, &scale), 1);
  EXPECT_EQ(std::vector<float>(scale, scale + 2), (std::vector<float>{2, 1}));
  EXPECT_EQ(counted_field<uint8_t>(tif.get(), tag_number(TiffTag::kOpcodeList3)), o.opcode_list3);
  // A zero in one direction is enough for the options to be refused.
  o.default_scale = {0, 1};
  EXPECT_THROW(write_synthetic_dng(tiny_chart(), o), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, SyntheticDngReadBack,
                         ::testing::Values(ByteOrder::little, ByteOrder::big));

}  // namespace
}  // namespace test_support
