/*
 * Checks how the fields of an image record are filled from DNG files: geometry, crops, colour,
 * levels, data tables, names and the chosen loader. The KitDngs tests describe a small synthetic
 * file in a KitDng, turn it into bytes, and hand those to a DngRecord, whose identify() reads the
 * IFDs and then applies the DNG rules. The RealDngs tests send sample files down the same path, or
 * through the full open entry, and compare the result with tables of expected values. Most checks
 * therefore need identify() to have run first, since it fills the record they look at.
 */
#include "rawdecoder/identify/dng_identification.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/icc/icc_profile.h"
#include "rawdecoder/identify/dng_raw_image.h"
#include "rawdecoder/identify/tiff_identification.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/dng_sdk_loaders.h"
#include "rawdecoder/loaders/vc5_loader.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"
#include "tests/rawdecoder/dng_photometric_codes.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

namespace {

using test_support::ByteOrder;
using test_support::SRational;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using test_support::URational;

// A DNG as converters write it: IFD0 a 16 x 8 RGB preview with the names and colour tags, its
// sub-IFD the raw image (16-bit RGGB strips unless told otherwise).
struct KitDng {
  ByteOrder order = ByteOrder::little;
  int width = 64;
  int height = 48;
  // Bits of one sample, not of a pixel. Uncompressed data rounds it up to whole bytes, so 12 bits
  // take two bytes in the strips.
  int bits = 16;
  int samples = 1;
  // 7 makes bytes() encode a lossless-JPEG tile. Any other value is only written into the tag, and
  // the data stays uncompressed zeros.
  int compression = 1;
  int photometric = kCfa;
  // Has no effect when compression is 7, which writes a single tile of its own. The two tiles each
  // take half the width, so the width should be even.
  bool tiles = false;
  // An empty make or model leaves its tag out of IFD0 altogether.
  std::string make = "Ostravel";
  std::string model = "Kit One";
  // Further entries of IFD0 and of the raw IFD.
  std::function<void(TiffIfd& ifd0, TiffIfd& raw)> extra = [](TiffIfd&, TiffIfd&) {};

  // Builds the file afresh on each call from the current fields, so a test must set them before
  // calling. The data size follows width, height, samples and bits, which keeps the byte counts in
  // step with the tags.
  std::vector<uint8_t> bytes() const {
    TiffBuilder tiff(order);
    TiffIfd& ifd0 = tiff.add_ifd();
    // 1 marks a reduced-size image and 0, set on the raw sub-IFD below, a main image. This is what
    // tells the preview and the raw image apart.
    ifd0.set(TiffTag::kNewSubfileType, TiffType::u32, {1});
    ifd0.set(TiffTag::kImageWidth, TiffType::u32, {16});
    ifd0.set(TiffTag::kImageLength, TiffType::u32, {8});
    ifd0.set(TiffTag::kBitsPerSample, TiffType::u16, {8, 8, 8});
    ifd0.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {2});
    ifd0.set(TiffTag::kSamplesPerPixel, TiffType::u16, {3});
    // Orientation is written here and not in the raw IFD, so a test can see that the value of IFD0
    // survives the reading of the sub-IFD.
    ifd0.set(TiffTag::kOrientation, TiffType::u16, {6});
    ifd0.set_strips({std::vector<uint8_t>(16 * 8 * 3, 0x40)});
    if (!make.empty()) ifd0.set_ascii(TiffTag::kMake, make);
    if (!model.empty()) ifd0.set_ascii(TiffTag::kModel, model);
    const uint8_t version[4] = {1, 4, 0, 0};
    ifd0.set_bytes(TiffTag::kDngVersion, TiffType::u8, version);
    ifd0.set_ascii(TiffTag::kUniqueCameraModel, "Ostravel Kit One");
    // The two matrices differ in their first element, 2 against 1, so a mix-up of ColorMatrix1 and
    // ColorMatrix2 shows in the checks.
    ifd0.set_srationals(TiffTag::kColorMatrix1,
                        {{2, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}});
    ifd0.set_srationals(TiffTag::kColorMatrix2,
                        {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}});
    ifd0.set(TiffTag::kCalibrationIlluminant1, TiffType::u16, {17});
    ifd0.set(TiffTag::kCalibrationIlluminant2, TiffType::u16, {21});
    ifd0.set_rationals(TiffTag::kAsShotNeutral, {{1, 2}, {1, 1}, {4, 5}});
    ifd0.set_srationals(TiffTag::kBaselineExposure, {{-1, 4}});

    TiffIfd& raw = ifd0.add_sub_ifd();
    raw.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
    raw.set(TiffTag::kImageWidth, TiffType::u32, {width});
    raw.set(TiffTag::kImageLength, TiffType::u32, {height});
    // BitsPerSample has one value per sample, so a three-sample image gets {16, 16, 16}.
    raw.set(TiffTag::kBitsPerSample, TiffType::u16, std::vector<int64_t>(samples, bits));
    raw.set(TiffTag::kCompression, TiffType::u16, {compression});
    raw.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {photometric});
    raw.set(TiffTag::kSamplesPerPixel, TiffType::u16, {samples});
    // The mosaic tags belong to CFA images only; a linear raw image is written without them. The
    // pattern bytes 0, 1, 1, 2 are red, green, green, blue, read row by row.
    if (photometric == kCfa) {
      raw.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {2, 2});
      raw.set_bytes(TiffTag::kCfaPattern, TiffType::u8, std::vector<uint8_t>{0, 1, 1, 2});
    }
    raw.set(TiffTag::kBlackLevel, TiffType::u16, {64});
    raw.set(TiffTag::kWhiteLevel, TiffType::u16, {4095});
    // With the defaults this is 64 * 1 * 2 = 128 bytes a row, and 128 * 48 = 6144 for the image.
    const size_t row_bytes = static_cast<size_t>(width) * samples * ((bits + 7) / 8);
    if (compression == 7) {
      // One lossless-JPEG tile: two samples a pixel over half the width, as DNG writers do.
      test_support::LosslessJpegOptions options;
      options.components = {{1, 1, 1, 0}, {2, 1, 1, 0}};
      // Each MCU carries one sample of both components, so 32 MCUs yield the 64 samples of a row.
      // The sample buffer is width * height long, which fits a single-sample image.
      options.mcus_per_line = width / 2;
      options.lines = height;
      const std::vector<uint16_t> samples_in(static_cast<size_t>(width) * height, 0x0800);
      raw.set(TiffTag::kTileWidth, TiffType::u32, {width});
      raw.set(TiffTag::kTileLength, TiffType::u32, {height});
      raw.set_tiles({test_support::encode_lossless_jpeg(options, samples_in)});
    } else if (tiles) {
      raw.set(TiffTag::kTileWidth, TiffType::u32, {width / 2});
      raw.set(TiffTag::kTileLength, TiffType::u32, {height});
      // Half a row times the full height: 64 * 48 = 3072 bytes for each of the two tiles.
      const std::vector<uint8_t> tile(row_bytes / 2 * height, 0);
      raw.set_tiles({tile, tile});
    } else {
      raw.set_strips({std::vector<uint8_t>(row_bytes * height, 0)});
    }
    // Runs after all the standard entries are in place, so a test can add tags, remove them or set
    // them again with other values. Calling it earlier would let the defaults overwrite the test's
    // changes.
    extra(ifd0, raw);
    return tiff.bytes();
  }
};

// A record that walked a file's IFDs and ran the DNG rules on them.
class DngRecord {
 public:
  // The bytes are moved into file_ first and lent from there. Lending the parameter instead would
  // leave the record with a buffer that ends with the constructor.
  explicit DngRecord(std::vector<uint8_t> bytes) : file_(std::move(bytes)) {
    lend_file_bytes(&info(), file_);
  }

  _QVImageInfo& info() { return record_.info; }

  // Order matters: the rules work on what the walk through the IFDs has put in the record. The
  // returned loader is the choice of the rules; the matching routine is checked separately through
  // load_raw.
  DngLoader identify() {
    _QVImageInfo* record = &info();
    read_tiff_file(0, record);
    return apply_dng_rules(record);
  }
  // Meant for use after identify(), as the DNG data hangs off the record by a pointer that is
  // followed here.
  const _DNG_ImageData& dng() {
    EXPECT_NE(info().dng.dng_img_data, nullptr);
    return *info().dng.dng_img_data;
  }

 private:
  // Declared before record_ so that it is destroyed after it; the record works on these bytes for
  // its whole life. Swapping the two members would end the buffer first.
  std::vector<uint8_t> file_;
  DefaultedRecord record_;
};

// Trims are margins counted inward from each edge, in the order left, right, top, bottom. The
// ActiveArea tag holds edges in the order top, left, bottom, right, so {1, 3, 47, 63} in a 64 x 48
// image becomes 3, 64 - 63 = 1, 1 and 48 - 47 = 1.
void expect_trims(const _QVImageInfo& info, int left, int right, int top, int bottom) {
  EXPECT_EQ(info.geometry.left_trim, left);
  EXPECT_EQ(info.geometry.right_trim, right);
  EXPECT_EQ(info.geometry.top_trim, top);
  EXPECT_EQ(info.geometry.bottom_trim, bottom);
}

// These margins are also counted from the edges of the raw image, not from those of the active
// area, so they include the trims.
void expect_camera_crop(const _QVImageInfo& info, int left, int right, int top, int bottom) {
  EXPECT_EQ(info.geometry.camera_crop_left_trim, left);
  EXPECT_EQ(info.geometry.camera_crop_right_trim, right);
  EXPECT_EQ(info.geometry.camera_crop_top_trim, top);
  EXPECT_EQ(info.geometry.camera_crop_bottom_trim, bottom);
}

// Runs every test once per byte order; a test must start from kit() rather than a plain KitDng, or
// both runs would use little-endian files.
class KitDngs : public ::testing::TestWithParam<ByteOrder> {
 protected:
  KitDng kit() const {
    KitDng dng;
    dng.order = GetParam();
    return dng;
  }
};

TEST_P(KitDngs, StrippedCfaImage) {
  DngRecord record(kit().bytes());
  EXPECT_EQ(record.identify(), DngLoader::kCfa);
  const _QVImageInfo& info = record.info();
  EXPECT_EQ(info.load_raw, &load_dng_cfa_raw);
  EXPECT_EQ(info.geometry.raw_width, 64);
  EXPECT_EQ(info.geometry.width, 64);
  EXPECT_EQ(info.geometry.raw_height, 48);
  EXPECT_EQ(info.geometry.height, 48);
  expect_trims(info, 0, 0, 0, 0);
  expect_camera_crop(info, 0, 0, 0, 0);
  // Two bits per cell, lowest first: 0x94 is 10 01 01 00 in binary, which reads 0, 1, 1, 2 from
  // the low end, the RGGB pattern written in the file.
  EXPECT_EQ(info.filters, 0x94949494u);
  EXPECT_EQ(info.levels.black, 64);
  EXPECT_EQ(info.levels.maximum, 4095);
  EXPECT_EQ(info.bits_per_sample, 16);
  EXPECT_EQ(info.samples_per_pixel, 1);
  EXPECT_EQ(info.tiff_data_compression, 1);
  EXPECT_EQ(info.dng.is_dng, 1);
  EXPECT_EQ(info.dng.is_dng_full_image, 0);
  // The multipliers are the reciprocals of AsShotNeutral: 1/2 gives 2, 1 gives 1 and 4/5 gives
  // 1.25.
  EXPECT_FLOAT_EQ(info.colour.camera_red, 2.0f);
  EXPECT_FLOAT_EQ(info.colour.camera_green, 1.0f);
  EXPECT_FLOAT_EQ(info.colour.camera_blue, 1.25f);
  EXPECT_FLOAT_EQ(info.levels.camera_base_exp, -0.25f);
  EXPECT_EQ(info.geometry.xmag, 1.0);
  EXPECT_EQ(info.strip_count, 1);
  ASSERT_NE(info.strip_byte_counts, nullptr);
  EXPECT_EQ(info.strip_byte_counts[0], 64u * 48 * 2);
  EXPECT_EQ(info.tile_count, 0);
  EXPECT_EQ(info.metadata.orientation, 6) << "the raw IFD has none; IFD0's stays";
  EXPECT_EQ(info.thumbnail.thumb_width, 16);
  EXPECT_EQ(info.thumbnail.thumb_height, 8);
  // The preview is the uncompressed strip of IFD0, three bytes a pixel, so its length is 384.
  EXPECT_EQ(info.thumbnail.thumb_length, 16u * 8 * 3);
  EXPECT_EQ(info.thumbnail.thumb_spp, 3);
  EXPECT_EQ(info.thumbnail.thumb_orientation, 6);
  EXPECT_EQ(record.dng().calibration_illuminant1, 17);
  EXPECT_EQ(record.dng().calibration_illuminant2, 21);
  EXPECT_EQ(record.dng().color_matrix1[0].numerator, 2);
  EXPECT_EQ(record.dng().color_matrix2[0].numerator, 1);
  EXPECT_STREQ(info.metadata.make, "Ostravel");
  EXPECT_EQ(info.identification_complete, 1);
  EXPECT_EQ(info.error_code, 0);
}

TEST_P(KitDngs, TiledImageTakesTheTileTables) {
  KitDng dng = kit();
  dng.tiles = true;
  DngRecord record(dng.bytes());
  EXPECT_EQ(record.identify(), DngLoader::kCfa);
  EXPECT_EQ(record.info().tile_count, 2);
  EXPECT_EQ(record.info().tile_width, 32);
  EXPECT_EQ(record.info().tile_height, 48);
  // The data is described by tiles or by strips; with tiles the strip count has to be zero.
  EXPECT_EQ(record.info().strip_count, 0);
  ASSERT_NE(record.info().tile_byte_counts, nullptr);
  EXPECT_EQ(record.info().tile_byte_counts[1], 32u * 48 * 2);
}

TEST_P(KitDngs, LosslessJpegTilesGoToTheToolkitReader) {
  KitDng dng = kit();
  dng.compression = 7;
  DngRecord record(dng.bytes());
  EXPECT_EQ(record.identify(), DngLoader::kSdkCfa);
  EXPECT_EQ(record.info().load_raw, &load_dng_sdk_cfa_raw);
  // The tile spans the whole image. Its JPEG has two components, yet the image still counts as a
  // one-sample mosaic and not as full colour.
  EXPECT_EQ(record.info().tile_count, 1);
  EXPECT_EQ(record.info().tiff_data_compression, 7);
  EXPECT_EQ(record.info().dng.is_dng_full_image, 0);
}

TEST_P(KitDngs, LinearRawImageIsFullColour) {
  KitDng dng = kit();
  dng.photometric = kLinearRaw;
  // Both fields have to change together: the photometric value drops the CFA tags from the file,
  // and the three samples enlarge its rows to match.
  dng.samples = 3;
  DngRecord record(dng.bytes());
  EXPECT_EQ(record.identify(), DngLoader::kRgb);
  EXPECT_EQ(record.info().load_raw, &load_dng_rgb_raw);
  EXPECT_EQ(record.info().dng.is_dng_full_image, 1);
  EXPECT_EQ(record.info().samples_per_pixel, 3);
  EXPECT_EQ(record.info().filters, kFiltersNone) << "no mosaic";
}

TEST_P(KitDngs, OddActiveAreaMovesTheCfaPattern) {
  KitDng dng = kit();
  dng.extra = [](TiffIfd&, TiffIfd& raw) {
    raw.set(TiffTag::kActiveArea, TiffType::u32, {1, 3, 47, 63});
  };
  DngRecord record(dng.bytes());
  record.identify();
  // Row 1, column 3 of the full image is blue, so the pattern read from there is 2, 1, 1, 0.
  // Packed two bits a cell from the low end, that is 00 01 01 10, or 0x16.
  EXPECT_EQ(record.info().filters, 0x16161616u) << "RGGB seen from (1, 3) is BGGR";
  expect_trims(record.info(), 3, 1, 1, 1);
  expect_camera_crop(record.info(), 3, 1, 1, 1);
}

TEST_P(KitDngs, DefaultCropAndUserCropNarrowTheCameraCrop) {
  KitDng dng = kit();
  dng.extra = [](TiffIfd&, TiffIfd& raw) {
    raw.set(TiffTag::kActiveArea, TiffType::u32, {2, 4, 46, 60});
    // The crop origin and size are given horizontal first and count from the corner of the active
    // area: column 4 + 2 = 6 and row 2 + 4 = 6. The user crop on the other hand is in the order
    // top, left, bottom, right, as fractions of the default crop.
    raw.set(TiffTag::kDefaultCropOrigin, TiffType::u32, {2, 4});
    raw.set(TiffTag::kDefaultCropSize, TiffType::u32, {40, 20});
    raw.set_rationals(TiffTag::kDefaultUserCrop, {{1, 4}, {1, 8}, {3, 4}, {7, 8}});
  };
  DngRecord record(dng.bytes());
  record.identify();
  // The trims follow the active area alone; the two crops must not change them.
  expect_trims(record.info(), 4, 4, 2, 2);
  // Default crop: columns 6..46 and rows 6..26; the user crop takes 1/8 of 40 columns and 1/4
  // of 20 rows from each side.
  expect_camera_crop(record.info(), 6 + 5, 64 - 46 + 5, 6 + 5, 48 - 26 + 5);
}

TEST_P(KitDngs, AsShotWhiteXYSeenThroughColorMatrix2) {
  KitDng dng = kit();
  dng.extra = [](TiffIfd& ifd0, TiffIfd&) {
    // Without this the file would hold both forms of the as-shot white, and the white point would
    // not be the only source of the multipliers.
    ifd0.remove(TiffTag::kAsShotNeutral);
    ifd0.set_srationals(TiffTag::kColorMatrix2,
                        {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {2, 1}, {0, 1}, {0, 1}, {0, 1}, {4, 1}});
    ifd0.set_rationals(TiffTag::kAsShotWhiteXy, {{1, 3}, {1, 3}});  // X = Y = Z = 1
  };
  DngRecord record(dng.bytes());
  record.identify();
  // White (1, 1, 1) through the diagonal 1, 2, 4 gives a neutral of (1, 2, 4). The reciprocals,
  // scaled so that the smallest is 1, are 4, 2, 1. ColorMatrix1, still 2, 1, 1 on its diagonal,
  // would give other values.
  EXPECT_FLOAT_EQ(record.info().colour.camera_red, 4.0f);
  EXPECT_FLOAT_EQ(record.info().colour.camera_green, 2.0f);
  EXPECT_FLOAT_EQ(record.info().colour.camera_blue, 1.0f);
}

TEST_P(KitDngs, ScalesMultiply) {
  KitDng dng = kit();
  dng.extra = [](TiffIfd&, TiffIfd& raw) {
    raw.set_rationals(TiffTag::kDefaultScale, {{3, 2}, {1, 1}});
    raw.set_rationals(TiffTag::kBestQualityScale, {{2, 1}});
  };
  DngRecord record(dng.bytes());
  record.identify();
  // DefaultScale has a value per axis and BestQualityScale one for both: 3/2 * 2 = 3 across and 1
  // * 2 = 2 down.
  EXPECT_EQ(record.info().geometry.xmag, 3.0);
  EXPECT_EQ(record.info().geometry.ymag, 2.0);
}

TEST_P(KitDngs, BlackLevelDeltasMoveTheBlack) {
  KitDng dng = kit();
  dng.extra = [](TiffIfd&, TiffIfd& raw) {
    raw.set_srationals(TiffTag::kBlackLevelDeltaH, {{4, 1}, {8, 1}, {12, 1}});
  };
  DngRecord record(dng.bytes());
  record.identify();
  EXPECT_EQ(record.info().levels.black, 64 + 9);
}

TEST_P(KitDngs, WarpRectilinearOfOpcodeList3) {
  // Opcode lists are big-endian whatever the byte order of the file, so the same bytes serve both
  // runs and are stored as untyped data that the builder has no reason to swap.
  std::vector<uint8_t> list = {0, 0, 0, 1, 0, 0, 0, 1,  1, 3, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 68, 0, 0, 0, 1};
  // In order: four radial coefficients, two tangential ones and the two coordinates of the optical
  // centre. The checks below look at the second radial and the second tangential value, which are
  // entries 1 and 5 here.
  const double params[8] = {1.0, -0.01, 0.002, 0, 0.0005, -0.0005, 0.5, 0.5};
  for (double value : params) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting from the top byte down writes big-endian doubles on any host. Eight of them add 64
    // bytes to the 24 above, so the list is 88 bytes long.
    for (int shift = 56; shift >= 0; shift -= 8)
      list.push_back(static_cast<uint8_t>(bits >> shift));
  }
  KitDng dng = kit();
  dng.extra = [&list](TiffIfd&, TiffIfd& raw) {
    raw.set_bytes(TiffTag::kOpcodeList3, TiffType::undefined, list);
  };
  DngRecord record(dng.bytes());
  record.identify();
  ASSERT_EQ(record.info().dng.dng_opcode_list3_length, list.size());
  ASSERT_NE(record.info().dng.dng_warp_data, nullptr);
  EXPECT_EQ(record.info().dng.dng_warp_data->plane_count, 1);
  EXPECT_EQ(record.info().dng.dng_warp_data->radial_coefficients[0][1], -0.01);
  EXPECT_EQ(record.info().dng.dng_warp_data->tangential_coefficients[0][1], -0.0005);
}

TEST_P(KitDngs, TwoMainImagesOfOneSizeTakeTheFirstAndALargerOneReplacesIt) {
  // After the 16-bit sub-IFD the chain holds 8-bit main images of the given widths.
  auto with_main_images = [this](std::vector<int> widths) {
    KitDng dng = kit();
    dng.extra = [widths](TiffIfd& ifd0, TiffIfd&) {
      // Moves along with each new IFD, so that every image is chained after the previous one
      // rather than attached to IFD0 again.
      TiffIfd* last = &ifd0;
      for (int width : widths) {
        last = &last->add_next();
        last->set(TiffTag::kNewSubfileType, TiffType::u32, {0});
        last->set(TiffTag::kImageWidth, TiffType::u32, {width});
        last->set(TiffTag::kImageLength, TiffType::u32, {48});
        last->set(TiffTag::kBitsPerSample, TiffType::u16, {8});
        last->set(TiffTag::kCompression, TiffType::u16, {1});
        last->set_strips({std::vector<uint8_t>(static_cast<size_t>(width) * 48, 1)});
      }
    };
    return dng.bytes();
  };
  // The added image has the same 64 x 48 size but 8 bits; the 16-bit sub-IFD comes first and must
  // stay.
  DngRecord same_size(with_main_images({64}));
  EXPECT_EQ(same_size.identify(), DngLoader::kCfa);
  EXPECT_EQ(same_size.info().bits_per_sample, 16);
  // The 80 x 48 image is larger than both others and wins although it comes last. With 8 bits a
  // sample its strip is 80 * 48 = 3840 bytes, and the loader becomes the 8-bit one.
  DngRecord larger(with_main_images({64, 80}));
  EXPECT_EQ(larger.identify(), DngLoader::kCfa8);
  EXPECT_EQ(larger.info().geometry.raw_width, 80);
  EXPECT_EQ(larger.info().bits_per_sample, 8);
  EXPECT_EQ(larger.info().strip_byte_counts[0], 80u * 48);
}

TEST_P(KitDngs, AdjacentStripsAreReadAsOne) {
  KitDng dng = kit();
  dng.extra = [](TiffIfd&, TiffIfd& raw) {
    // Replaces the single strip from bytes() with strips of 20, 20 and 8 rows. Joined they are
    // 2560 + 2560 + 1024 = 6144 bytes, and the rows per strip must grow to 48 to match.
    raw.set_strips({std::vector<uint8_t>(64 * 2 * 20, 0), std::vector<uint8_t>(64 * 2 * 20, 0),
                    std::vector<uint8_t>(64 * 2 * 8, 0)});
    raw.set(TiffTag::kRowsPerStrip, TiffType::u32, {20});
  };
  DngRecord record(dng.bytes());
  record.identify();
  EXPECT_EQ(record.info().strip_count, 1);
  EXPECT_EQ(record.info().strip_byte_counts[0], 64u * 2 * 48);
  EXPECT_EQ(record.info().rows_per_strip, 48);
}

TEST_P(KitDngs, AsShotProfileEndsInTheFirstSlot) {
  IccProfileHandle srgb = icc_profile_create_srgb();
  // A view into the profile that srgb owns, so the handle has to stay alive until bytes() has run
  // the lambda below.
  const std::span<const uint8_t> profile = icc_profile_bytes(srgb.get());
  KitDng dng = kit();
  dng.extra = [profile](TiffIfd& ifd0, TiffIfd&) {
    ifd0.set_bytes(TiffTag::kAsShotIccProfile, TiffType::undefined, profile);
  };
  const std::vector<uint8_t> file = dng.bytes();
  DefaultedRecord record;
  lend_file_bytes(&record.info, file);
  // Goes through the entry for TIFF-based raw files instead of DngRecord::identify(), so the
  // checks also show that this entry reaches the DNG rules by itself.
  identify_tiff_raw(0, &record.info);
  EXPECT_NE(record.info.colour.embedded_icc_profile1, nullptr);
  EXPECT_NE(record.info.colour.embedded_icc_profile_data1, nullptr);
  EXPECT_EQ(record.info.colour.embedded_icc_profile2, nullptr);
  EXPECT_EQ(record.info.colour.embedded_icc_profile_data2, nullptr);
  EXPECT_EQ(record.info.identification_complete, 1) << "the DNG rules ran";
  EXPECT_EQ(record.info.dng.is_dng, 1);
  EXPECT_EQ(record.info.ifd_count, 0);
}

// Layouts the loaders cannot take: a code, no loader and no names.
TEST_P(KitDngs, UnloadableLayoutsFailWithTheirCode) {
  struct Case {
    const char* name;
    // Alters the default kit before its bytes are built; it may change fields or install an extra
    // of its own.
    std::function<void(KitDng&)> change;
    int32_t error;
  };
  const Case cases[] = {
      {"more than 32 bits", [](KitDng& d) { d.bits = 40; }, kDngTooManyBits},
      {"staggered layout",
       [](KitDng& d) {
         d.extra = [](TiffIfd&, TiffIfd& raw) { raw.set(TiffTag::kCfaLayout, TiffType::u16, {2}); };
       },
       kDngStaggeredLayout},
      {"four samples", [](KitDng& d) { d.samples = 4; }, kDngTooManySamples},
      {"12-bit colour stripes",
       [](KitDng& d) {
         d.bits = 12;
         // Sets the 2 x 2 repeat size again as 1 x 3, which makes the mosaic one of stripes.
         // Together with 12 bits this is the refused combination.
         d.extra = [](TiffIfd&, TiffIfd& raw) {
           raw.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {1, 3});
         };
       },
       kDngStripeNot16Bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitDng dng = kit();
    c.change(dng);
    DngRecord record(dng.bytes());
    EXPECT_EQ(record.identify(), DngLoader::kNone);
    EXPECT_EQ(record.info().error_code, c.error);
    EXPECT_EQ(record.info().load_raw, nullptr);
    // The file does name its make and model, so empty strings here mean that the failure cleared
    // them.
    EXPECT_STREQ(record.info().metadata.make, "");
    EXPECT_STREQ(record.info().metadata.model, "");
  }
}

TEST_P(KitDngs, ActiveAreaOutsideTheImageIsTheWholeImage) {
  KitDng dng = kit();
  dng.extra = [](TiffIfd&, TiffIfd& raw) {
    // Top 10 lies below bottom 5, and right 70 lies beyond the width of 64. The expected area is 0
    // to 48 by 0 to 64.
    raw.set(TiffTag::kActiveArea, TiffType::u32, {10, 0, 5, 70});
    // Columns 60 to 70 leave the 64-wide image, and the height of the crop is 0.
    raw.set(TiffTag::kDefaultCropOrigin, TiffType::u32, {60, 0});
    raw.set(TiffTag::kDefaultCropSize, TiffType::u32, {10, 0});
  };
  DngRecord record(dng.bytes());
  record.identify();
  expect_trims(record.info(), 0, 0, 0, 0);
  EXPECT_EQ(record.dng().active_area_bottom, 48u);
  EXPECT_EQ(record.dng().active_area_right, 64u);
  // A default crop beyond the active area is not used.
  expect_camera_crop(record.info(), 0, 0, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, KitDngs, ::testing::Values(ByteOrder::little, ByteOrder::big),
                         [](const ::testing::TestParamInfo<ByteOrder>& param_info) {
                           // The suffix becomes part of the test name and follows the byte-order
                           // marks at the start of TIFF files, so a failure tells which order it
                           // belongs to.
                           return param_info.param == ByteOrder::little ? "II" : "MM";
                         });

// Real DNG files: the values the files hold (as a metadata reader lists them).
struct RealDng {
  // Relative to the sample directory that sample_path() resolves.
  const char* path;
  const char* make;
  const char* model;
  int32_t raw_width, raw_height;
  std::array<int32_t, 4> camera_crop;  // left, right, top, bottom
  // kFiltersNone in the rows with full_image 1, since a full-colour image has no mosaic.
  uint32_t filters;
  int32_t black, maximum;
  uint16_t bits, samples;
  int32_t compression, full_image;
  // Goes with the compression in this table: 1 takes the plain CFA loader, 7 and 34892 the SDK
  // loaders, and 9 the VC-5 loader.
  DngLoader loader;
  std::array<float, 3> camera;  // as-shot multipliers
  uint16_t illuminant1, illuminant2;
  int32_t color_matrix1_first;  // numerator of ColorMatrix1's first element
  // 0 without a table, otherwise one entry per possible sample value: 4096 for 12 bits and 256 for
  // 8. The rows with a table have a maximum of 65535, not 4095 or 255, as the levels apply to the
  // values after the table.
  uint32_t linearization_entries;
  // One of the two is 0 in each row, depending on how the file splits its data.
  int32_t tiles, strips;
};

// clang-format off
const RealDng kRealDngs[] = {
    {"colorchart.dng", "Canon", "Canon EOS Kiss X4", 1888, 1182, {152, 2, 26, 0}, 0x94949494,
     2056, 15000, 14, 1, 1, 0, DngLoader::kCfa, {2.477f, 1, 1.694254f}, 0, 0, 6461, 0, 0, 1},
    {"IMG_1361.dng", "Apple", "iPhone 12 Pro", 4032, 3024, {0, 0, 0, 0}, kFiltersNone,
     0, 65535, 12, 3, 7, 1, DngLoader::kSdkRgb, {2.227295f, 1, 1.848877f}, 17, 21, 1317655808,
     4096, 64, 0},
    {"camera/blackmagic_pocket4k_ljpeg.dng", "Blackmagic", "Pocket Cinema Camera 4K", 4128,
     2176, {16, 16, 8, 8}, 0x94949494, 512, 65535, 12, 1, 7, 0, DngLoader::kSdkCfa,
     {2.206045f, 1, 1.886792f}, 17, 21, 94953, 4096, 4, 0},
    {"camera/canon_eos6d_lossy_linear.dng", "Canon", "Canon EOS 6D", 1224, 816, {0, 0, 0, 0},
     kFiltersNone, 0, 255, 8, 3, 34892, 1, DngLoader::kSdkRgb, {1, 1.003395f, 1.004291f},
     17, 21, 7546, 0, 6, 0},
    {"camera/nikon_d90_linearraw_ljpeg.dng", "NIKON CORPORATION", "NIKON D90", 1328, 2000,
     {0, 0, 0, 0}, kFiltersNone, 0, 65535, 8, 3, 7, 1, DngLoader::kSdkRgb,
     {1.000045f, 1, 1.00004f}, 23, 0, 19625, 256, 63, 0},
    {"camera/gopro_fusion.gpr", "GoPro", "FUSION", 3104, 3000, {0, 0, 0, 0}, 0x94949494, 0,
     16383, 16, 1, 9, 0, DngLoader::kVc5, {2.026367f, 1, 1.647949f}, 3, 23, 18331, 0, 1, 0},
    {"camera/gopro_hero7.gpr", "GoPro", "HERO7 Black", 4000, 3000, {0, 0, 0, 0}, 0x94949494, 0,
     16383, 16, 1, 9, 0, DngLoader::kVc5, {1.722656f, 1, 2.066406f}, 3, 23, 18331, 0, 1, 0},
};
// clang-format on

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators copy every byte, where formatted input would skip whitespace. A file
  // that cannot be opened yields an empty vector, so callers check that the sample exists first.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RealDngs, IdentifyWithTheValuesTheFilesHold) {
  for (const RealDng& expected : kRealDngs) {
    SCOPED_TRACE(expected.path);
    const std::filesystem::path path = test_support::sample_path(expected.path);
    // GTEST_SKIP returns from the whole test, not just from this pass of the loop, so rows after
    // an absent sample are not compared.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "sample file not available: " << path;
    DngRecord record(file_bytes(path));
    EXPECT_EQ(record.identify(), expected.loader);
    const _QVImageInfo& info = record.info();
    EXPECT_STREQ(info.metadata.make, expected.make);
    EXPECT_STREQ(info.metadata.model, expected.model);
    EXPECT_EQ(info.geometry.raw_width, expected.raw_width);
    EXPECT_EQ(info.geometry.raw_height, expected.raw_height);
    EXPECT_EQ(info.geometry.camera_crop_left_trim, expected.camera_crop[0]);
    EXPECT_EQ(info.geometry.camera_crop_right_trim, expected.camera_crop[1]);
    EXPECT_EQ(info.geometry.camera_crop_top_trim, expected.camera_crop[2]);
    EXPECT_EQ(info.geometry.camera_crop_bottom_trim, expected.camera_crop[3]);
    EXPECT_EQ(info.filters, expected.filters);
    EXPECT_EQ(info.levels.black, expected.black);
    EXPECT_EQ(info.levels.maximum, expected.maximum);
    EXPECT_EQ(info.bits_per_sample, expected.bits);
    EXPECT_EQ(info.samples_per_pixel, expected.samples);
    EXPECT_EQ(info.tiff_data_compression, expected.compression);
    EXPECT_EQ(info.dng.is_dng_full_image, expected.full_image);
    // The table holds the multipliers as rounded decimals, hence a tolerance instead of an exact
    // comparison.
    EXPECT_NEAR(info.colour.camera_red, expected.camera[0], 1e-5);
    EXPECT_NEAR(info.colour.camera_green, expected.camera[1], 1e-5);
    EXPECT_NEAR(info.colour.camera_blue, expected.camera[2], 1e-5);
    EXPECT_EQ(record.dng().calibration_illuminant1, expected.illuminant1);
    EXPECT_EQ(record.dng().calibration_illuminant2, expected.illuminant2);
    // Stops the test before the next line would index a null matrix.
    ASSERT_NE(record.dng().color_matrix1, nullptr);
    EXPECT_EQ(record.dng().color_matrix1[0].numerator, expected.color_matrix1_first);
    EXPECT_EQ(record.dng().linearization_table_count, expected.linearization_entries);
    EXPECT_EQ(info.tile_count, expected.tiles);
    EXPECT_EQ(info.strip_count, expected.strips);
    EXPECT_EQ(info.error_code, 0);
  }
}

TEST(RealDngs, ThePhoneDngTakesItsMainImageNotTheMaskAndKeepsItsPreviewAndGainMap) {
  OR_REQUIRE_SAMPLE(path, "IMG_1361.dng");
  DngRecord record(file_bytes(path));
  record.identify();
  const _QVImageInfo& info = record.info();
  // Consistent with the table above: 4032 / 504 = 8 and 3024 / 378 = 8 make its 64 tiles.
  EXPECT_EQ(info.tile_width, 504);
  EXPECT_EQ(info.tile_height, 378);
  EXPECT_EQ(info.metadata.orientation, 6);
  EXPECT_EQ(info.thumbnail.thumb_offset, 64104);
  EXPECT_EQ(info.thumbnail.thumb_length, 5364435u);
  EXPECT_EQ(info.thumbnail.thumb_width, 0) << "a JPEG preview";
  EXPECT_EQ(info.thumbnail.thumb_orientation, 6);
  EXPECT_EQ(info.dng.dng_profile_gain_table_map_length, 49408u);
  EXPECT_EQ(record.dng().linearization_table[1], 40);
  EXPECT_NEAR(info.levels.camera_base_exp, -0.3022168f, 1e-6);
}

TEST(RealDngs, OpcodeListsOfTheRealFiles) {
  struct Lists {
    const char* path;
    // Lengths in bytes, with 0 where the record should have no such list.
    uint32_t list1, list2, list3;
  };
  for (const Lists& expected :
       {Lists{"camera/canon_eos6d_lossy_linear.dng", 0, 256, 0},
        Lists{"camera/gopro_hero7.gpr", 0, 8468, 0}, Lists{"camera/gopro_fusion.gpr", 0, 0, 184}}) {
    SCOPED_TRACE(expected.path);
    const std::filesystem::path path = test_support::sample_path(expected.path);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "sample file not available: " << path;
    DngRecord record(file_bytes(path));
    record.identify();
    EXPECT_EQ(record.info().dng.dng_opcode_list1_length, expected.list1);
    EXPECT_EQ(record.info().dng.dng_opcode_list2_length, expected.list2);
    EXPECT_EQ(record.info().dng.dng_opcode_list3_length, expected.list3);
  }
}

TEST(RealDngs, GoProFusionWarpsEachPlane) {
  OR_REQUIRE_SAMPLE(path, "camera/gopro_fusion.gpr");
  DngRecord record(file_bytes(path));
  record.identify();
  const _QVImageInfo& info = record.info();
  EXPECT_EQ(info.data_offset, 6940);
  EXPECT_EQ(info.data_length, 3049444u);
  EXPECT_EQ(info.metadata.orientation, 2);
  ASSERT_NE(info.dng.dng_warp_data, nullptr);
  const _DNG_WarpData& warp = *info.dng.dng_warp_data;
  EXPECT_EQ(warp.warp_model, kWarpModelRectilinear);
  // Fits the 184 bytes expected of this file's third opcode list: 24 of header, 3 planes of 6
  // doubles (144) and 2 doubles (16) for the centre.
  EXPECT_EQ(warp.plane_count, 3);
  EXPECT_NEAR(warp.radial_coefficients[0][0], 1.000374, 1e-6);
  // The middle plane is left at scale 1 while the outer two are slightly enlarged against it. 1.0
  // and 0.5 are exact in binary, so they can be compared without a tolerance.
  EXPECT_EQ(warp.radial_coefficients[1][0], 1.0);
  EXPECT_NEAR(warp.radial_coefficients[2][0], 1.000187, 1e-6);
  EXPECT_EQ(warp.optical_center[0], 0.5);
  EXPECT_EQ(warp.optical_center[1], 0.5);
}

TEST(RealDngs, TheOpenEntryIdentifiesEachAsItsCamera) {
  struct Opened {
    const char* path;
    const char* make;
    // As the open entry reports it, which is not always the text in the file: "Canon EOS 6D"
    // becomes "EOS 6D", and the make "NIKON CORPORATION" becomes "NIKON".
    const char* model;
    LoadRawFn loader;
  };
  const Opened files[] = {
      {"colorchart.dng", "Canon", "EOS Kiss X4", &load_dng_cfa_raw},
      {"IMG_1361.dng", "Apple", "iPhone 12 Pro", &load_dng_sdk_rgb_raw},
      {"camera/blackmagic_pocket4k_ljpeg.dng", "Blackmagic", "Pocket Cinema Camera 4K",
       &load_dng_sdk_cfa_raw},
      {"camera/canon_eos6d_lossy_linear.dng", "Canon", "EOS 6D", &load_dng_sdk_rgb_raw},
      {"camera/nikon_d90_linearraw_ljpeg.dng", "NIKON", "D90", &load_dng_sdk_rgb_raw},
      {"camera/gopro_hero7.gpr", "GoPro", "HERO7 Black", &load_vc5_raw},
  };
  for (const Opened& expected : files) {
    SCOPED_TRACE(expected.path);
    const std::filesystem::path path = test_support::sample_path(expected.path);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "sample file not available: " << path;
    _QVImageInfo info;
    // Each file gets its own record, cleared before opening and released at the end of the pass.
    // The checks in between are EXPECTs, which carry on after a failure, so the release is still
    // reached.
    clear_image_info(&info);
    EXPECT_EQ(open_raw_image(path.c_str(), &info, 0, false, 0, 0, 0, 0), kStatusSuccess);
    EXPECT_STREQ(info.metadata.make, expected.make);
    EXPECT_STREQ(info.metadata.model, expected.model);
    EXPECT_EQ(info.load_raw, expected.loader);
    EXPECT_EQ(info.dng.is_dng, 1);
    release_image_info(&info);
  }
}

TEST(DngLoaderRoutines, EachLoaderOfTheDecoder) {
  EXPECT_EQ(dng_loader_routine(DngLoader::kCfa), &load_dng_cfa_raw);
  EXPECT_EQ(dng_loader_routine(DngLoader::kCfa8), &load_dng_cfa8_raw);
  EXPECT_EQ(dng_loader_routine(DngLoader::kMono), &load_dng_mono_raw);
  EXPECT_EQ(dng_loader_routine(DngLoader::kRgb), &load_dng_rgb_raw);
  EXPECT_EQ(dng_loader_routine(DngLoader::kRgb8), &load_dng_rgb8_raw);
  EXPECT_EQ(dng_loader_routine(DngLoader::kSdkRgb), &load_dng_sdk_rgb_raw);
  EXPECT_EQ(dng_loader_routine(DngLoader::kSdkCfa), &load_dng_sdk_cfa_raw);
  EXPECT_EQ(dng_loader_routine(DngLoader::kVc5), &load_vc5_raw);
  // No loader means a null routine, in line with the null load_raw expected of layouts that fail.
  // A new DngLoader value needs its own line in this test.
  EXPECT_EQ(dng_loader_routine(DngLoader::kNone), nullptr);
}

}  // namespace
