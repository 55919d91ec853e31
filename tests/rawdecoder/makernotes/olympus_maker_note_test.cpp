// The Olympus maker note through the EXIF reader: its header layouts, the Raw Info presets,
// the Camera Settings walk and the Image Processing lens data and levels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rawdecoder/record/lens_correction_data.h"
#include "tests/rawdecoder/makernotes/maker_note_fixture.h"

namespace {

using namespace makernote_test;
using test_support::MakerNoteLayout;

// An "OLYMPUS" note (its own byte order, offsets from its start) in the first IFD.
TiffIfd& olympus_note(TiffBuilder& tiff) {
  const bool little = tiff.order() == ByteOrder::little;
  MakerNoteLayout layout;
  layout.prefix = {'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, uint8_t(little ? 'I' : 'M'),
                   uint8_t(little ? 'I' : 'M'), 3, 0};
  layout.order = tiff.order();
  layout.offsets_from = 0;
  return tiff.add_ifd().set_maker_note_ifd(layout);
}

std::unique_ptr<RecordOnBytes> read_as_olympus(const TiffBuilder& tiff) {
  return read_first_ifd_as_exif(tiff, [](_QVImageInfo* info) {
    copy_text(info->metadata.make, "OLYMPUS CORPORATION");
    copy_text(info->metadata.model, "E-M1");
  });
}

class OlympusNote : public ::testing::TestWithParam<ByteOrder> {};

// Distortion alone is one plane; aberration terms make three, the middle one the distortion's.
// Black levels one apart are one level: 4 x their sum.
TEST_P(OlympusNote, ImageProcessingLensDataAndLevels) {
  TiffBuilder tiff(GetParam());
  TiffIfd& processing = olympus_note(tiff).add_child(0x2040, TiffType::ifd);
  processing.set_floats(0x150A, {0.01f, -0.02f, 0.003f, 1.0f});
  processing.set_floats(0x150C, {0.001f, 0, 0, -0.001f, 0, 0});
  processing.set(0x0600, TiffType::u16, {256, 256, 257, 256});
  processing.set(0x0610, TiffType::u16, {512});
  processing.set(0x1113, TiffType::u16, {10, 20, 4009, 3019});
  processing.set(0x0612, TiffType::u16, {8, 0});
  processing.set(0x0613, TiffType::u16, {4, 0});
  const auto record = read_as_olympus(tiff);
  const _QVImageInfo& i = *record->info();
  ASSERT_NE(i.dng.dng_warp_data, nullptr);
  const _DNG_WarpData& w = *i.dng.dng_warp_data;
  EXPECT_EQ(w.plane_count, 3);
  EXPECT_DOUBLE_EQ(w.radial_coefficients[1][0], 1.0);
  EXPECT_DOUBLE_EQ(w.radial_coefficients[1][1], double(0.01f));
  EXPECT_DOUBLE_EQ(w.radial_coefficients[0][1], double(0.01f) + double(0.001f));
  EXPECT_DOUBLE_EQ(w.radial_coefficients[2][1], double(0.01f) - double(0.001f));
  EXPECT_EQ(i.levels.black, 4100);
  EXPECT_FALSE(i.levels.needs_per_channel_black);
  EXPECT_FLOAT_EQ(i.levels.camera_iso_exp, 1.0f);
  EXPECT_EQ(i.olympus.olympus_crop_frame_left, 18);
  EXPECT_EQ(i.olympus.olympus_crop_frame_top, 24);
  EXPECT_EQ(i.olympus.olympus_crop_frame_right, 4017);
  EXPECT_EQ(i.olympus.olympus_crop_frame_bottom, 3023);
}

// Colour matrices (nine values over 256) are kept for the profiles built after opening: the
// main note's and the Raw Info's into the space their diagonal names (below 1: Adobe RGB), the
// Image Processing ones as the camera settings' colour space says. A matrix whose diagonal is
// not all above 0.5 is kept only by 0x0200 with a colour space set; short entries count for none.
TEST_P(OlympusNote, ColourMatricesAreKeptForTheirProfiles) {
  const std::vector<int64_t> adobe = {230, 13, 13, -26, 282, 0, 0, -26, 282};
  const std::vector<int64_t> srgb = {400, -100, -44, -50, 350, -44, 0, -100, 356};
  const std::vector<int64_t> flat = {100, 0, 0, 0, 100, 0, 0, 0, 100};
  struct Case {
    int64_t colour_space;  // the Camera Settings value, one less than olympusColorSpace
    std::vector<int64_t> main, raw_info, adapted, unadapted;
    bool main_kept, raw_info_kept, adapted_kept, unadapted_kept;
    bool adapted_adobe;
  };
  const Case cases[] = {
      {-1, adobe, srgb, srgb, adobe, true, true, true, true, false},
      {1, flat, flat, flat, flat, false, false, true, false, true},
      {-1, srgb, flat, flat, srgb, true, false, false, true, false},
      {0, {400, -100}, srgb, adobe, {300}, false, true, true, false, false},
  };
  for (const Case& c : cases) {
    TiffBuilder tiff(GetParam());
    TiffIfd& note = olympus_note(tiff);
    note.set(0x1011, TiffType::s16, c.main);
    if (c.colour_space >= 0) {
      note.add_child(0x2020, TiffType::ifd).set(0x0507, TiffType::u16, {c.colour_space});
    }
    TiffIfd& processing = note.add_child(0x2040, TiffType::ifd);
    processing.set(0x0200, TiffType::s16, c.adapted);
    processing.set(0x020E, TiffType::s16, c.unadapted);
    note.add_child(0x3000, TiffType::ifd).set(0x0240, TiffType::s16, c.raw_info);
    const auto record = read_as_olympus(tiff);
    const MakerColourMatrix* kept = record->info()->colour.maker_colour_matrices;
    const auto& main = kept[size_t(MakerMatrixProfile::kOlympusRaw)];
    const auto& raw_info = kept[size_t(MakerMatrixProfile::kOlympusRawInfo)];
    const auto& adapted = kept[size_t(MakerMatrixProfile::kOlympusAdapted)];
    const auto& unadapted = kept[size_t(MakerMatrixProfile::kOlympusUnadapted)];
    EXPECT_EQ(main.present, c.main_kept);
    EXPECT_EQ(raw_info.present, c.raw_info_kept);
    EXPECT_EQ(adapted.present, c.adapted_kept);
    EXPECT_EQ(unadapted.present, c.unadapted_kept);
    if (main.present) {
      EXPECT_EQ(main.adobe_rgb, c.main == adobe);
      for (size_t j = 0; j < 9; ++j) EXPECT_FLOAT_EQ(main.m[j], c.main[j] / 256.0f);
    }
    EXPECT_TRUE(!raw_info.present || raw_info.adobe_rgb == (c.raw_info == adobe));
    EXPECT_TRUE(!adapted.present || adapted.adobe_rgb == c.adapted_adobe);
    EXPECT_TRUE(!unadapted.present || unadapted.adobe_rgb);
  }
}

// Raw Info presets with a daylight red above 10 are all dropped; the as-shot balance stays.
TEST_P(OlympusNote, ImplausibleRawInfoPresetsAreDropped) {
  for (const auto& [daylight, tungsten, kept] :
       {std::tuple{512, 300, true}, std::tuple{3200, 300, false}, std::tuple{512, 0, false}}) {
    TiffBuilder tiff(GetParam());
    TiffIfd& raw_info = olympus_note(tiff).add_child(0x3000, TiffType::ifd);
    raw_info.set(0x0100, TiffType::u16, {600, 400});
    raw_info.set(0x0122, TiffType::u16, {daylight, 400});
    if (tungsten != 0) raw_info.set(0x0123, TiffType::u16, {tungsten, 700});
    raw_info.set(0x0120, TiffType::u16, {700, 300});
    const auto record = read_as_olympus(tiff);
    const _QVImageInfo& i = *record->info();
    EXPECT_FLOAT_EQ(i.colour.camera_red, 600.0f / 256);
    EXPECT_EQ(i.colour.daylight_red > 0, kept) << daylight << " " << tungsten;
    EXPECT_EQ(i.colour.shade_red > 0, kept);
  }
}

// With a thumbnail already given, the Camera Settings walk only takes the colour space.
TEST_P(OlympusNote, CameraSettingsColourSpaceAndShadingSwitch) {
  TiffBuilder tiff(GetParam());
  TiffIfd& note = olympus_note(tiff);
  note.set(0x0100, TiffType::undefined, std::vector<int64_t>(16, 0xFF));
  TiffIfd& settings = note.add_child(0x2020, TiffType::ifd);
  settings.set(0x0101, TiffType::u32, {4000});
  settings.set(0x0102, TiffType::u32, {999});
  settings.set(0x0507, TiffType::u16, {1});
  settings.set(0x050C, TiffType::u16, {0});
  const auto record = read_first_ifd_as_exif(tiff, [](_QVImageInfo* info) {
    copy_text(info->metadata.make, "OLYMPUS CORPORATION");
    info->cameraLensCorrectionVignettingEnabled = true;
  });
  const _QVImageInfo& i = *record->info();
  EXPECT_EQ(i.thumbnail.thumb_length, 16u);
  EXPECT_EQ(i.olympus.olympusColorSpace, 2);
  EXPECT_FALSE(i.cameraLensCorrectionVignettingEnabled);
}

// A balance pair with a zero level would be an infinite or black multiplier: the preset stays
// absent (and the as-shot balance unset), while a sound pair is kept.
TEST_P(OlympusNote, ZeroLevelsLeavePresetsAbsent) {
  TiffBuilder tiff(GetParam());
  TiffIfd& processing = olympus_note(tiff).add_child(0x2040, TiffType::ifd);
  processing.set(0x0100, TiffType::u16, {0, 300});
  processing.set(0x0102, TiffType::u16, {400, 0});
  processing.set(0x010A, TiffType::u16, {512, 384});
  const auto record = read_as_olympus(tiff);
  const _QVImageInfo& i = *record->info();
  EXPECT_EQ(i.colour.camera_red, 0.0f);
  EXPECT_EQ(i.colour.camera_blue, 0.0f);
  EXPECT_EQ(i.colour.tungsten_red, 0.0f);
  EXPECT_EQ(i.colour.tungsten_blue, 0.0f);
  EXPECT_FLOAT_EQ(i.colour.daylight_red, 2.0f);
  EXPECT_FLOAT_EQ(i.colour.daylight_blue, 1.5f);
}

INSTANTIATE_TEST_SUITE_P(Orders, OlympusNote, ::testing::Values(ByteOrder::little, ByteOrder::big));

// An "EPSON" note is a bare directory in the caller's order with the caller's offsets; a
// header the reader does not know leaves the record as it was.
TEST(OlympusNoteHeaders, EpsonIsReadBareAndUnknownHeadersAreIgnored) {
  for (const bool known : {true, false}) {
    TiffBuilder tiff(ByteOrder::big);
    MakerNoteLayout layout;
    layout.prefix = known ? std::vector<uint8_t>{'E', 'P', 'S', 'O', 'N', 0, 1, 0}
                          : std::vector<uint8_t>{'S', 'A', 'N', 'Y', 'O', 0, 1, 0};
    layout.order = ByteOrder::big;
    TiffIfd& note = tiff.add_ifd().set_maker_note_ifd(layout);
    note.set(0x1017, TiffType::u16, {512});
    note.set(0x1018, TiffType::u16, {384});
    const auto record = read_first_ifd_as_exif(
        tiff, [](_QVImageInfo* info) { copy_text(info->metadata.make, "SEIKO EPSON CORP."); });
    EXPECT_FLOAT_EQ(record->info()->colour.camera_red, known ? 2.0f : 0.0f);
    EXPECT_FLOAT_EQ(record->info()->colour.camera_blue, known ? 1.5f : 0.0f);
  }
}

}  // namespace
