// The X3F container on kit-made files: header, directory, previews, properties, both codings of
// the camera-metadata block, the medium-resolution choice, and files whose sizes lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/identify/x3f_camf_block.h"
#include "rawdecoder/identify/x3f_container.h"
#include "rawdecoder/identify/x3f_properties.h"
#include "rawdecoder/loaders/foveon_loaders.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/rawdecoder/x3f_fixture.h"

namespace {

using x3f_fixtures::Bytes;
using x3f_fixtures::X3fCoding;
using x3f_fixtures::X3fSpec;

struct Parsed {
  explicit Parsed(Bytes file) : bytes(std::move(file)) {
    lend_file_bytes(&record.info, bytes);
    identify_sigma_x3f(&record.info);
  }
  _QVImageInfo* operator->() { return &record.info; }
  Bytes bytes;
  DefaultedRecord record;
};

TEST(X3fContainer, RotationGivesOrientationAndUnknownAnglesKeepIt) {
  struct Case {
    int32_t rotation;
    uint16_t orientation;
  };
  for (const Case c : {Case{0, 1}, Case{90, 6}, Case{180, 3}, Case{270, 8}, Case{45, kExifShortAbsent}}) {
    X3fSpec spec;
    spec.rotation = c.rotation;
    Parsed x3f(x3f_fixtures::write_x3f(spec));
    EXPECT_EQ(x3f->geometry.flip, c.rotation);
    EXPECT_EQ(x3f->metadata.orientation, c.orientation) << c.rotation;
  }
}

TEST(X3fContainer, TrueEngineFileGivesGeometryLoaderPreviewAndShootingData) {
  X3fSpec spec;
  Parsed x3f(x3f_fixtures::write_x3f(spec));
  EXPECT_EQ(x3f->load_raw, load_foveon_true_raw);
  EXPECT_EQ(x3f->geometry.raw_width, spec.width);
  EXPECT_EQ(x3f->geometry.raw_height, spec.height);
  EXPECT_NE(x3f->data_offset, 0);
  EXPECT_EQ(x3f->sigma.is_foveon, 1);
  EXPECT_EQ(x3f->filters, kFiltersNone);
  EXPECT_EQ(x3f->thumbnail.thumb_width, 16);
  EXPECT_EQ(x3f->thumbnail.thumb_height, 8);
  EXPECT_EQ(x3f->thumbnail.thumb_length, 16u * 8 * 3);
  EXPECT_STREQ(x3f->metadata.make, "SIGMA");
  EXPECT_STREQ(x3f->metadata.model, "SIGMA dp2 Quattro");
  ASSERT_NE(x3f->metadata.serial_number, nullptr);
  EXPECT_STREQ(x3f->metadata.serial_number, "93312345");
  EXPECT_EQ(x3f->metadata.iso_speed[0], 100u);
  EXPECT_EQ(x3f->metadata.f_number[0], 5600u);
  EXPECT_EQ(x3f->metadata.aperture[0], 4970u);  // 2 log2(5.6) = 4.97
  EXPECT_EQ(x3f->metadata.exposure_time[0], 50000u);
  EXPECT_EQ(x3f->metadata.shutter_speed[0], 1000000);
  EXPECT_EQ(x3f->metadata.exposure_time[1], 100000u);
  EXPECT_EQ(x3f->metadata.min_focal_length[0], 30000u);
  EXPECT_EQ(x3f->metadata.max_focal_length[0], 30000u);
  // Keep 0..25 x 0..17, active 6..23 x 2..15; this model's trims move 4 to the right.
  EXPECT_EQ(x3f->geometry.left_trim, 2);
  EXPECT_EQ(x3f->geometry.right_trim, 6);
  EXPECT_EQ(x3f->geometry.top_trim, 2);
  EXPECT_EQ(x3f->geometry.bottom_trim, 2);
  EXPECT_EQ(x3f->metadata.light_source, 1);
  EXPECT_FLOAT_EQ(x3f->colour.camera_red, 2.0f);
  EXPECT_FLOAT_EQ(x3f->colour.camera_blue, 1.5f);
}

TEST(X3fContainer, BothMetadataCodingsGiveTheSameRecord) {
  X3fSpec scrambled, predicted;
  predicted.camf_coding = 4;
  Parsed a(x3f_fixtures::write_x3f(scrambled)), b(x3f_fixtures::write_x3f(predicted));
  ASSERT_NE(a->sigma.foveon_cam_to_XYZ_master, nullptr);
  ASSERT_NE(b->sigma.foveon_cam_to_XYZ_master, nullptr);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(a->sigma.foveon_cam_to_XYZ_master[i], b->sigma.foveon_cam_to_XYZ_master[i]);
  }
  EXPECT_FLOAT_EQ(b->sigma.foveon_cam_to_XYZ_master[0], 0.6f);
  EXPECT_EQ(b->sigma.foveon_full_sat[1], 60000);
  EXPECT_EQ(a->geometry.left_trim, b->geometry.left_trim);
  EXPECT_EQ(b->sigma.foveon_dark_top[3], 1);
}

// The metadata block brings the two input profiles offered for Foveon images; without it there
// are none.
TEST(X3fContainer, MetadataBlockBringsTheEmbeddedProfiles) {
  X3fSpec spec;
  Parsed with(x3f_fixtures::write_x3f(spec));
  EXPECT_NE(with->colour.embedded_icc_profile1, nullptr);
  EXPECT_NE(with->colour.embedded_icc_profile2, nullptr);
  ASSERT_NE(with->colour.embedded_pre_profile_matrix2, nullptr);
  EXPECT_EQ(with->colour.embedded_pre_profile_matrix2[4], 1.0f);
  spec.camf_coding = 0;
  Parsed without(x3f_fixtures::write_x3f(spec));
  EXPECT_EQ(without->colour.embedded_icc_profile1, nullptr);
  EXPECT_EQ(without->colour.embedded_icc_profile2, nullptr);
}

TEST(X3fContainer, SmallerRawSectionIsReadAtMediumResolution) {
  X3fSpec spec;
  spec.coding = X3fCoding::kQuattro;
  Parsed x3f(x3f_fixtures::write_x3f(spec));
  EXPECT_EQ(x3f->load_raw, load_foveon_quattro_raw);
  EXPECT_EQ(x3f->sigma.foveon_medium_resolution[0], spec.width);
  EXPECT_EQ(x3f->sigma.foveon_medium_resolution[1], spec.height);
  EXPECT_EQ(x3f->geometry.width, 2 * spec.width);
  EXPECT_EQ(x3f->geometry.raw_height, 2 * spec.height);
  const int32_t trims[4] = {2, 2, 6, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(x3f->sigma.foveon_medium_resolution_trim[i], trims[i]);
  EXPECT_EQ(x3f->geometry.left_trim + x3f->geometry.right_trim + x3f->geometry.top_trim +
                x3f->geometry.bottom_trim,
            0);
}

TEST(X3fContainer, OlderCodingGetsItsLoaderByModel) {
  struct Case {
    std::string model;
    LoadRawFn loader;
  };
  for (const Case& c : {Case{"SIGMA SD9", load_foveon_sd9_raw},
                        Case{"SIGMA SD10", load_foveon_sd9_raw},
                        Case{"SIGMA SD14", load_foveon_sd14_raw}, Case{"SIGMA SD9X", nullptr}}) {
    X3fSpec spec;
    spec.coding = X3fCoding::kSd9;
    spec.model = c.model;
    Parsed x3f(x3f_fixtures::write_x3f(spec));
    EXPECT_EQ(x3f->load_raw, c.loader) << c.model;
    EXPECT_NE(x3f->data_offset, 0);
  }
}

TEST(X3fContainer, PropertiesFollowTheirOrderRules) {
  Bytes props = x3f_fixtures::property_section({{"AP_DESC", "2.8"},
                                                {"APERTURE", "4.0"},
                                                {"LENSARANGE", "5.6 to 2.8"},
                                                {"LENSFRANGE", "50"},
                                                {"AEMODE", "CW"},
                                                {"PMODE", "S"},
                                                {"FLASH", "REDEYE"}});
  DefaultedRecord r;
  X3fShotLabels labels;
  ASSERT_TRUE(read_x3f_properties(props, &r.info, &labels));
  EXPECT_EQ(r.info.metadata.f_number[0], 2800u);  // APERTURE after AP_DESC changes nothing
  EXPECT_EQ(r.info.metadata.min_focal_length_aperture[0], 2800u);
  EXPECT_EQ(r.info.metadata.max_focal_length_aperture[0], 5600u);
  EXPECT_EQ(r.info.metadata.min_focal_length[0], 50000u);
  EXPECT_EQ(r.info.metadata.max_focal_length[0], 50000u);
  EXPECT_EQ(r.info.metadata.metering_mode, 1);
  EXPECT_EQ(r.info.metadata.exposure_program, 4);
  EXPECT_EQ(r.info.metadata.flash, 65);
}

// An f-number below 1 has a negative APEX value, which the unsigned field cannot hold.
TEST(X3fContainer, ApertureWiderThanOneGivesZeroApex) {
  const Bytes props = x3f_fixtures::property_section({{"AP_DESC", "0.5"}});
  DefaultedRecord r;
  X3fShotLabels labels;
  ASSERT_TRUE(read_x3f_properties(props, &r.info, &labels));
  EXPECT_EQ(r.info.metadata.f_number[0], 500u);
  EXPECT_EQ(r.info.metadata.aperture[0], 0u);
}

// Sizes the file cannot hold: a directory that is not in the file, or sections that run past its
// end, refuse the file as truncated (its load refuses it); a file cut in half is not identified.
TEST(X3fContainer, SizesBeyondTheFileAreRefusedAsTruncated) {
  const Bytes good = x3f_fixtures::write_x3f(X3fSpec{});
  const uint32_t directory = uint32_t(good[good.size() - 4]) | uint32_t(good[good.size() - 3]) << 8;
  const uint32_t first = uint32_t(good[directory + 12]) | uint32_t(good[directory + 13]) << 8;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    uint64_t needed;  // 0: the directory is gone
  };
  const Case cases[] = {
      {"directory offset", good.size() - 4, uint32_t(good.size()), 0},
      {"entry count", directory + 8, 0x10000000, 0},
      {"first section length", directory + 16, 0x7FFFFFF0, uint64_t{first} + 0x7FFFFFF0},
      {"first section offset", directory + 12, uint32_t(good.size() - 8), 0},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    x3f_fixtures::set_u32(bytes, c.at, c.value);
    Parsed x3f(bytes);
    EXPECT_EQ(x3f->refusal.reason, RefusalReason::kTruncated) << c.what;
    if (c.needed != 0) {
      EXPECT_EQ(x3f->refusal.needed_bytes, c.needed) << c.what;
    }
  }
  Bytes cut = good;
  cut.resize(cut.size() / 2);
  DefaultedRecord r;
  lend_file_bytes(&r.info, cut);
  EXPECT_EQ(identify_raw_format(&r.info), kStatusNotIdentified);
  EXPECT_STREQ(r.info.refusal.detail, "whose directory, kept at its end, is cut off");
}

// Stubs whose raw image holds no pixels: one without the raw image section, and real cameras'
// files stripped to their tables (every image and metadata section cut to its head). Each names
// its camera at the header's size, with its model's loader, and is refused as holding no image
// data.
TEST(X3fContainer, AStubWithoutItsRawPixelsHoldsNoImageData) {
  X3fSpec sd10;
  sd10.coding = X3fCoding::kSd9;
  sd10.model = "SIGMA SD10";
  sd10.width = 2268;
  sd10.height = 1512;
  sd10.minor_version = 2;
  X3fSpec dp2;
  dp2.model = "SIGMA DP2";
  dp2.width = 2640;
  dp2.height = 1760;
  dp2.camf_coding = 4;
  const auto without_raw_section = [](X3fSpec spec) {
    spec.raw_section = false;
    return x3f_fixtures::write_x3f(spec);
  };
  const struct {
    const char* what;
    Bytes (*write)(X3fSpec);
    const char* detail;
  } kinds[] = {
      {"no raw section", without_raw_section, "whose directory names no raw image"},
      {"stripped", [](X3fSpec spec) { return x3f_fixtures::write_stripped_x3f(spec); },
       "whose raw image section holds no pixel data"},
  };
  for (const auto& kind : kinds) {
    for (const X3fSpec& spec : {sd10, dp2}) {
      SCOPED_TRACE(std::string(kind.what) + " " + spec.model);
      const Bytes bytes = kind.write(spec);
      DefaultedRecord r;
      lend_file_bytes(&r.info, bytes);
      ASSERT_EQ(identify_raw_format(&r.info), kStatusSuccess);
      EXPECT_STREQ(r.info.metadata.make, "SIGMA");
      EXPECT_STREQ(r.info.metadata.full_model, spec.model.c_str());
      EXPECT_EQ(r.info.geometry.raw_width, spec.width);
      EXPECT_EQ(r.info.geometry.raw_height, spec.height);
      EXPECT_EQ(r.info.load_raw,
                spec.coding == X3fCoding::kSd9 ? load_foveon_sd9_raw : load_foveon_true_raw);
      EXPECT_EQ(r.info.refusal.reason, RefusalReason::kNoImageData);
      EXPECT_STREQ(r.info.refusal.detail, kind.detail);
    }
  }
  // Only a file stripped of its raw pixels is read past a section it cannot hold: a stub without
  // its raw image section whose preview claims more rows than it holds is not read.
  X3fSpec stub = dp2;
  stub.raw_section = false;
  Bytes bytes = x3f_fixtures::write_x3f(stub);
  constexpr size_t kPreviewRowBytes = 48 + 24;  // in the first section, after the 40-byte header
  ASSERT_EQ(bytes[kPreviewRowBytes], 48);
  x3f_fixtures::set_u32(bytes, kPreviewRowBytes, 1000);
  Parsed x3f(bytes);
  EXPECT_EQ(x3f->data_offset, 0);
  EXPECT_EQ(x3f->refusal.reason, RefusalReason::kNone);
}

// A property index past the characters, a metadata block claiming more rows than its code
// holds: the file is refused rather than read past its tables.
TEST(X3fContainer, PropertyAndMetadataTablesAreChecked) {
  Bytes props = x3f_fixtures::property_section({{"CAMMODEL", "SIGMA SD14"}});
  x3f_fixtures::set_u32(props, 24, 1000);
  DefaultedRecord r;
  X3fShotLabels labels;
  EXPECT_FALSE(read_x3f_properties(props, &r.info, &labels));

  Bytes block = x3f_fixtures::camf_section(4, {x3f_fixtures::camf_matrix("DarkLevel", {3},
                                                                          x3f_fixtures::shorts({1, 2, 3}))});
  x3f_fixtures::set_u32(block, 24, 0x00FFFFFF);  // rows
  EXPECT_EQ(decode_camf_block(block).result, CamfBlockResult::kBroken);
}

// An odd column count decodes the last column of each row and writes only whole pairs.
TEST(X3fContainer, PredictedMetadataWithOddColumnsWritesPairsOnly) {
  Bytes block = x3f_fixtures::camf_section(4, {});
  x3f_fixtures::set_u32(block, 20, 3);  // columns
  x3f_fixtures::set_u32(block, 24, 2);  // rows
  block.resize(60);
  // Six values of class 0 ("10"): no change from the seed 0x800.
  block.push_back(0b10101010);
  block.push_back(0b10101010);
  const CamfBlock decoded = decode_camf_block(block);
  ASSERT_EQ(decoded.result, CamfBlockResult::kDecoded);
  EXPECT_EQ(decoded.bytes, (Bytes{0x80, 0x08, 0x00, 0x80, 0x08, 0x00, 0, 0, 0}));
}

}  // namespace
