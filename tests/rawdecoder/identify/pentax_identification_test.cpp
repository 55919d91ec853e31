/*
 * Checks the shared Pentax and Samsung rules on records that carry one IFD with a strip offset.
 * The table test builds the IFD, hands it to the record, sets the maker note fields, applies the
 * rules and compares loader, trims, filter code, exposure and ISO. Starting values are chosen so
 * that a field the rules leave alone can be told from one they set. The other tests cover the
 * NX1000's split of extra columns, a file without a single-sample IFD, and sizes near the integer
 * limits.
 */
#include "rawdecoder/identify/pentax_identification.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "rawdecoder/loaders/samsung_loaders.h"
#include "rawdecoder/record/tiff_image_data.h"
#include "tests/rawdecoder/bayer_filter_codes.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// Selects the compressed loader for the Pentax models in the table; compression 1 selects 16-bit
// words for the same bodies.
constexpr int32_t kPentaxCompression = 65535;

// One file as the IFD walk and the maker note leave it, and what the rules make of it.
struct PentaxRuleCase {
  const char* name;
  const char* model;
  int32_t compression;
  // Also picks the exposure. The KP at 65535 gets -2.33 and a new ISO, while 819200 leaves the
  // starting exposure as it was.
  uint32_t iso;
  // 7 asks for pixel shift and 6 for HDR. 8 is a multi-shot on the K-1 Mark II but an ordinary
  // compressed file on the K-1.
  int32_t raw_type;
  // Matters for type 7: without it the first frame is loaded alone, with it the frames are merged.
  // The Mark II's type 8 loads the first frame even when this is true.
  bool combine;  // the document's pixel-shift preference
  // Pixel shift needs four and HDR three. With three frames a type 7 file gets no loader, rather
  // than falling back to a single frame.
  int frames;    // multi-shot frame offsets known
  LoadRawFn loader;
  std::array<int32_t, 4> trims;  // left, right, top, bottom
  uint32_t filters;
  float base_exposure;
  bool complete;
  // Has a default so that rows may leave it out; only the KP at 65535 expects a change, to 409600.
  uint32_t iso_after = 0;  // 0: unchanged
};

// clang-format off
const PentaxRuleCase kPentaxCases[] = {
    {"K3Compressed", "PENTAX K-3", kPentaxCompression, 100, 0, false, 0,
     load_pentax_compressed_raw, {16, 48, 16, 16}, kF94, -0.5f, true},
    {"K3UncompressedKeepsExposure", "PENTAX K-3", 1, 100, 0, false, 0, load_unpacked_16bit_raw,
     {16, 48, 16, 16}, kF94, 0.25f, true},
    {"K3Mark3Uncompressed", "PENTAX K-3 Mark III", 1, 3200, 0, false, 0, load_unpacked_16bit_raw,
     {54, 58, 58, 38}, kF94, 1.1f, true},
    {"KpIso65535", "PENTAX KP", kPentaxCompression, 65535, 0, false, 0,
     load_pentax_compressed_raw, {70, 26, 34, 26}, kF94, -2.33f, true, 409600},
    {"KpIso819200KeepsExposure", "PENTAX KP", kPentaxCompression, 819200, 0, false, 0,
     load_pentax_compressed_raw, {70, 26, 34, 26}, kF94, 0.25f, true},
    {"K1ShiftWithoutPreference", "PENTAX K-1", kPentaxCompression, 100, 7, false, 4,
     load_pentax_multi_shot_first_frame_raw, {14, 18, 28, 10}, kF94, -0.51f, true},
    {"K1ShiftMerged", "PENTAX K-1", kPentaxCompression, 100, 7, true, 4,
     load_pentax_pixel_shift_raw, {14, 18, 28, 10}, kF94, -0.51f, true},
    {"K1Type8NotAMultiShot", "PENTAX K-1", kPentaxCompression, 100, 8, true, 4,
     load_pentax_compressed_raw, {14, 18, 28, 10}, kF94, -0.51f, true},
    {"K1Mark2Type8FirstFrame", "PENTAX K-1 Mark II", kPentaxCompression, 100, 8, true, 4,
     load_pentax_multi_shot_first_frame_raw, {14, 18, 28, 10}, kF94, 0.5f, true},
    {"ShiftFrameMissing", "PENTAX K-3", kPentaxCompression, 100, 7, true, 3, nullptr,
     {16, 48, 16, 16}, kF94, -0.5f, true},
    {"HdrThreeFrames", "PENTAX 645Z", kPentaxCompression, 100, 6, false, 3, load_pentax_hdr_raw,
     {58, 70, 10, 6}, kF94, -0.5f, true},
    {"K5Compressed", "PENTAX K-5", kPentaxCompression, 100, 0, false, 0,
     load_pentax_compressed_raw, {0, 0, 0, 0}, kF16, 0.25f, true},
    {"NX1TakesVersion3", "NX1", 32773, 100, 0, false, 0, load_samsung_v3_raw, {0, 0, 0, 0}, kF61,
     0.25f, true},
    {"NX3000TakesVersion2", "NX3000", 32772, 100, 0, false, 0, load_samsung_v2_raw,
     {0, 10, 0, 4}, kF61, 0.25f, true},
    {"NX2000TakesFixedTrims", "NX2000", 32772, 100, 0, false, 0, nullptr, {52, 22, 30, 36}, kF49,
     0.25f, true},
    {"NX100TakesPackedRows", "NX100", 32772, 100, 0, false, 0, load_packed_12bit_rows_raw,
     {21, 91, 14, 54}, kF94, 0.25f, true},
    {"IstD", "PENTAX *ist D", 1, 100, 0, false, 0, load_unpacked_16bit_raw, {16, 16, 8, 8}, kF94,
     0.25f, true},
    {"UnknownLeftOpen", "RICOH GR", 1, 100, 0, false, 0, nullptr, {0, 0, 0, 0}, kF94, 0.25f,
     false},
};
// clang-format on

class PentaxRules : public ::testing::TestWithParam<PentaxRuleCase> {};

TEST_P(PentaxRules, ChooseLoaderTrimsAndLevels) {
  const PentaxRuleCase& c = GetParam();
  DefaultedRecord r;
  _QVImageInfo* info = &r.info;
  // Stays the same for the NX rows, so the Samsung bodies are recognised by model alone.
  std::snprintf(info->metadata.make, sizeof info->metadata.make, "PENTAX");
  std::snprintf(info->metadata.model, sizeof info->metadata.model, "%s", c.model);
  TiffImageDataPtr ifd = create_tiff_image_data();
  ifd->width = 600;
  ifd->height = 400;
  ifd->bits_per_sample = 12;
  // The cast loses nothing: 65535, the largest value in the table, is also the largest that 16
  // bits hold.
  ifd->compression = static_cast<uint16_t>(c.compression);
  const int64_t offsets[] = {4096};
  // 600 * 400 samples at 12 bits take 360000 bytes.
  const uint32_t counts[] = {360000};
  set_tiff_strip_offsets(ifd.get(), offsets);
  set_tiff_strip_byte_counts(ifd.get(), counts);
  // The record owns the IFD from here on, so the smart pointer must give it up and is empty
  // afterwards.
  info->tiff_img_data[0] = ifd.release();
  info->ifd_count = 1;
  info->metadata.iso_speed[0] = c.iso;
  info->pentax.pentax_raw_type = c.raw_type;
  info->do_combine_pixel_shift = c.combine;
  // Fills only the frames a row declares, at 4096, 5096, 6096 and 7096; the first is also the
  // strip's offset.
  for (int i = 0; i < c.frames; ++i)
    info->pentax.pentax_multi_shot_data_offsets[i] = 4096 + i * 1000;
  // The maker note's sensor size (NX3000: 10 columns and 4 rows fewer than stored).
  info->samsung_raw_w = 590;
  // Gives the NX3000 row its trims: 600 - 590 = 10 at the right and 400 - 396 = 4 at the bottom.
  info->samsung_raw_h = 396;
  info->geometry.left_trim = info->geometry.right_trim = info->geometry.top_trim =
      info->geometry.bottom_trim = 0;
  // A marker as well as an input: the K-5 and several NX rows expect another code, the rest expect
  // this one to survive.
  info->filters = kF94;
  // Rows that expect 0.25 back show that the rules left the exposure alone, as for the
  // uncompressed K-3.
  info->levels.camera_base_exp = 0.25f;
  apply_pentax_samsung_rules(info);
  // The offset is taken from the IFD even in rows that end without a loader.
  EXPECT_EQ(info->data_offset, 4096);
  EXPECT_EQ(info->load_raw, c.loader);
  EXPECT_EQ((std::array<int32_t, 4>{info->geometry.left_trim, info->geometry.right_trim,
                                    info->geometry.top_trim, info->geometry.bottom_trim}),
            c.trims);
  EXPECT_EQ(info->filters, c.filters);
  EXPECT_FLOAT_EQ(info->levels.camera_base_exp, c.base_exposure);
  EXPECT_EQ(info->identification_complete != 0, c.complete);
  EXPECT_EQ(info->metadata.iso_speed[0], c.iso_after ? c.iso_after : c.iso);
  // Follows from the IFD's 12 bits and holds for each row, whichever loader was chosen.
  EXPECT_EQ(info->levels.maximum, 4095);
}

INSTANTIATE_TEST_SUITE_P(Models, PentaxRules, ::testing::ValuesIn(kPentaxCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The NX1000's stored width beyond the sensor's is split unevenly from 26 columns on.
TEST(PentaxRules, Nx1000SplitsTheExtraWidth) {
  // With 30 extra columns, 2 go left and the other 28 right. With 25, each side gets 25 / 2 = 12
  // and the odd column is in neither trim.
  for (const auto& [extra, left, right] :
       {std::array<int32_t, 3>{30, 2, 28}, std::array<int32_t, 3>{25, 12, 12}}) {
    DefaultedRecord r;
    std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model, "NX1000");
    TiffImageDataPtr ifd = create_tiff_image_data();
    ifd->width = 600;
    ifd->height = 400;
    const int64_t offsets[] = {4096};
    set_tiff_strip_offsets(ifd.get(), offsets);
    r.info.tiff_img_data[0] = ifd.release();
    r.info.ifd_count = 1;
    // The rules see the extra width only as the IFD's 600 minus this value, 570 or 575 here.
    r.info.samsung_raw_w = 600 - extra;
    r.info.samsung_raw_h = 400;
    r.info.geometry.left_trim = r.info.geometry.right_trim = 0;
    apply_pentax_samsung_rules(&r.info);
    EXPECT_EQ(r.info.geometry.left_trim, left) << extra;
    EXPECT_EQ(r.info.geometry.right_trim, right) << extra;
    EXPECT_EQ(r.info.load_raw, load_unpacked_16bit_raw);
  }
}

// A file whose every IFD holds pixels of several samples has no raw image: no loader, whatever
// the model's rules chose, and the older-camera rules are left out for the models these rules
// know.
TEST(PentaxRules, NoSingleSampleIfdNoLoader) {
  struct Case {
    const char* model;
    bool complete;
  };
  for (const Case& c :
       {Case{"PENTAX K-5", true}, Case{"PENTAX *ist D", true}, Case{"PENTAX Optio 33WR", false}}) {
    DefaultedRecord r;
    std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model, "%s", c.model);
    TiffImageDataPtr ifd = create_tiff_image_data();
    // This alone disqualifies the IFD, since it is the only one in the record and the rules look
    // for one sample per pixel.
    ifd->samples_per_pixel = 3;
    r.info.tiff_img_data[0] = ifd.release();
    r.info.ifd_count = 1;
    apply_pentax_samsung_rules(&r.info);
    EXPECT_EQ(r.info.load_raw, nullptr) << c.model;
    EXPECT_EQ(r.info.geometry.raw_height, 0) << c.model;
    // Completion follows the model and not the loader: the K-5 and the *ist D count as identified
    // although neither can be read.
    EXPECT_EQ(r.info.identification_complete != 0, c.complete) << c.model;
  }
}

}  // namespace

namespace {

// Sizes and trims from a hostile file are summed without overflow and kept in range.
TEST(PentaxRules, HostileSizesStayInRange) {
  DefaultedRecord r;
  std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model, "NX3000");
  TiffImageDataPtr ifd = create_tiff_image_data();
  // Minus the sensor width of -2000000000 this is 4147483631, nearly twice what 32 bits can hold,
  // so the difference has to be taken in a wider type.
  ifd->width = INT32_MAX - 16;
  ifd->height = 400;
  const int64_t offsets[] = {4096};
  set_tiff_strip_offsets(ifd.get(), offsets);
  r.info.tiff_img_data[0] = ifd.release();
  r.info.ifd_count = 1;
  r.info.samsung_raw_w = -2000000000;
  r.info.samsung_raw_h = 400;
  // Adds to the sum, so the clamp must come after the last addition; clamping the difference first
  // and then adding 1000 would overflow.
  r.info.geometry.right_trim = 1000;
  apply_pentax_samsung_rules(&r.info);
  EXPECT_EQ(r.info.geometry.right_trim, INT32_MAX);
  // A trim held at the limit does not withdraw the loader; the choice by model stands.
  EXPECT_EQ(r.info.load_raw, load_samsung_v2_raw);
}

}  // namespace
