/*
 * Checks what the Olympus rules, and in the last test the Epson rules, make of a record with one
 * single-sample IFD. OrfRecord builds that record and lends it a zeroed file; a test then changes
 * the few fields it is about, calls the rules once and reads the results from the same record. The
 * table covers loader, levels, trims and exposure by make, model, ISO and file size. The single
 * tests cover the sensor id, deep data, crop frames and frames too narrow to use.
 */
#include "rawdecoder/identify/olympus_identification.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/olympus_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/record/tiff_image_data.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// A record as the IFD walk and the maker note leave an ORF: one IFD with a raw strip.
struct OrfRecord : DefaultedRecord {
  // The file size is a parameter because the E-300's loader depends on it; elsewhere the default
  // of 4096 bytes is enough to hold the strip offset of 512.
  OrfRecord(const char* make, const char* model, int32_t width, int32_t height,
            uint64_t file_size = 4096)
      : file(file_size, 0) {
    std::snprintf(info.metadata.make, sizeof info.metadata.make, "%s", make);
    std::snprintf(info.metadata.model, sizeof info.metadata.model, "%s", model);
    TiffImageDataPtr ifd = create_tiff_image_data();
    ifd->width = width;
    ifd->height = height;
    ifd->samples_per_pixel = 1;
    ifd->bits_per_sample = 16;
    ifd->compression = 1;
    ifd->strip_count = 1;
    // The IFD keeps a plain pointer, so ownership passes out of the smart pointer here, and in the
    // same way the record takes the IFD below.
    ifd->strip_offsets = heap_array_zeroed<int64_t>(1).release();
    ifd->strip_offsets[0] = 512;
    info.tiff_img_data[0] = ifd.release();
    info.ifd_count = 1;
    // The table test expects this value back in filters, which shows that the colour layout comes
    // from the Exif pattern.
    info.exif_cfa = 0x94949494;
    // Sixteen times 256, so the 12-bit rows that expect 256 show that the rules replaced it, while
    // the E-1 and the unknown model expect it unchanged.
    info.levels.black = 4096;
    info.metadata.iso_speed[0] = 200;
    lend_file_bytes(&info, file);
  }
  // Runs before the file vector is destroyed, so the base record never holds a pointer to freed
  // bytes.
  ~OrfRecord() { info.file_bytes = nullptr; }

  std::vector<uint8_t> file;
};

struct OlympusCase {
  const char* name;
  // Matters beyond the brand: the same "PEN E-P7" gets trims of 2 and a base exposure under the OM
  // make, but wider trims and an ISO exposure under the Olympus make.
  const char* make;
  const char* model;
  int32_t height;
  uint32_t iso;
  // The E-300 switches at 15 MiB: a file of 15728640 bytes gets the packed loader with maximum
  // 0xFFF, and one byte more gets 16-bit words with 0xFC30.
  uint64_t file_size;
  LoadRawFn loader;
  // Zero means that the row does not check the maximum.
  int32_t maximum;
  int32_t black;
  std::array<int32_t, 4> trims;  // left, right, top, bottom
  // Two separate corrections, each compared on its own, so a value written to the wrong one fails
  // the row.
  float iso_exp, base_exp;
  bool complete;
};

// The E-30 row guards the matching order, since "E-3" is a prefix of "E-30" and has other trims.
// Odd heights are there for the added row: the C5050Z at 101 rows expects a bottom trim of 3, the
// SP350 at 100 rows expects 2.
const OlympusCase kOlympusCases[] = {
    {"E10OddHeight", "OLYMPUS OPTICAL CO.,LTD", "E-10", 101, 200, 4096, load_unpacked_16bit_raw,
     0xFFC0, 16384, {8, 8, 2, 3}, 0, 0, true},
    {"E1AddsOddRow", "OLYMPUS OPTICAL CO.,LTD", "E-1", 101, 200, 4096, load_unpacked_16bit_raw,
     0xFFF0, 4096, {32, 32, 23, 24}, 0, 0, true},
    {"E300AtFifteenMiB", "OLYMPUS IMAGING CORP.", "E-300", 100, 200, 15728640,
     load_olympus_e300_raw, 0xFFF, 256, {37, 38, 28, 28}, 0, 0, true},
    {"E300AboveFifteenMiB", "OLYMPUS IMAGING CORP.", "E-300", 100, 200, 15728641,
     load_unpacked_16bit_raw, 0xFC30, 0, {37, 38, 28, 28}, 0, 0, true},
    {"XZ10", "OLYMPUS IMAGING CORP.", "XZ-10", 100, 200, 4096, load_packed_12bit_dword_le_raw,
     0xFFF, 256, {8, 8, 6, 8}, 0, 0, true},
    {"E420AtIso100", "OLYMPUS IMAGING CORP.", "E-420", 100, 100, 4096,
     load_olympus_compressed_raw, 0xFFF, 256, {36, 36, 32, 32}, 0, 0, true},
    {"E410AtIso100", "OLYMPUS IMAGING CORP.", "E-410", 100, 100, 4096,
     load_olympus_compressed_raw, 0xE4D, 256, {36, 36, 32, 32}, -0.2f, 0, true},
    {"E30BeforeE3", "OLYMPUS IMAGING CORP.", "E-30", 100, 200, 4096, load_olympus_compressed_raw,
     0xFFF, 256, {22, 46, 42, 18}, 0.18f, 0, true},
    {"E3", "OLYMPUS IMAGING CORP.", "E-3", 100, 200, 4096, load_olympus_compressed_raw, 0xFFF,
     256, {42, 30, 26, 38}, 0, 0, true},
    {"EM10MarkIIIPacked", "OLYMPUS CORPORATION", "E-M10MarkIII", 100, 80, 4096,
     load_olympus_compressed_raw, 0xFFF, 256, {2, 2, 2, 2}, -1.12f, 0, true},
    {"EM1MarkIIByIso", "OLYMPUS CORPORATION", "E-M1MarkII", 100, 125, 4096,
     load_olympus_compressed_raw, 0xFFF, 256, {2, 2, 2, 2}, 0, 0.14f, true},
    {"PenByOmIsNewer", "OM Digital Solutions", "PEN E-P7", 100, 200, 4096,
     load_olympus_compressed_raw, 0xFFF, 256, {2, 2, 2, 2}, 0, 0.3f, true},
    {"PenByOlympusIsDefault", "OLYMPUS CORPORATION", "PEN E-P7", 100, 100, 4096,
     load_olympus_compressed_raw, 0xFFF, 256, {22, 46, 42, 18}, -0.83f, 0, true},
    {"C5050ZOddHeight", "OLYMPUS OPTICAL CO.,LTD", "C5050Z", 101, 200, 4096,
     load_olympus_cseries_raw, 0, 256, {8, 8, 3, 3}, 0, 0, true},
    {"SP350", "OLYMPUS IMAGING CORP.", "SP350", 100, 200, 4096, load_olympus_cseries_raw, 0, 256,
     {8, 8, 3, 2}, 0, 0, true},
    {"UnknownModel", "OLYMPUS CORPORATION", "MU-1", 100, 200, 4096, nullptr, 0, 4096,
     {2, 2, 2, 2}, 0, 0, false},
};

class OlympusRules : public ::testing::TestWithParam<OlympusCase> {};

TEST_P(OlympusRules, ChooseLoaderLevelsTrimsAndExposure) {
  const OlympusCase& c = GetParam();
  OrfRecord r(c.make, c.model, 200, c.height, c.file_size);
  // Replaces the constructor's 200 and must come before the rules, which read it: at ISO 100 the
  // E-410 gets -0.2 and a lower maximum.
  r.info.metadata.iso_speed[0] = c.iso;
  apply_olympus_rules(&r.info);
  EXPECT_EQ(r.info.load_raw, c.loader);
  if (c.maximum != 0) {
    EXPECT_EQ(r.info.levels.maximum, c.maximum);
  }
  EXPECT_EQ(r.info.levels.black, c.black);
  EXPECT_EQ((std::array<int32_t, 4>{r.info.geometry.left_trim, r.info.geometry.right_trim,
                                    r.info.geometry.top_trim, r.info.geometry.bottom_trim}),
            c.trims);
  EXPECT_FLOAT_EQ(r.info.levels.camera_iso_exp, c.iso_exp);
  EXPECT_FLOAT_EQ(r.info.levels.camera_base_exp, c.base_exp);
  EXPECT_EQ(r.info.identification_complete != 0, c.complete);
  EXPECT_EQ(r.info.filters, 0x94949494u);
  // An odd height is rounded up to the next even one: 101 becomes 102, while 100 stays.
  EXPECT_EQ(r.info.geometry.raw_height, c.height + (c.height & 1));
}

INSTANTIATE_TEST_SUITE_P(Models, OlympusRules, ::testing::ValuesIn(kOlympusCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(OlympusRules, SensorMidDecidesOm1Exposure) {
  // 699 and 700 lie on either side of the switch, so a comparison that is off by one fails one of
  // the two.
  for (const auto& [mid, exposure] : {std::pair{699, -0.79f}, std::pair{700, 0.37f}}) {
    OrfRecord r("OM Digital Solutions", "OM-1", 200, 100);
    r.info.olympus.olympus_sensor_mid = int16_t(mid);
    apply_olympus_rules(&r.info);
    EXPECT_FLOAT_EQ(r.info.levels.camera_base_exp, exposure) << mid;
  }
}

// Deep data of the newest bodies go to LibRaw; a 14-bit depth scales black by 4.
TEST(OlympusRules, DeepOm3DataGoToLibRaw) {
  OrfRecord r("OM Digital Solutions", "OM-3", 200, 100);
  r.info.olympus.olympus_bit_depth = 14;
  apply_olympus_rules(&r.info);
  EXPECT_EQ(r.info.load_raw, load_olympus_libraw_raw);
  // The depth from the maker note replaces the 16 bits given by the IFD, and the maximum follows
  // as 2^14 - 1.
  EXPECT_EQ(r.info.bits_per_sample, 14);
  EXPECT_EQ(r.info.levels.maximum, 0x3FFF);
  EXPECT_EQ(r.info.levels.black, 1024);
}

// A crop frame reaching the last column but one is moved in to keep a right trim of 2; the
// optical centre follows the left trim.
TEST(OlympusRules, CropFrameKeepsTwoPixelsAndCentreFollowsTrims) {
  OrfRecord r("OLYMPUS CORPORATION", "E-M5", 200, 100);
  r.info.olympus.olympus_crop_frame_left = 10;
  r.info.olympus.olympus_crop_frame_top = 10;
  // The frame edges are inclusive: column 198 of 200 leaves 200 - 198 - 1 = 1 column at the right.
  // Raising that to 2 shifts the frame by one, so the left trim drops from 10 to 9. The bottom
  // edge leaves 100 - 90 - 1 = 9 rows, enough to need no shift.
  r.info.olympus.olympus_crop_frame_right = 198;
  r.info.olympus.olympus_crop_frame_bottom = 90;
  // The block must exist before the rules run, because the optical centre is read back from it.
  replace_block(r.info.dng.dng_warp_data, heap_object_zeroed<_DNG_WarpData>());
  apply_olympus_rules(&r.info);
  EXPECT_EQ(r.info.geometry.camera_crop_right_trim, 2);
  EXPECT_EQ(r.info.geometry.camera_crop_left_trim, 9);
  EXPECT_EQ(r.info.geometry.camera_crop_bottom_trim, 9);
  // Half the 200 columns plus a left trim of 8, as a share of the width: 0.54. The crop's own left
  // trim of 9 plays no part.
  EXPECT_DOUBLE_EQ(r.info.dng.dng_warp_data->optical_center[0], (100.0 + 8) / 200);
}

// A frame narrower than the E-300's cut has no image left: no loader.
TEST(OlympusRules, WidthCutBeyondTheFrameLeavesNoLoader) {
  // The table's E-300 rows are 200 columns wide and do get a loader, so only the width of 20 makes
  // the difference here.
  OrfRecord r("OLYMPUS IMAGING CORP.", "E-300", 20, 100);
  apply_olympus_rules(&r.info);
  EXPECT_EQ(r.info.load_raw, nullptr);
  EXPECT_EQ(r.info.identification_complete, 0);
}

TEST(EpsonRules, Rd1GetsItsPresetsOthersStayOpen) {
  // The model without presets still gets its raw width from the IFD; only completion and the flash
  // multipliers depend on the match.
  for (const auto& [model, complete] : {std::pair{"R-D1s", true}, std::pair{"R-D2", false}}) {
    OrfRecord r("SEIKO EPSON CORP.", model, 3000, 2000);
    r.info.tiff_img_data[0]->subfile_type = 0;
    apply_epson_rules(&r.info);
    EXPECT_EQ(r.info.geometry.raw_width, 3000);
    EXPECT_EQ(r.info.identification_complete != 0, complete) << model;
    if (complete) {
      EXPECT_FLOAT_EQ(r.info.colour.flash_red, 2.24779f);
    }
  }
}

}  // namespace
