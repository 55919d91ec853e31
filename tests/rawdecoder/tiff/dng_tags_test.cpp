/*
 * Checks how DNG tags in an IFD reach the image record. Tables of cases pair a function that fills
 * an IFD with one that inspects the record after reading; some add a third that puts earlier
 * values into the record. The DngTags fixture runs the tables in both byte orders. Separate tests
 * walk a chain of two IFDs, or call handle_dng_tag directly to cover the Sony mark and the limits
 * of the tag range. A ratio of 0/0 in the checks stands for a field no tag has filled.
 */
#include "rawdecoder/tiff/dng_tags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::mark_dng;
using tiff_test::RecordOnBytes;
using tiff_test::TagCase;

// The code lies inside the range that handle_dng_tag claims, as DngTagRange below shows, but no
// handler stores it.
constexpr uint16_t kLocalizedCameraModel = 0xC615;

// The DNG tag record, which the case expects to exist.
const _DNG_ImageData& dng(RecordOnBytes& r) {
  // A missing record fails the case once, and the remaining checks then read zeros instead of
  // following a null pointer. The object is static because the function returns a reference to it.
  static const _DNG_ImageData kNone{};
  EXPECT_NE(r.info()->dng.dng_img_data, nullptr);
  return r.info()->dng.dng_img_data ? *r.info()->dng.dng_img_data : kNone;
}

// Both parts are compared as stored, so a ratio must not be reduced on the way: 1024/2 is not
// accepted as 512/1. The int64_t arguments hold signed and unsigned 32-bit values alike.
template <class Rational>
void expect_ratio(const Rational& value, int64_t numerator, int64_t denominator) {
  EXPECT_EQ(value.numerator, numerator);
  EXPECT_EQ(value.denominator, denominator);
}

// A null array gives an empty vector, so the comparison fails with a readable message instead of a
// crash. The count is not checked against the array, so callers must ask for no more than it
// holds.
template <class T>
std::vector<T> held(const T* array, uint32_t count) {
  return array ? std::vector<T>(array, array + count) : std::vector<T>();
}

// Entry `index` of the header's IFD as the IFD reader hands it to the tag handlers.
IfdEntry entry_of_first_ifd(const RecordOnBytes& record, int index) {
  // An IFD starts with a 2-byte entry count, and its entries are 12 bytes each: entry 2 begins 2 +
  // 24 = 26 bytes in. The index is not checked against the count.
  const int64_t position = record.first_ifd_offset() + 2 + 12 * int64_t{index};
  const uint8_t* bytes = record.bytes().data() + position;
  const int16_t order = record.info()->order;
  IfdEntry entry{};
  entry.tag = load_u16(bytes, order);
  entry.type = load_u16(bytes + 2, order);
  entry.count = load_u32(bytes + 4, order);
  // The value field is copied as raw bytes, not converted like the fields before it, because how
  // to swap it depends on the entry's type.
  std::copy_n(bytes + 8, 4, entry.value);
  entry.position = position;
  return entry;
}

std::vector<TagCase> identity_cases() {
  return {
      {"DNGVersion forms the version, first byte highest, and makes the record",
       [](TiffIfd& ifd, ByteOrder) { mark_dng(ifd); },
       [](RecordOnBytes& r) {
         // The four version bytes 1, 4, 0, 0 are joined with the first on top: 1 << 24 plus 4 <<
         // 16 gives 0x01040000, so versions can be compared as plain numbers.
         EXPECT_EQ(r.info()->dng.dng_version, 0x01040000);
         dng(r);
       }},
      {"UniqueCameraModel loses the blanks at its end",
       [](TiffIfd& ifd, ByteOrder) {
         mark_dng(ifd);
         ifd.set_ascii(TiffTag::kUniqueCameraModel, "Ostravel One  ");
       },
       [](RecordOnBytes& r) { EXPECT_STREQ(dng(r).unique_camera_model, "Ostravel One"); }},
      {"A UniqueCameraModel of four bytes stands in the value field",
       [](TiffIfd& ifd, ByteOrder) {
         mark_dng(ifd);
         // Three characters and the closing zero make four bytes, which TIFF stores in the entry
         // itself instead of at an offset. Both ways of finding the text must trim it.
         ifd.set_ascii(TiffTag::kUniqueCameraModel, "X1 ");
       },
       [](RecordOnBytes& r) { EXPECT_STREQ(dng(r).unique_camera_model, "X1"); }},
      {"Without DNGVersion a UniqueCameraModel makes no record",
       [](TiffIfd& ifd, ByteOrder) { ifd.set_ascii(TiffTag::kUniqueCameraModel, "Ostravel One"); },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->dng.dng_img_data, nullptr); }},
      {"Tags without a handler are passed over",
       [](TiffIfd& ifd, ByteOrder) {
         mark_dng(ifd);
         ifd.set_ascii(kLocalizedCameraModel, "Localized name");
         // This known tag follows the unhandled one and shows that reading goes on after it.
         ifd.set(TiffTag::kCfaLayout, TiffType::u16, {1});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(dng(r).cfa_layout, 1); }},
      {"CFALayout 1 only stores the code",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kCfaLayout, TiffType::u16, {1}); },
       [](RecordOnBytes& r) {
         // The layout tag creates the DNG record by itself here, without a DNGVersion. The pattern
         // must stay undecided so that other tags can still set it.
         EXPECT_EQ(dng(r).cfa_layout, 1);
         EXPECT_EQ(r.info()->fuji.fuji_width, 0);
         EXPECT_EQ(r.info()->filters, kFiltersUndecided);
       }},
      {"CFALayout 2 is a staggered layout",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kCfaLayout, TiffType::u16, {2}); },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).cfa_layout, 2);
         EXPECT_EQ(r.info()->fuji.fuji_width, 1);
         EXPECT_EQ(r.info()->filters, 0x49494949u);
       }},
      {"CFAPlaneColor renames the planes of the CFA pattern",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {2, 2});
         ifd.set_bytes(TiffTag::kCfaPattern, TiffType::u8, std::vector<uint8_t>{0, 1, 1, 2});
         // The position in this list is the plane and the value is the colour code: code 1 comes
         // first and becomes plane 0, code 0 becomes plane 1, and code 2 stays plane 2.
         ifd.set_bytes(TiffTag::kCfaPlaneColor, TiffType::u8, std::vector<uint8_t>{1, 0, 2});
       },
       [](RecordOnBytes& r) {
         // Codes 0 1 1 2 are planes 1 0 0 2 now.
         EXPECT_EQ(r.info()->filters, 0x81818181u);
         // The filter word above packs two bits per cell, lowest first: planes 1, 0, 0, 2 give 1 +
         // (2 << 6) = 0x81, repeated over the four bytes.
         EXPECT_EQ(r.info()->colors, 3);
         EXPECT_EQ(r.info()->dng.dng_img_data, nullptr);
       }},
  };
}

std::vector<TagCase> level_cases() {
  return {
      {"LinearizationTable at the offset and in place",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kLinearizationTable, TiffType::u16, {0, 100, 65535});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).linearization_table_count, 3u);
         EXPECT_EQ(held(dng(r).linearization_table, 3), (std::vector<uint16_t>{0, 100, 65535}));
       }},
      {"A LinearizationTable of two entries is read from the value field",
       [](TiffIfd& ifd, ByteOrder) {
         // Two SHORTs fill the four bytes of the value field exactly, so the table has to be taken
         // from the entry and not from an offset.
         ifd.set(TiffTag::kLinearizationTable, TiffType::u16, {7, 9});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(held(dng(r).linearization_table, dng(r).linearization_table_count),
                   (std::vector<uint16_t>{7, 9}));
       }},
      {"BlackLevelRepeatDim holds rows and columns",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kBlackLevelRepeatDim, TiffType::u16, {2, 3});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).black_level_repeat_dim[0], 2);
         EXPECT_EQ(dng(r).black_level_repeat_dim[1], 3);
       }},
      {"BlackLevel SHORTs fill only the SHORT array",
       [](TiffIfd& ifd, ByteOrder) {
         // The record has one array for each accepted type, and only the one matching the entry is
         // filled. Code that uses the levels finds the type by looking for the pointer that is not
         // null.
         ifd.set(TiffTag::kBlackLevel, TiffType::u16, {512, 513, 514, 515});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).black_level_count, 4u);
         EXPECT_EQ(held(dng(r).black_level_short, 4), (std::vector<uint16_t>{512, 513, 514, 515}));
         EXPECT_EQ(dng(r).black_level_long, nullptr);
         EXPECT_EQ(dng(r).black_level_rational, nullptr);
       }},
      {"A BlackLevel LONG stands in the value field",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kBlackLevel, TiffType::u32, {70000}); },
       [](RecordOnBytes& r) {
         EXPECT_EQ(held(dng(r).black_level_long, dng(r).black_level_count),
                   std::vector<uint32_t>{70000});
         EXPECT_EQ(dng(r).black_level_short, nullptr);
       }},
      {"BlackLevel RATIONALs fill only the RATIONAL array",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_rationals(TiffTag::kBlackLevel, {{1025, 2}, {1024, 2}});
       },
       [](RecordOnBytes& r) {
         ASSERT_EQ(dng(r).black_level_count, 2u);
         ASSERT_NE(dng(r).black_level_rational, nullptr);
         expect_ratio(dng(r).black_level_rational[1], 1024, 2);
         EXPECT_EQ(dng(r).black_level_short, nullptr);
       }},
      {"A BlackLevel of SSHORTs keeps its count, no values, and the next entry is read",
       [](TiffIfd& ifd, ByteOrder) {
         // Signed SHORTs match none of the three arrays. The count is kept all the same, so a
         // count above zero does not mean there are values: the pointers must be tested too. The
         // delta entry after it proves that the skipped values do not disturb the reading of the
         // next entry.
         ifd.set(TiffTag::kBlackLevel, TiffType::s16, {-3, 4, 5});
         ifd.set_srationals(TiffTag::kBlackLevelDeltaH, {{4, 1}, {8, 1}, {12, 1}});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).black_level_count, 3u);
         EXPECT_EQ(dng(r).black_level_short, nullptr);
         EXPECT_EQ(dng(r).black_level_long, nullptr);
         EXPECT_EQ(dng(r).black_level_rational, nullptr);
         ASSERT_EQ(dng(r).black_level_delta_h_count, 3u);
         expect_ratio(dng(r).black_level_delta_h[2], 12, 1);
       }},
      {"The first BlackLevel of the file stays",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kBlackLevel, TiffType::u16, {64}); },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).black_level_count, 1u);
         EXPECT_EQ(held(dng(r).black_level_short, 1), std::vector<uint16_t>{128});
       },
       [](_QVImageInfo* info) {
         // The preparing function plays the part of an earlier IFD: with a level of 128 already in
         // the record, the 64 in this IFD must be ignored. The colour matrix follows the opposite
         // rule, see ALaterIfdReplacesTheMatrix.
         _DNG_ImageData* data = dng_image_data_for_writing(info);
         data->black_level_count = 1;
         const uint16_t earlier[1] = {128};
         // The source array ends with this function, but the check reads the level later, so the
         // record has to own its copy.
         replace_padded_copy(data->black_level_short, std::span<const uint16_t>(earlier));
       }},
      {"BlackLevelDeltaV of signed values",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_srationals(TiffTag::kBlackLevelDeltaV, {{-3, 2}, {5, 1}});
       },
       [](RecordOnBytes& r) {
         ASSERT_EQ(dng(r).black_level_delta_v_count, 2u);
         expect_ratio(dng(r).black_level_delta_v[0], -3, 2);
       }},
      {"WhiteLevel of three SHORTs at the offset",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kWhiteLevel, TiffType::u16, {4000, 4001, 4002});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).white_level_count, 3u);
         // Four slots are read though three values were given; the unused one must be 0.
         EXPECT_EQ(held(dng(r).white_level, 4), (std::vector<uint32_t>{4000, 4001, 4002, 0}));
       }},
      {"WhiteLevel of five values keeps only the count; the next entry is read",
       [](TiffIfd& ifd, ByteOrder) {
         // Five values are more than the four slots take, so none is stored while the count still
         // says 5. A loop over the white levels must therefore not trust the count alone.
         // DefaultScale is there to show that the next entry is read properly.
         ifd.set(TiffTag::kWhiteLevel, TiffType::u16, {1, 2, 3, 4, 5});
         ifd.set_rationals(TiffTag::kDefaultScale, {{1, 1}, {2, 1}});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).white_level_count, 5u);
         EXPECT_EQ(held(dng(r).white_level, 4), (std::vector<uint32_t>{0, 0, 0, 0}));
         expect_ratio(dng(r).default_scale_v, 2, 1);
       }},
      {"A WhiteLevel LONG stands in the value field",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kWhiteLevel, TiffType::u32, {1u << 20}); },
       [](RecordOnBytes& r) { EXPECT_EQ(dng(r).white_level[0], 1u << 20); }},
  };
}

std::vector<TagCase> crop_cases() {
  return {
      {"DefaultCropOrigin and DefaultCropSize as LONGs",
       [](TiffIfd& ifd, ByteOrder) {
         // Two LONGs need 8 bytes and are stored at an offset, while the two SHORTs of the next
         // case fit the entry. The horizontal value comes first in both tags.
         ifd.set(TiffTag::kDefaultCropOrigin, TiffType::u32, {8, 16});
         ifd.set(TiffTag::kDefaultCropSize, TiffType::u32, {4000, 3000});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).default_crop_origin_h, 8u);
         EXPECT_EQ(dng(r).default_crop_origin_v, 16u);
         EXPECT_EQ(dng(r).default_crop_size_h, 4000u);
         EXPECT_EQ(dng(r).default_crop_size_v, 3000u);
       }},
      {"DefaultCropOrigin and DefaultCropSize as SHORTs in place",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kDefaultCropOrigin, TiffType::u16, {3, 4});
         ifd.set(TiffTag::kDefaultCropSize, TiffType::u16, {600, 400});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).default_crop_origin_v, 4u);
         EXPECT_EQ(dng(r).default_crop_size_h, 600u);
       }},
      {"Rational crop origins need a positive numerator and denominator",
       [](TiffIfd& ifd, ByteOrder) {
         // Both values are unusable: 0/0 has no value, and 0xFFFFFFFB is -5 when taken as a signed
         // number. The origin is set to 9 beforehand, so the expected 0 shows that a bad rational
         // resets it instead of leaving it alone.
         ifd.set_rationals(TiffTag::kDefaultCropOrigin, {{0, 0}, {0xFFFFFFFB, 1}});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).default_crop_origin_h, 0u);
         EXPECT_EQ(dng(r).default_crop_origin_v, 0u);
       },
       [](_QVImageInfo* info) { dng_image_data_for_writing(info)->default_crop_origin_h = 9; }},
      {"A rational crop size of 0/0 leaves the size as it was",
       [](TiffIfd& ifd, ByteOrder) {
         // Unlike the origin, a size without a value keeps what the record held, here 77. The
         // other half of the same entry is still taken: 3000/2 is stored as 1500.
         ifd.set_rationals(TiffTag::kDefaultCropSize, {{0, 0}, {3000, 2}});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).default_crop_size_h, 77u);
         EXPECT_EQ(dng(r).default_crop_size_v, 1500u);
       },
       [](_QVImageInfo* info) { dng_image_data_for_writing(info)->default_crop_size_h = 77; }},
      {"DefaultUserCrop of four RATIONALs",
       [](TiffIfd& ifd, ByteOrder) {
         // The order in the file is top, left, bottom, right. The four values differ so that a
         // mix-up would show.
         ifd.set_rationals(TiffTag::kDefaultUserCrop, {{1, 10}, {2, 10}, {9, 10}, {8, 10}});
       },
       [](RecordOnBytes& r) {
         expect_ratio(dng(r).default_user_crop_top, 1, 10);
         expect_ratio(dng(r).default_user_crop_left, 2, 10);
         expect_ratio(dng(r).default_user_crop_bottom, 9, 10);
         expect_ratio(dng(r).default_user_crop_right, 8, 10);
       }},
      {"DefaultUserCrop of SRATIONALs is ignored",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_srationals(TiffTag::kDefaultUserCrop, {{1, 10}, {2, 10}, {9, 10}, {8, 10}});
       },
       [](RecordOnBytes& r) { expect_ratio(dng(r).default_user_crop_top, 0, 0); }},
      {"DefaultUserCrop of three values is ignored",
       [](TiffIfd& ifd, ByteOrder) {
         // A crop needs its four edges, so a short entry is dropped whole instead of filling the
         // first three.
         ifd.set_rationals(TiffTag::kDefaultUserCrop, {{1, 10}, {2, 10}, {9, 10}});
       },
       [](RecordOnBytes& r) { expect_ratio(dng(r).default_user_crop_top, 0, 0); }},
      {"ActiveArea of LONGs",
       [](TiffIfd& ifd, ByteOrder) {
         // The edges are coordinates and not sizes: rows 26 to 1182 make a height of 1156, columns
         // 152 to 1886 a width of 1734.
         ifd.set(TiffTag::kActiveArea, TiffType::u32, {26, 152, 1182, 1886});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).active_area_top, 26u);
         EXPECT_EQ(dng(r).active_area_left, 152u);
         EXPECT_EQ(dng(r).active_area_bottom, 1182u);
         EXPECT_EQ(dng(r).active_area_right, 1886u);
       }},
      {"ActiveArea of SHORTs is read at the offset",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kActiveArea, TiffType::u16, {1, 2, 30, 40});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).active_area_top, 1u);
         EXPECT_EQ(dng(r).active_area_right, 40u);
       }},
      {"ActiveArea of another type stores nothing",
       [](TiffIfd& ifd, ByteOrder) {
         // The ratios are whole numbers that could be converted, but the area takes only the
         // integer types, and the field keeps its 0.
         ifd.set_rationals(TiffTag::kActiveArea, {{1, 1}, {2, 1}, {3, 1}, {4, 1}});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(dng(r).active_area_bottom, 0u); }},
      {"DefaultScale and BestQualityScale",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_rationals(TiffTag::kDefaultScale, {{3, 2}, {1, 1}});
         ifd.set_rationals(TiffTag::kBestQualityScale, {{2, 1}});
       },
       [](RecordOnBytes& r) {
         expect_ratio(dng(r).default_scale_h, 3, 2);
         expect_ratio(dng(r).best_quality_scale, 2, 1);
       }},
      {"A BestQualityScale that is no single RATIONAL is ignored",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_srationals(TiffTag::kBestQualityScale, {{2, 1}});
       },
       [](RecordOnBytes& r) { expect_ratio(dng(r).best_quality_scale, 0, 0); }},
  };
}

std::vector<TagCase> colour_cases() {
  return {
      {"Colour matrices and calibrations, a short matrix zero-padded to nine",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_srationals(TiffTag::kColorMatrix1, {{6461, 10000},
                                            {-1164, 10000},
                                            {-857, 10000},
                                            {-3825, 10000},
                                            {11597, 10000},
                                            {2534, 10000},
                                            {-416, 10000},
                                            {1540, 10000},
                                            {6039, 10000}});
         // Six values fill the first two rows of three. The rest of the nine are padded with 0/0,
         // so code that divides these ratios has to look at the denominator first.
         ifd.set_srationals(TiffTag::kColorMatrix2, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}});
         ifd.set_srationals(TiffTag::kCameraCalibration1, {{1, 1}});
         ifd.set_srationals(TiffTag::kCameraCalibration2, {{2, 1}});
       },
       [](RecordOnBytes& r) {
         ASSERT_NE(dng(r).color_matrix1, nullptr);
         expect_ratio(dng(r).color_matrix1[1], -1164, 10000);
         expect_ratio(dng(r).color_matrix1[8], 6039, 10000);
         ASSERT_NE(dng(r).color_matrix2, nullptr);
         expect_ratio(dng(r).color_matrix2[5], 11, 12);
         expect_ratio(dng(r).color_matrix2[8], 0, 0);
         expect_ratio(dng(r).camera_calibration1[0], 1, 1);
         expect_ratio(dng(r).camera_calibration2[4], 0, 0);
       }},
      {"AnalogBalance and AsShotNeutral as RATIONALs",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_rationals(TiffTag::kAnalogBalance, {{1, 1}, {1, 1}, {1, 1}});
         ifd.set_rationals(TiffTag::kAsShotNeutral, {{1, 2}, {1, 1}, {4, 5}});
       },
       [](RecordOnBytes& r) {
         expect_ratio(dng(r).analog_balance[2], 1, 1);
         expect_ratio(dng(r).as_shot_neutral[2], 4, 5);
         EXPECT_EQ(dng(r).as_shot_neutral_short, nullptr);
       }},
      {"AsShotNeutral as SHORTs at the offset",
       [](TiffIfd& ifd, ByteOrder) {
         // SHORT values go to an array of their own and the RATIONAL pointer stays null, so a
         // reader has to look at both to find the neutral.
         ifd.set(TiffTag::kAsShotNeutral, TiffType::u16, {512, 1024, 768});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(held(dng(r).as_shot_neutral_short, 3), (std::vector<uint16_t>{512, 1024, 768}));
         EXPECT_EQ(dng(r).as_shot_neutral, nullptr);
       }},
      {"Single rationals of the baseline values",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_rationals(TiffTag::kAsShotWhiteXy, {{3457, 10000}, {3585, 10000}});
         ifd.set_srationals(TiffTag::kBaselineExposure, {{-3, 10}});
         ifd.set_rationals(TiffTag::kBaselineNoise, {{56, 100}});
         ifd.set_rationals(TiffTag::kBaselineSharpness, {{4, 3}});
         // This tag holds a plain LONG among the ratios and is stored as an integer.
         ifd.set(TiffTag::kBayerGreenSplit, TiffType::u32, {250});
         ifd.set_rationals(TiffTag::kLinearResponseLimit, {{1, 1}});
         ifd.set_rationals(TiffTag::kChromaBlurRadius, {{0, 1}});
         ifd.set_rationals(TiffTag::kAntiAliasStrength, {{1, 2}});
         ifd.set_rationals(TiffTag::kShadowScale, {{3, 1}});
       },
       [](RecordOnBytes& r) {
         expect_ratio(dng(r).as_shot_white_y, 3585, 10000);
         expect_ratio(dng(r).baseline_exposure, -3, 10);
         expect_ratio(dng(r).baseline_noise, 56, 100);
         expect_ratio(dng(r).baseline_sharpness, 4, 3);
         EXPECT_EQ(dng(r).bayer_green_split, 250u);
         expect_ratio(dng(r).linear_response_limit, 1, 1);
         // 0/1 is a real value of zero and must stay distinct from the 0/0 of a field never set.
         expect_ratio(dng(r).chroma_blur_radius, 0, 1);
         expect_ratio(dng(r).anti_alias_strength, 1, 2);
         expect_ratio(dng(r).shadow_scale, 3, 1);
       }},
      {"Two missing illuminants become standard light A and D65",
       [](TiffIfd& ifd, ByteOrder) {
         // Code 0 means an unknown light source. The replacement for the first illuminant depends
         // on the second: 0 and 0 become 17 and 21, but 0 and 21 become 23 and 21 in the next
         // case. It can therefore not be settled from the first tag alone.
         ifd.set(TiffTag::kCalibrationIlluminant1, TiffType::u16, {0});
         ifd.set(TiffTag::kCalibrationIlluminant2, TiffType::u16, {0});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).calibration_illuminant1, 17);
         EXPECT_EQ(dng(r).calibration_illuminant2, 21);
       }},
      {"A missing first illuminant beside a given second becomes D50",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kCalibrationIlluminant1, TiffType::u16, {0});
         ifd.set(TiffTag::kCalibrationIlluminant2, TiffType::u16, {21});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).calibration_illuminant1, 23);
         EXPECT_EQ(dng(r).calibration_illuminant2, 21);
       }},
      {"Illuminant codes of 256 and above are no light sources",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kCalibrationIlluminant1, TiffType::u16, {17});
         // 300 is treated like a missing code and replaced by 21, while the valid 17 beside it
         // stays.
         ifd.set(TiffTag::kCalibrationIlluminant2, TiffType::u16, {300});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).calibration_illuminant1, 17);
         EXPECT_EQ(dng(r).calibration_illuminant2, 21);
       }},
      {"ColorimetricReference also marks output-referred data",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kColorimetricReference, TiffType::u16, {1}); },
       [](RecordOnBytes& r) {
         EXPECT_EQ(dng(r).colorimetric_reference, 1);
         EXPECT_EQ(r.info()->dng.is_dng_output_referred, 1);
       }},
  };
}

std::vector<TagCase> record_field_cases() {
  return {
      {"CameraSerialNumber, the LensInfo range and Canon slices make no DNG record",
       [](TiffIfd& ifd, ByteOrder) {
         // These values belong to the general metadata and the Canon part of the record. With no
         // DNGVersion in the IFD, reading them must not create a DNG record as a side effect.
         ifd.set_ascii(TiffTag::kCameraSerialNumber, "033024001432");
         ifd.set_rationals(TiffTag::kLensInfo, {{24, 1}, {105, 1}, {40, 10}, {40, 10}});
         ifd.set(TiffTag::kRawImageSegmentation, TiffType::u16, {2, 1728, 1904});
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.serial_number, "033024001432");
         EXPECT_EQ(r.info()->metadata.min_focal_length[0], 24u);
         EXPECT_EQ(r.info()->metadata.max_focal_length[0], 105u);
         // Focal lengths and apertures are kept as numerator and denominator in elements 0 and 1,
         // so 40/10 stays 40 and 10 and is not turned into 4.
         EXPECT_EQ(r.info()->metadata.max_focal_length_aperture[0], 40u);
         EXPECT_EQ(r.info()->metadata.max_focal_length_aperture[1], 10u);
         EXPECT_EQ(r.info()->canon.cr2_slice[0], 2);
         EXPECT_EQ(r.info()->canon.cr2_slice[2], 1904);
         EXPECT_EQ(r.info()->dng.dng_img_data, nullptr);
       }},
      {"The first serial number and focal range of the file stay",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_ascii(TiffTag::kCameraSerialNumber, "later");
         ifd.set_rationals(TiffTag::kLensInfo, {{24, 1}, {105, 1}, {4, 1}, {4, 1}});
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.serial_number, "first");
         EXPECT_EQ(r.info()->metadata.min_focal_length[0], 50u);
       },
       [](_QVImageInfo* info) {
         // Values set here stand for ones found earlier in the file. The focal length is a
         // complete ratio, 50/1, so that it counts as already known.
         replace_text(info->metadata.serial_number, "first");
         info->metadata.min_focal_length[0] = 50;
         info->metadata.min_focal_length[1] = 1;
       }},
      {"A serial number of count 0 is an empty text",
       [](TiffIfd& ifd, ByteOrder) { ifd.add_raw(TiffTag::kCameraSerialNumber, 2, 0, 0x41424344); },
       [](RecordOnBytes& r) { EXPECT_STREQ(r.info()->metadata.serial_number, ""); }},
  };
}

// Counts far beyond the file: only the values the file holds are taken, and the count says
// how many.
std::vector<TagCase> hostile_cases() {
  return {
      {"A colour matrix claiming four billion values",
       [](TiffIfd& ifd, ByteOrder) {
         // At 8 bytes a value, 0xFFFFFFFF values come to far more than 32 bits can express, so a
         // size worked out in 32 bits would wrap. The two values really present must still arrive.
         ifd.set_srationals(TiffTag::kColorMatrix1, {{1, 2}, {3, 4}}).claim_count(0xFFFFFFFF);
       },
       [](RecordOnBytes& r) {
         ASSERT_NE(dng(r).color_matrix1, nullptr);
         expect_ratio(dng(r).color_matrix1[0], 1, 2);
         expect_ratio(dng(r).color_matrix1[1], 3, 4);
       }},
      {"A linearization table claiming four billion entries",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kLinearizationTable, TiffType::u16, {1, 2, 3, 4}).claim_count(0xFFFFFFFF);
       },
       [](RecordOnBytes& r) {
         // The exact count depends on what follows the table, because bytes behind the four real
         // entries are taken as values up to the end of the file. The upper limit is the file size
         // divided by the 2 bytes of an entry.
         EXPECT_GE(dng(r).linearization_table_count, 4u);
         EXPECT_LE(dng(r).linearization_table_count, r.bytes().size() / 2);
         EXPECT_EQ(held(dng(r).linearization_table, 4), (std::vector<uint16_t>{1, 2, 3, 4}));
       }},
      {"Black-level deltas whose offset lies outside the file",
       [](TiffIfd& ifd, ByteOrder) {
         // Nothing can be read at this offset, so the stored count must be 0 and not the 2 that
         // the entry claims.
         ifd.set_srationals(TiffTag::kBlackLevelDeltaH, {{1, 1}, {2, 1}}).claim_offset(0x7FFFFFF0);
       },
       [](RecordOnBytes& r) { EXPECT_EQ(dng(r).black_level_delta_h_count, 0u); }},
  };
}

// The inherited run() takes a table of cases, and the test parameter supplies the byte order. A
// new tag case goes into the table of its group and needs no test of its own.
class DngTags : public tiff_test::TagTableTest {};

TEST_P(DngTags, IdentityAndLayout) { run(identity_cases()); }
TEST_P(DngTags, Levels) { run(level_cases()); }
TEST_P(DngTags, CropsAndScales) { run(crop_cases()); }
TEST_P(DngTags, Colour) { run(colour_cases()); }
TEST_P(DngTags, RecordFields) { run(record_field_cases()); }
TEST_P(DngTags, CountsBeyondTheFile) { run(hostile_cases()); }

TEST_P(DngTags, ALaterIfdReplacesTheMatrix) {
  TiffBuilder tiff(GetParam());
  TiffIfd& first = tiff.add_ifd();
  mark_dng(first);
  first.set_srationals(TiffTag::kColorMatrix1, {{1, 1}});
  // The second IFD has no DNGVersion, but it writes to the same image record as the first. Its
  // matrix must win, so 2/1 is expected in place of 1/1.
  first.add_next().set_srationals(TiffTag::kColorMatrix1, {{2, 1}});
  RecordOnBytes record(tiff);
  // The chain reader is called directly because the test needs the following IFD read as well as
  // the first.
  read_tiff_ifd_chain(0, record.first_ifd_offset(), record.info());
  expect_ratio(dng(record).color_matrix1[0], 2, 1);
}

// Sony raws carry their own crop and white level in three of the DNG tags when the IFD holds
// the tag 0x7000; the IFD reader's Sony handler sets that mark, here it is set by hand.
TEST_P(DngTags, SonyValuesBehindThe7000Mark) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set(TiffTag::kDefaultCropOrigin, TiffType::u32, {12, 10});
  // The height is 69560, which is over 16 bits; its low half is the 4024 expected below.
  ifd.set(TiffTag::kDefaultCropSize, TiffType::u32, {6048, 0x10000 + 4024});
  ifd.set(TiffTag::kWhiteLevel, TiffType::u16, {16383});
  RecordOnBytes record(tiff);
  TiffImageDataPtr ifd_record = create_tiff_image_data();
  // The pass gets only a plain pointer to the IFD record, so the owner is declared first and
  // outlives it.
  IfdPass pass(record.info(), 0, ifd_record.get());
  pass.sony_7000_mark = true;
  // The handler must report each of the three entries as taken even though, with the mark set,
  // nothing goes into the DNG record.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(handle_dng_tag(pass, entry_of_first_ifd(record, i)));
  EXPECT_EQ(record.info()->geometry.camera_crop_left_trim, 12);
  EXPECT_EQ(record.info()->geometry.camera_crop_top_trim, 10);
  // The size is stored as it stands: the right trim is 6048, not 12 + 6048 = 6060. The bottom trim
  // works the same way.
  EXPECT_EQ(record.info()->geometry.camera_crop_right_trim, 6048);
  EXPECT_EQ(record.info()->geometry.camera_crop_bottom_trim, 4024) << "kept to its low 16 bits";
  EXPECT_EQ(record.info()->sony.sony_white, 16383);
  EXPECT_EQ(record.info()->dng.dng_img_data, nullptr);
}

TEST(DngTagRange, TagsOutsideTheRangeAreLeftToOthers) {
  TiffBuilder tiff;
  tiff.add_ifd();
  RecordOnBytes record(tiff);
  TiffImageDataPtr ifd_record = create_tiff_image_data();
  IfdPass pass(record.info(), 0, ifd_record.get());
  // 0xC5D7 and 0xCD2E are the neighbours just outside the range, and 0x0100 is an ordinary TIFF
  // tag far below it. The result false lets another handler have the entry.
  for (uint16_t tag : {0xC5D7, 0xCD2E, 0x0100}) {
    IfdEntry entry{};
    entry.tag = tag;
    EXPECT_FALSE(handle_dng_tag(pass, entry)) << tag;
  }
  // 0xC5D8 and 0xCD2D are the two ends of the range and belong to it. The entries have a tag but a
  // type and count of 0, so the answer has to depend on the tag alone, whether or not there is
  // anything to store.
  for (uint16_t tag : {0xC5D8, 0xC613, 0xCD2C, 0xCD2D}) {
    IfdEntry entry{};
    entry.tag = tag;
    EXPECT_TRUE(handle_dng_tag(pass, entry)) << tag;
  }
}

// Only the DngTags tests are repeated for both byte orders; DngTagRange is a plain test and runs
// once.
INSTANTIATE_TEST_SUITE_P(BothOrders, DngTags, ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

}  // namespace
