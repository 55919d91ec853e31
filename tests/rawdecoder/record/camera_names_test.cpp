#include <gtest/gtest.h>

#include <string>

#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

class CameraNames : public ::testing::Test {
 protected:
  DefaultedRecord record_;
  _QVImageInfo& info_ = record_.info;
};

struct MakeCase {
  const char* given;
  const char* normalised;
};

class MakeNormalisation : public ::testing::TestWithParam<MakeCase> {};

TEST_P(MakeNormalisation, KeepsTheKnownMakerWord) {
  char make[kNameTextSize] = {};
  copy_text(make, GetParam().given);
  normalise_make(make);
  EXPECT_STREQ(make, GetParam().normalised);
}

INSTANTIATE_TEST_SUITE_P(
    Makes, MakeNormalisation,
    ::testing::Values(MakeCase{"NIKON CORPORATION", "NIKON"}, MakeCase{"Canon", "Canon"},
                      MakeCase{"EASTMAN KODAK COMPANY", "KODAK"},
                      // Konica then no longer matches the word Minolta left behind.
                      MakeCase{"Konica Minolta Camera, Inc.", "Minolta"},
                      MakeCase{"OLYMPUS IMAGING CORP.", "OLYMPUS"},
                      MakeCase{"Phase One A/S", "Phase One"}, MakeCase{"nikon", "nikon"},
                      MakeCase{"SONY", "SONY"}));

TEST_F(CameraNames, NamesOfAFileWithoutMakeAreNotIdentified) {
  copy_text(info_.metadata.model, "X");
  EXPECT_FALSE(settle_camera_names(&info_));
}

TEST_F(CameraNames, DngWithoutNamesBecomesUnknownCamera) {
  info_.dng.is_dng = 1;
  ASSERT_TRUE(settle_camera_names(&info_));
  EXPECT_STREQ(info_.metadata.make, "Unknown");
  EXPECT_STREQ(info_.metadata.model, "Camera");
  ASSERT_NE(info_.metadata.model_for_settings, nullptr);
  EXPECT_STREQ(info_.metadata.model_for_settings, "DNG Unknown Camera");
}

TEST_F(CameraNames, OutputReferredDngNamesItsSettings) {
  copy_text(info_.metadata.make, "Maker");
  copy_text(info_.metadata.model, "M1");
  copy_text(info_.metadata.full_model, "Maker M1 Full");
  info_.dng.is_dng_output_referred = 1;
  replace_text(info_.metadata.model_for_settings, "earlier");
  ASSERT_TRUE(settle_camera_names(&info_));
  EXPECT_STREQ(info_.metadata.model_for_settings, "DNG Output Referred");
  EXPECT_STREQ(info_.metadata.full_make, "Maker");
  EXPECT_STREQ(info_.metadata.full_model, "Maker M1 Full") << "a fuller model name stays";
}

struct CleanUpCase {
  const char* make;
  const char* model;
  const char* clean_make;
  const char* clean_model;
  const char* full_model;  // the display name: the file's model without its trailing blanks
};

class NameCleanUp : public CameraNames, public ::testing::WithParamInterface<CleanUpCase> {};

TEST_P(NameCleanUp, CleansMakeAndModel) {
  copy_text(info_.metadata.make, GetParam().make);
  copy_text(info_.metadata.model, GetParam().model);
  settle_camera_names(&info_);
  clean_up_camera_names(&info_);
  EXPECT_STREQ(info_.metadata.make, GetParam().clean_make);
  EXPECT_STREQ(info_.metadata.model, GetParam().clean_model);
  EXPECT_STREQ(info_.metadata.full_model, GetParam().full_model);
  const std::string make = GetParam().make;
  EXPECT_EQ(info_.metadata.full_make, make.substr(0, make.find_last_not_of(' ') + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameCleanUp,
    ::testing::Values(CleanUpCase{"Canon", "Canon EOS 5D", "Canon", "EOS 5D", "Canon EOS 5D"},
                      CleanUpCase{"Canon", "CanonEOS", "Canon", "CanonEOS", "CanonEOS"},
                      CleanUpCase{"NIKON  ", "D3/X:1   ", "NIKON", "D3_X_1", "D3/X:1"},
                      CleanUpCase{"NIKON CORPORATION", "NIKON D1 ", "NIKON CORPORATION", "NIKON D1",
                                  "NIKON D1"},
                      CleanUpCase{"KODAK", "KODAK DCS Pro 14nx extra words", "Kodak",
                                  "DCS Pro 14", "KODAK DCS Pro 14nx extra words"},
                      CleanUpCase{"", "", "", "", ""}));

TEST_F(CameraNames, CleanUpSettlesSizesCfaAndDngModel) {
  copy_text(info_.metadata.make, "Maker");
  copy_text(info_.metadata.model, "M");
  info_.geometry.raw_width = 4000;
  info_.geometry.raw_height = 3000;
  info_.geometry.width = 3990;
  _DNG_ImageData* dng = dng_image_data_for_writing(&info_);
  ASSERT_NE(dng, nullptr);
  replace_text(dng->unique_camera_model, "Maker M/1:2");
  clean_up_camera_names(&info_);
  EXPECT_EQ(info_.geometry.width, 3990);
  EXPECT_EQ(info_.geometry.height, 3000);
  EXPECT_EQ(info_.filters, kFiltersDefaultBayer);
  EXPECT_STREQ(dng->unique_camera_model, "Maker M_1_2");
}

TEST(NamePrefixes, CompareOverThePrefixLength) {
  EXPECT_TRUE(starts_with("EOS 5D Mark II", "EOS 5D"));
  EXPECT_FALSE(starts_with("eos 5d", "EOS 5D"));
  EXPECT_TRUE(starts_with_any_case("eos 5d", "EOS 5D"));
  EXPECT_FALSE(starts_with("EOS", "EOS 5D"));
}

}  // namespace
