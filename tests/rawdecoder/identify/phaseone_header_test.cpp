// Kit-made IIQ files through the open entry: the private header's fields, the names, presets and
// trims of the backs, the preview from the TIFF part, and headers that are not what they claim.
#include "rawdecoder/identify/phaseone_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/phaseone_loaders.h"
#include "rawdecoder/open_raw_image.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"

namespace {

using phaseone_fixtures::ByteOrder;
using phaseone_fixtures::IiqSpec;

struct OpenedIiq {
  explicit OpenedIiq(const std::vector<uint8_t>& file) : bytes(file) {
    clear_image_info(&info);
    status = open_raw_image_on_bytes(bytes, "/kit/file.IIQ", &info, 0, false, 0, 0, 0, 0);
  }
  ~OpenedIiq() { release_image_info(&info); }
  std::vector<uint8_t> bytes;
  _QVImageInfo info;
  int status;
};

std::vector<uint8_t> iiq_file(const IiqSpec& spec) {
  return phaseone_fixtures::write_iiq(spec, phaseone_fixtures::iiq_samples(spec));
}

TEST(PhaseOneHeader, FillsTheRecordInEitherByteOrder) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    IiqSpec spec;
    spec.order = order;
    spec.black = 64;
    spec.split_col = 40;
    spec.split_row = 20;
    spec.iso = 400;
    spec.tag_21a = 77;
    const OpenedIiq iiq(iiq_file(spec));
    const _QVImageInfo& info = iiq.info;
    ASSERT_EQ(iiq.status, kStatusSuccess);
    EXPECT_EQ(info.order, order == ByteOrder::little ? kByteOrderIntel : kByteOrderMotorola);
    EXPECT_STREQ(info.metadata.make, "Phase One");
    EXPECT_STREQ(info.metadata.model, "P45+");
    EXPECT_EQ(info.geometry.raw_width, 84);
    EXPECT_EQ(info.geometry.raw_height, 54);
    EXPECT_EQ(info.geometry.left_margin, 6);
    EXPECT_EQ(info.geometry.top_margin, 3);
    EXPECT_EQ(info.geometry.width, 72);
    EXPECT_EQ(info.geometry.height, 48);
    EXPECT_EQ(info.phase_one.ph1_format, 7);
    EXPECT_EQ(info.phase_one.ph1_black, 64);
    EXPECT_EQ(info.levels.black, 64);
    EXPECT_EQ(info.levels.maximum, 0xFFFF);
    EXPECT_EQ(info.phase_one.ph1_split_col, 34);
    EXPECT_EQ(info.phase_one.ph1_split_row, 17);
    EXPECT_EQ(info.phase_one.ph1_tag_21a, 77);
    EXPECT_EQ(info.metadata.iso_speed[0], 400u);
    EXPECT_FLOAT_EQ(info.colour.camera_red, 2.0f);
    EXPECT_FLOAT_EQ(info.colour.camera_blue, 1.5f);
    EXPECT_EQ(info.load_raw, load_phase_one_compressed2_raw);
    EXPECT_GT(info.data_offset, 8);
    EXPECT_GT(info.data_length, 0u);
    EXPECT_NE(info.phase_one.phase_one_strip_offset, 0);
    // Set H and the P45's trims.
    EXPECT_FLOAT_EQ(info.colour.daylight_red, 2.15f);
    EXPECT_FLOAT_EQ(info.colour.tungsten_temperature, 3000.0f);
    EXPECT_EQ(info.geometry.left_trim, 15);
    EXPECT_EQ(info.geometry.bottom_trim, 16);
    // The TIFF part's reduced-resolution preview.
    EXPECT_EQ(info.thumbnail.thumb_length, 12u);
    EXPECT_EQ(info.thumbnail.thumb_width, 2);
  }
}

struct BackCase {
  std::string model;
  bool tiff_part;
  int32_t raw_height;
  std::string make, named;
  float daylight_red;  // 0: no preset written
  int32_t left_trim, top_trim;
  int32_t left_margin, top_margin, width;  // after the margin rule
  float base_exp;
  bool achromatic;
};

class PhaseOneBacks : public ::testing::TestWithParam<BackCase> {};

TEST_P(PhaseOneBacks, AreNamedWithTheirPresetsAndTrims) {
  const BackCase& c = GetParam();
  IiqSpec spec;
  spec.model = c.model;
  spec.tiff_part = c.tiff_part;
  spec.raw_height = c.raw_height;
  spec.height = c.raw_height - 6;
  const OpenedIiq iiq(iiq_file(spec));
  const _QVImageInfo& info = iiq.info;
  ASSERT_EQ(iiq.status, kStatusSuccess);
  EXPECT_STREQ(info.metadata.make, c.make.c_str());
  EXPECT_STREQ(info.metadata.model, c.named.c_str());
  EXPECT_FLOAT_EQ(info.colour.daylight_red, c.daylight_red);
  EXPECT_EQ(info.geometry.left_trim, c.left_trim);
  EXPECT_EQ(info.geometry.top_trim, c.top_trim);
  EXPECT_EQ(info.geometry.left_margin, c.left_margin);
  EXPECT_EQ(info.geometry.top_margin, c.top_margin);
  EXPECT_EQ(info.geometry.width, c.width);
  EXPECT_FLOAT_EQ(info.levels.camera_base_exp, c.base_exp);
  EXPECT_EQ(info.phase_one.is_phase_one_achro, c.achromatic);
}

const BackCase kBacks[] = {
    // The margin rule widens the area by 4 within the raw frame (84 - 4 columns).
    {"P 40+", true, 54, "Phase One", "P40+", 1.291f, 2, 2, 4, 1, 76, 0.33f, false},
    {"IQ4 150MP Achro", true, 54, "Phase One", "IQ4 150MP Achro", 0, 0, 0, 6, 3, 72, 0, true},
    {"Credo 50", false, 54, "Leaf", "Credo 50", 2.75825f, 2, 2, 4, 1, 76, 0, false},
    {"IQ3 100MP", true, 54, "Phase One", "IQ3 100MP", 3.057f, 2, 2, 6, 3, 72, 0, false},
    {"", false, 4128, "Phase One", "H20", 2.09471f, 8, 7, 6, 3, 72, 0, false},
    {"P 21 back", true, 54, "Phase One", "P21", 2.16f, 9, 10, 6, 3, 72, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Models, PhaseOneBacks, ::testing::ValuesIn(kBacks));

// A header without its "Raw" magic chooses no loader: the file is not identified.
TEST(PhaseOneHeader, WrongMagicIsNotIdentified) {
  IiqSpec spec;
  std::vector<uint8_t> bytes = iiq_file(spec);
  bytes[13] = 'X';
  const OpenedIiq iiq(bytes);
  EXPECT_EQ(iiq.status, kStatusNotIdentified);
  EXPECT_EQ(iiq.info.load_raw, nullptr);
}

// The data field of the little-endian header's four-byte entry `tag` set to `value`.
void set_entry(std::vector<uint8_t>& bytes, uint32_t tag, uint32_t value) {
  const uint8_t entry[] = {uint8_t(tag), uint8_t(tag >> 8), 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(entry), std::end(entry));
  ASSERT_NE(at, bytes.end()) << tag;
  for (int i = 0; i < 4; ++i) at[12 + i] = uint8_t(value >> (8 * i));
}

// A header whose pixel data are named but whose sizes leave no frame (none given, or a P65+'s
// margins taken from a sensor of no size) is refused as holding no image data, unidentified.
TEST(PhaseOneHeader, AHeaderWithoutAFrameHoldsNoImageData) {
  constexpr uint32_t kRawWidth = 0x108, kRawHeight = 0x109, kWidth = 0x10C, kHeight = 0x10D;
  const struct {
    const char* name;
    const char* model;
    std::vector<uint32_t> zeroed;
  } cases[] = {
      {"no sizes", "P 45+", {kRawWidth, kRawHeight, kWidth, kHeight}},
      {"no image height", "P 45+", {kHeight}},
      {"no sensor size under margins", "P 65+", {kRawWidth, kRawHeight}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IiqSpec spec;
    spec.model = c.model;
    std::vector<uint8_t> bytes = iiq_file(spec);
    for (uint32_t tag : c.zeroed) set_entry(bytes, tag, 0);
    const OpenedIiq iiq(bytes);
    EXPECT_EQ(iiq.status, kStatusNotIdentified);
    EXPECT_EQ(iiq.info.refusal.reason, RefusalReason::kNoImageData);
    EXPECT_STREQ(iiq.info.refusal.detail, "whose header names no image size");
    EXPECT_STREQ(iiq.info.metadata.make, "Phase One");
  }
}

// Directory counts beyond the file end the walk at the entries present; offsets beyond it read
// nothing.
TEST(PhaseOneHeader, HostileDirectoriesEndAtTheFile) {
  IiqSpec spec;
  std::vector<uint8_t> bytes = iiq_file(spec);
  const uint32_t directory = load_u32(bytes.data() + 16, kByteOrderIntel) + 8;
  std::fill_n(bytes.begin() + directory, 4, 0xFF);
  const OpenedIiq huge(bytes);
  EXPECT_EQ(huge.status, kStatusSuccess);
  std::fill_n(bytes.begin() + 16, 4, 0xF0);
  const OpenedIiq away(bytes);
  EXPECT_EQ(away.status, kStatusNotIdentified);
}

}  // namespace
