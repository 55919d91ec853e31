/*
 * Tests the texts and values drawn from a decoded image's record: exposure, camera name, dates,
 * lens, white balance and lens corrections. The tests fill a few fields of a ClearedRecord, which
 * owns the record for one case, and ask document_metadata for the result. Fields left cleared
 * stand for tags the file lacks, so many cases show which source is tried next when a better one
 * is empty or unusable. Some records are lent pointers to a test's own strings, which have to be
 * taken out before the record is released.
 */
#include "app/metadata/document_metadata.h"

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

using namespace document_metadata;

// A cleared record; the decoder's own clear sets no heap members.
struct ClearedRecord {
  // make_unique zero-fills the struct before the clear, so the heap pointers that the clear leaves
  // alone start out null.
  ClearedRecord() : info(std::make_unique<_QVImageInfo>()) { clear_image_info(info.get()); }
  ~ClearedRecord() { release_image_info(info.get()); }
  std::unique_ptr<_QVImageInfo> info;
};

TEST(DocumentMetadata, StandardExposureTimes) {
  // Times near a standard speed take its name: 1/64 becomes 1/60 and 1/2950 becomes 1/3000, while
  // 1/2900 is too far from 1/3000 and stays. Longer times are written as decimals, 1/3 as 0.3.
  const std::pair<double, const char*> cases[] = {
      {1.0 / 64, "1/60"}, {1.0 / 1024, "1/1000"}, {1.0 / 7, "1/7"},       {0.62, "0.6"},
      {1.0 / 3, "0.3"},   {47, "47.0"},           {1.0 / 2950, "1/3000"}, {1.0 / 2900, "1/2900"}};
  for (const auto& [t, text] : cases) {
    ClearedRecord r;
    r.info->metadata.exposure_time[0] = 1000000;
    // The time is stored as a fraction with a fixed numerator of a million: 1/2950 gives a
    // denominator of 2950000000, which still fits 32 bits, but a time shorter than about 1/4294
    // would not.
    r.info->metadata.exposure_time[1] = static_cast<uint32_t>(std::lround(1000000 / t));
    EXPECT_EQ(shutterSpeed(*r.info), text) << t;
  }
  EXPECT_EQ(standardExposureTime(0), 0);
  EXPECT_NEAR(standardExposureTime(1.0 / 137), 1.0 / 140, 1e-12);  // rounded to a multiple of 10
  ClearedRecord apex;
  // The exposure time stays unset here, so the speed has to come from this APEX value, and it is
  // brought to a standard time just the same.
  apex.info->metadata.shutter_speed[0] = 6;  // 2^-6 = 1/64
  apex.info->metadata.shutter_speed[1] = 1;
  EXPECT_EQ(shutterSpeed(*apex.info), "1/60");
  ClearedRecord none;
  EXPECT_FALSE(shutterSpeed(*none.info));
}

TEST(DocumentMetadata, TextsAndCodeNames) {
  ClearedRecord r;
  _QVImageInfo& i = *r.info;
  // 65535 is the most a 16-bit ISO tag can hold and stands for a speed it cannot express, so the
  // other fields are asked; the next is 0, which leaves 400.
  i.metadata.iso_speed[0] = 65535;
  i.metadata.iso_speed_v23 = 0;
  i.metadata.recommended_exposure_index = 400;
  EXPECT_EQ(isoSpeedText(i), "400");
  // In Exif a numerator with all bits set means infinity and a numerator of 0 means unknown, so
  // neither is shown as a number of metres.
  i.metadata.subj_distance[0] = 4294967295u, i.metadata.subj_distance[1] = 1;
  EXPECT_EQ(distance(i), "Infinity");
  i.metadata.subj_distance[0] = 0;
  EXPECT_EQ(distance(i), "Unknown");
  i.metadata.subj_distance[0] = 2500, i.metadata.subj_distance[1] = 1000;
  EXPECT_EQ(distance(i), "2.50m");
  i.metadata.f_number[0] = 28, i.metadata.f_number[1] = 10;
  EXPECT_EQ(aperture(i), "f/2.8");
  i.metadata.exposure_bias[0] = -2, i.metadata.exposure_bias[1] = 3;
  EXPECT_EQ(exposureBias(i), "-0.7 EV");
  i.metadata.flash = 79;
  EXPECT_EQ(flash(i), "On (auto, red-eye)");
  i.metadata.flash = 2;
  EXPECT_FALSE(flash(i));
  i.metadata.light_source = 12;
  EXPECT_EQ(lightSource(i), "Daylight Flourescent (D 5700-7100K)");
  i.metadata.metering_mode = 255;
  EXPECT_EQ(meteringMode(i), "Other");
  i.metadata.exposure_program = 3;
  EXPECT_EQ(exposureProgram(i), "Aperture Priority");
}

TEST(DocumentMetadata, UniqueCameraModelByMaker) {
  struct Case {
    const char* make;
    const char* model;
    const char* full_model;
    uint32_t canon_id;
    const char* expected;
  };
  // The unknown model id 0x12345678 falls back on the full model, with its trailing space trimmed.
  // Other rows respell the make or put a hyphen into the model, and a make without rules of its
  // own gives the full model as it is.
  const Case cases[] = {
      {"Canon", "EOS 550D", "Canon EOS 550D", 0x80000270, "Canon EOS 550D"},
      {"Canon", "EOS R9", "Canon EOS R9 ", 0x12345678, "Canon EOS R9"},
      {"OLYMPUS", "C5050Z", "C5050Z", 0, "Olympus C-5050Z"},
      {"OLYMPUS", "C7070WZ", "C7070WZ", 0, "Olympus C-7000Z"},
      {"OLYMPUS", "SP350", "SP350", 0, "Olympus SP-350"},
      {"PENTAX", "*ist D", "*ist D", 0, "Pentax *istD"},
      {"NIKON", "D90", "D90", 0, "Nikon D90"},
      {"OM Digital", "OM-1", "OM-1", 0, "OM Digital Solutions OM-1"},
      {"Other", "X", "Full X", 0, "Full X"},
  };
  for (const Case& c : cases) {
    ClearedRecord r;
    std::strncpy(r.info->metadata.make, c.make, sizeof r.info->metadata.make - 1);
    std::strncpy(r.info->metadata.model, c.model, sizeof r.info->metadata.model - 1);
    std::strncpy(r.info->metadata.full_model, c.full_model, sizeof r.info->metadata.full_model - 1);
    r.info->canon.canon_model_id = c.canon_id;
    EXPECT_EQ(dngUniqueCameraModel(*r.info), c.expected) << c.model;
  }
}

// A raw file carrying stray DNG tags counts as DNG; the decoder's DNG mark alone does not.
TEST(DocumentMetadata, DngMeansTheRecordHoldsDngTagValues) {
  const std::pair<bool, int32_t> cases[] = {{true, 0}, {true, 1}, {false, 1}, {false, 0}};
  for (const auto& [tags, mark] : cases) {
    ClearedRecord r;
    // release() hands the block to the record, whose own release in ~ClearedRecord frees it.
    if (tags) r.info->dng.dng_img_data = create_dng_image_data().release();
    r.info->dng.is_dng = mark;
    EXPECT_EQ(isDNG(*r.info), tags) << tags << " " << mark;
  }
}

TEST(DocumentMetadata, PresetsBalanceAndRotation) {
  ClearedRecord r;
  // Preset 12 is read from the shade multipliers. Presets 5 and 3 find none in this record and
  // give no value rather than zeros.
  r.info->colour.shade_red = 2, r.info->colour.shade_green = 1, r.info->colour.shade_blue = 1.5f;
  EXPECT_EQ(getWBPreset(*r.info, 12), (Multipliers{2, 1, 1.5f}));
  EXPECT_FALSE(getWBPreset(*r.info, 5));
  EXPECT_FALSE(getWBPreset(*r.info, 3));
  // Only red is set, so the balance is incomplete and all three channels fall back to 1.
  r.info->colour.camera_analog_balance_red = 0.9f;
  EXPECT_EQ(getAnalogBalance(*r.info), (Multipliers{1, 1, 1}));
  // The temperature is cut, not rounded: 5500.7 gives 5500. A preset without a temperature gives
  // 0.
  r.info->colour.daylight_temperature = 5500.7f;
  EXPECT_EQ(getWBPresetTemperature(*r.info, 5), 5500);
  EXPECT_EQ(getWBPresetTemperature(*r.info, 6), 0);

  // A quarter turn swaps the sides exactly, and an angle as far out as 800 degrees gives an empty
  // size.
  EXPECT_EQ(rotatedSize({6000, 4000}, 90), (QVSize{4000, 6000}));
  EXPECT_EQ(rotatedSize({6000, 4000}, 800), (QVSize{0, 0}));
  // The box around the turned picture: at 100 degrees the cosine is negative, hence its absolute
  // value below, and the width is about 1042 + 3939 = 4981.
  QVSize box = rotatedSize({6000, 4000}, 100);
  const double a = 100 * M_PI / 180;
  EXPECT_NEAR(box.width, 6000 * std::fabs(std::cos(a)) + 4000 * std::sin(a), 1e-9);
}

}  // namespace

namespace {

TEST(DocumentMetadata, CaptureDatesFromTheTextElseARealCaptureTime) {
  struct Case {
    const char* original;
    const char* digitized;
    int64_t timestamp;
    std::optional<std::string> originalText, digitizedText;
  };
  // 1614853807 is 2021-03-04 10:30:07 in UTC, so the text is expected in UTC whatever the
  // machine's time zone. Month 13 and hour 24 are rejected, as are zeros and blanks, and without a
  // usable timestamp to fall back on there is no date.
  const Case cases[] = {
      {"2021:03:04 10:30:07", "2021:03:05 01:02:03", 0, "2021-03-04 10:30:07",
       "2021-03-05 01:02:03"},
      // Each date falls back to the capture time on its own.
      {"2021:03:04 10:30:07", "", 1614853807, "2021-03-04 10:30:07", "2021-03-04 10:30:07"},
      // The mark date tags leave is no time; an unset camera clock writes zeros.
      {"", "", 1, std::nullopt, std::nullopt},
      {"0000:00:00 00:00:00", "    :  :     :  :  ", 0, std::nullopt, std::nullopt},
      {"2021:13:04 10:30:07", "2021:03:04 24:00:00", 0, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ClearedRecord r;
    std::strcpy(r.info->metadata.date_time_org, c.original);
    std::strcpy(r.info->metadata.date_time, c.digitized);
    r.info->metadata.timestamp = c.timestamp;
    EXPECT_EQ(originalDate(*r.info), c.originalText) << c.original;
    EXPECT_EQ(digitizedDate(*r.info), c.digitizedText) << c.digitized;
  }
}

TEST(DocumentMetadata, LensFromItsTextElseFocalLengthsAndApertures) {
  struct Case {
    std::string model, name;
    uint32_t minF[2], maxF[2], minA[2], maxA[2], apex[2];
    std::optional<std::string> lens;
  };
  // The model text comes first, then the lens name, then a text built from focal lengths and
  // apertures. The byte 0xC3 opens a two-byte character, which "(" cannot complete. 104.9 and
  // 105.1 both round to 105 and so give one length instead of a range. A shortest length of 0/1 or
  // 1/4 gives no text.
  const Case cases[] = {
      {"EF24-105mm f/4L IS USM",
       "other",
       {24, 1},
       {105, 1},
       {4, 1},
       {4, 1},
       {0, 0},
       "EF24-105mm f/4L IS USM"},
      {"", "Lens name", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, "Lens name"},
      // Text that is not UTF-8 gives way to the focal text.
      {"Bad \xC3(", "", {18, 1}, {55, 1}, {35, 10}, {56, 10}, {0, 0}, "18-55mm (f/3.5-5.6)"},
      {"", "", {1049, 10}, {1051, 10}, {18, 10}, {18, 10}, {0, 0}, "105mm (f/1.8)"},
      {"", "", {50, 1}, {50, 1}, {14, 10}, {20, 10}, {0, 0}, "50mm (f/1.4-2.0)"},
      {"", "", {70, 1}, {200, 1}, {28, 10}, {28, 10}, {0, 0}, "70-200mm (f/2.8)"},
      // Without focal apertures the APEX largest aperture: 2^(5/2) = f/5.7.
      {"", "", {70, 1}, {300, 1}, {0, 0}, {0, 0}, {5, 1}, "70-300mm (f/5.7)"},
      {"", "", {35, 1}, {35, 1}, {0, 0}, {0, 0}, {0, 0}, "35mm"},
      {"", "", {0, 1}, {35, 1}, {0, 0}, {0, 0}, {0, 0}, std::nullopt},
      {"", "", {1, 4}, {1, 4}, {0, 0}, {0, 0}, {0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    ClearedRecord r;
    _QVImageInfo& i = *r.info;
    std::string model = c.model;
    i.metadata.lens_model = model.empty() ? nullptr : model.data();
    std::strcpy(i.metadata.lens_name_str, c.name.c_str());
    std::memcpy(i.metadata.min_focal_length, c.minF, sizeof c.minF);
    std::memcpy(i.metadata.max_focal_length, c.maxF, sizeof c.maxF);
    std::memcpy(i.metadata.min_focal_length_aperture, c.minA, sizeof c.minA);
    std::memcpy(i.metadata.max_focal_length_aperture, c.maxA, sizeof c.maxA);
    std::memcpy(i.metadata.max_aperture, c.apex, sizeof c.apex);
    EXPECT_EQ(lens(i), c.lens) << c.model << c.name;
    i.metadata.lens_model = nullptr;  // not the record's to free
  }
}

TEST(DocumentMetadata, LensFromTheMakersTables) {
  struct Case {
    const char* make;
    // Read differently by maker: some rows carry a number with the high byte first, {0x01, 0xED}
    // being 493, others a key of all eight bytes. Bytes not given are 0.
    std::array<uint8_t, 8> id;
    uint32_t minF, maxF, minA10;
    std::optional<std::string> lens;
  };
  // Makes match with company words after them, and one is given in lower case. {0, 153} at
  // 70-200mm finds no name and falls back on the focal text. One changed byte is enough to miss an
  // eight-byte key: with 0x0E in the last place a lens is found, with 0x0F it is not.
  const Case cases[] = {
      {"Canon", {0, 1}, 50, 50, 18, "EF 50mm f/1.8"},
      {"Canon", {0, 5}, 35, 70, 35, "EF 35-70mm f/3.5-4.5"},
      // Shared numbers are told apart by focal lengths and apertures.
      {"Canon", {0, 10}, 50, 50, 28, "Sigma 50mm f/2.8 EX"},
      {"Canon", {0, 10}, 50, 50, 25, "EF 50mm f/2.5 Macro"},
      {"Canon", {0, 137}, 18, 250, 35, "Sigma 18-250mm f/3.5-6.3 DC OS HSM"},
      {"Canon", {0, 33}, 50, 50, 14, std::nullopt},
      {"Canon", {0, 153}, 70, 200, 40, "70-200mm (f/4.0)"},
      {"Canon", {0, 0}, 24, 105, 40, "24-105mm (f/4.0)"},
      {"Canon", {0x90, 0}, 24, 105, 40, "24-105mm (f/4.0)"},
      {"NIKON CORPORATION", {1, 0x58, 0x50, 0x50, 0x14, 0x14, 2, 0}, 50, 50, 18,
       "AF Nikkor 50mm f/1.8"},
      {"NIKON", {0x0E, 0x48, 0x5C, 0x81, 0x30, 0x30, 5, 0}, 70, 210, 40, "AF Zoom-Nikkor 70-210mm f/4"},
      {"NIKON", {0x0E, 0x48, 0x5C, 0x81, 0x30, 0x30, 6, 0}, 70, 210, 40, "70-210mm (f/4.0)"},
      {"SONY", {0, 0, 0, 2, 1, 1}, 28, 70, 28, "AF 28-70mm F2.8 G"},
      {"Minolta Co., Ltd.", {0, 0, 0, 1, 1, 1}, 80, 200, 28, "AF 80-200mm F2.8 HS-APO G"},
      {"SONY", {0, 0, 0, 2, 1, 0}, 28, 70, 28, "28-70mm (f/2.8)"},
      {"PENTAX Corporation", {3, 17}, 85, 85, 28, "smc FA SOFT 85mm F2.8"},
      {"RICOH IMAGING", {1, 0}, 50, 50, 20, "K,M Lens"},
      {"PENTAX", {0, 17}, 85, 85, 28, "85mm (f/2.8)"},
      {"OLYMPUS IMAGING CORP.", {0, 9, 5, 0}, 14, 54, 28, "Zuiko Digital 14-54mm F2.8-3.5"},
      {"om digital solutions", {0, 9, 1, 1}, 40, 150, 35, "Zuiko Digital 40-150mm F3.5-4.5"},
      {"FUJIFILM", {0, 1}, 50, 50, 18, "50mm (f/1.8)"},
      // Real lenses past the first rows of each table; a number several lenses share answers
      // the name that says so, and where two rows of a number differ the settled one wins.
      {"Canon", {0x00, 0xED}, 24, 105, 40, "EF 24-105mm f/4L IS USM"},
      {"Canon", {0x01, 0xED}, 500, 500, 40, "EF 500mm f/4L IS II USM or EF 24-105mm f4L IS USM"},
      {"Canon", {0x10, 0x32}, 18, 55, 35, "EF-S 18-55mm f/3.5-5.6 IS STM"},
      {"Canon", {0, 2}, 28, 28, 28, "EF 28mm f/2.8"},
      {"Canon", {0x75, 0x30}, 24, 105, 40, "24-105mm (f/4.0)"},
      {"NIKON CORPORATION", {0xAA, 0x48, 0x37, 0x5C, 0x24, 0x24, 0xC5, 0x0E}, 24, 70, 28,
       "AF-S Nikkor 24-70mm f/2.8E ED VR"},
      {"NIKON CORPORATION", {0, 0, 0, 0, 0, 0, 0xF1, 0x0C}, 0, 0, 0,
       "TC-14E [II] or Sigma APO Tele Converter 1.4x EX DG or Kenko Teleplus PRO 300 DG 1.4x"},
      {"NIKON CORPORATION", {0xAA, 0x48, 0x37, 0x5C, 0x24, 0x24, 0xC5, 0x0F}, 24, 70, 28,
       "24-70mm (f/2.8)"},
      {"SONY", {0, 0, 0, 55, 1, 1}, 18, 55, 35, "Sony DT 18-55mm F3.5-5.6 SAM (SAL1855) or SAM II"},
      {"SONY", {0, 0, 0x77, 0, 1, 1}, 0, 0, 0, "Metabones Canon EF Speed Booster"},
      {"SONY", {0, 0, 0, 0, 1, 1}, 28, 85, 35, "AF 28-85mm F3.5-4.5"},
      {"SONY", {0, 0, 0x27, 0x0F, 1, 1}, 24, 105, 35, "24-105mm (f/3.5)"},
      {"PENTAX", {4, 229}, 18, 55, 35, "smc DA 18-55mm F3.5-5.6 AL II"},
      {"PENTAX", {3, 0}, 18, 55, 35, "SIGMA"},
      {"PENTAX", {4, 200}, 18, 55, 35, "18-55mm (f/3.5)"},
      {"OLYMPUS CORPORATION", {0, 0, 25, 16}, 12, 40, 28, "M.Zuiko Digital ED 12-40mm F2.8 Pro"},
      {"OLYMPUS CORPORATION", {0, 0, 99, 99}, 12, 40, 28, "12-40mm (f/2.8)"},
  };
  for (const Case& c : cases) {
    ClearedRecord r;
    _QVImageInfo& i = *r.info;
    std::strcpy(i.metadata.make, c.make);
    std::copy(c.id.begin(), c.id.end(), i.metadata.lensID);
    i.metadata.min_focal_length[0] = c.minF;
    i.metadata.max_focal_length[0] = c.maxF;
    i.metadata.min_focal_length[1] = i.metadata.max_focal_length[1] = 1;
    // Apertures are in tenths, 28 being f/2.8, with the same value at both ends. A zoom whose name
    // has two apertures is thus found by the first: the f/3.5-4.5 rows match with 3.5 at both
    // ends.
    i.metadata.min_focal_length_aperture[0] = i.metadata.max_focal_length_aperture[0] = c.minA10;
    i.metadata.min_focal_length_aperture[1] = i.metadata.max_focal_length_aperture[1] = 10;
    EXPECT_EQ(lens(i), c.lens) << c.make << " " << int(c.id[1]);
    // The file's own lens text wins over every table.
    std::strcpy(i.metadata.lens_name_str, "Own text");
    EXPECT_EQ(lens(i), "Own text");
  }
}

TEST(DocumentMetadata, CameraLensCorrectionsAndTexts) {
  ClearedRecord r;
  _QVImageInfo& i = *r.info;
  EXPECT_FALSE(hasLensDistortionMetadata(i));
  EXPECT_FALSE(hasLensTCAMetadata(i));
  EXPECT_FALSE(hasLensVignettingMetadata(i));
  EXPECT_EQ(fullModel(i), std::nullopt);
  EXPECT_EQ(focusMode(i), std::nullopt);
  auto warp = heap_object_zeroed<_DNG_WarpData>();
  warp->plane_count = 1;
  // The block is moved into the record, which owns it from then on, so it is changed below through
  // the record and not through `warp`.
  replace_block(i.dng.dng_warp_data, std::move(warp));
  EXPECT_TRUE(hasLensDistortionMetadata(i));
  EXPECT_FALSE(hasLensTCAMetadata(i));  // one set for every colour
  i.dng.dng_warp_data->plane_count = 3;
  EXPECT_TRUE(hasLensTCAMetadata(i));
  // A zeroed block is enough: what counts is that it is there, not its values.
  replace_block(i.dng.dng_vignette_data, heap_object_zeroed<_DNG_VignetteData>());
  EXPECT_TRUE(hasLensVignettingMetadata(i));
  std::strcpy(i.metadata.full_model, "Canon EOS D30");
  EXPECT_EQ(fullModel(i), "Canon EOS D30");
  // Declared after `r` and so destroyed before it, which is why the pointer must not stay in the
  // record.
  std::string mode = "AF-S";
  i.metadata.focus_mode = mode.data();
  EXPECT_EQ(focusMode(i), "AF-S");
  i.metadata.focus_mode = nullptr;  // not the record's to free
}

}  // namespace
