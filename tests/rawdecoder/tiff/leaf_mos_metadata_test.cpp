// The MOS metadata list on its own: back names, rectangles and trims, rotations, the mosaic rule,
// neutrals, the tone curve and the bounds a hostile list meets.
#include "rawdecoder/tiff/leaf_mos_metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codec/byte_order.h"
#include "tests/rawdecoder/leaf_mos_fixture.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

using leaf_fixtures::MosEntry;
using leaf_fixtures::text;
using test_support::ByteOrder;

// Builds a metadata list, lends it to a defaulted record as the file's bytes and reads it, all
// during construction. The bytes member must stay alive and keep its size while info is in use,
// because a test may edit it and read again through the same record.
struct ReadList : DefaultedRecord {
  explicit ReadList(const std::vector<MosEntry>& entries, ByteOrder order = ByteOrder::big) {
    bytes = leaf_fixtures::mos_list(order, entries);
    // Must be set before the read, so that the record's byte order agrees with the order the list
    // was written in.
    info.order = order == ByteOrder::big ? kByteOrderMotorola : kByteOrderIntel;
    lend_file_bytes(&info, bytes);
    read_leaf_mos_metadata(0, 0, &info);
  }
  std::vector<uint8_t> bytes;
};

TEST(LeafMosMetadata, NamesTheBackAndSetsItsPresets) {
  struct Case {
    int number;
    const char *make, *model;
    float daylight_red;  // 0: none written
  };
  // Numbers 23, 0 and 39 have no model of their own. They still get the make "Leaf" and a fallback
  // model, but no daylight balance, so red stays 0.
  for (const Case& c :
       {Case{29, "Mamiya", "DM 56", 1.301569f}, Case{13, "Leaf", "Aptus 75", 1.284082f},
        Case{33, "Leaf", "Aptus-II 10R", 1.301569f}, Case{23, "Leaf", "Leaf Unknown", 0},
        Case{0, "Leaf", "Leaf Unknown", 0}, Case{39, "Leaf", "Leaf Unknown", 0}}) {
    const ReadList list({{"ShootObj_back_type", text(std::to_string(c.number))}});
    EXPECT_STREQ(list.info.metadata.make, c.make) << c.number;
    EXPECT_STREQ(list.info.metadata.model, c.model) << c.number;
    EXPECT_STREQ(list.info.metadata.full_model, c.model) << c.number;
    EXPECT_FLOAT_EQ(list.info.colour.daylight_red, c.daylight_red) << c.number;
  }
}

TEST(LeafMosMetadata, MosaicFollowsTheRawRotation) {
  struct Case {
    std::string angle, mosaic;
    uint32_t filters;
  };
  // The first two rows share one pattern, so the angle alone changes the filter mask. The others
  // combine a negative angle and a half turn with different patterns.
  for (const Case& c :
       {Case{"0", "1\n0\n0\n0\n", 0x94949494}, Case{"90", "1\n0\n0\n0\n", 0x16161616},
        Case{"-90", "0\n7\n5\n1\n", 0x61616161}, Case{"180", "0\n0\n0\n2\n", 0x49494949}}) {
    const ReadList list({{"CaptProf_raw_data_rotation", text(c.angle)},
                         {"CaptProf_mosaic_pattern", text(c.mosaic)}});
    EXPECT_EQ(list.info.filters, c.filters) << c.angle;
  }
  // With three planes each pixel already has all its colours, so the mosaic pattern must be
  // ignored even though it is valid.
  const ReadList planes({{"CaptProf_number_of_planes", text("3")},
                         {"CaptProf_mosaic_pattern", text("1\n0\n0\n0\n")}});
  EXPECT_EQ(planes.info.filters, kFiltersNone);
}

TEST(LeafMosMetadata, RotationsGiveTheOrientation) {
  // A raw rotation of 90 with an image angle of 0 gives the main image EXIF orientation 8, a
  // quarter turn, while the thumbnail stays upright at 1.
  const ReadList turned(
      {{"CaptProf_raw_data_rotation", text("90")}, {"ImgProf_rotation_angle", text("0")}});
  EXPECT_EQ(turned.info.metadata.orientation, 8);
  EXPECT_EQ(turned.info.thumbnail.thumb_orientation, 1);
}

TEST(LeafMosMetadata, FirstNeutralsWinAndZeroNeutralsStayUnknown) {
  // The first number is divided by the ones after it: red is 1000/500 = 2 and blue is 1000/800 =
  // 1.25. The second entry would make both 1, so these results show that it is ignored.
  const ReadList list({{"NeutObj_neutrals", text("1000\n500\n1000\n800\n")},
                       {"NeutObj_neutrals", text("1\n1\n1\n1\n")}});
  EXPECT_FLOAT_EQ(list.info.colour.camera_red, 2.0f);
  EXPECT_FLOAT_EQ(list.info.colour.camera_blue, 1.25f);
  // A zero red neutral leaves red at 0 instead of dividing by it, and green (1000/1000) and blue
  // are still set.
  const ReadList zero({{"NeutObj_neutrals", text("1000\n0\n1000\n800\n")}});
  EXPECT_FLOAT_EQ(zero.info.colour.camera_red, 0.0f);
  EXPECT_FLOAT_EQ(zero.info.colour.camera_green, 1.0f);
  EXPECT_FLOAT_EQ(zero.info.colour.camera_blue, 1.25f);
}

TEST(LeafMosMetadata, ToneCurvesAreBoundedByTheirEntry) {
  // The text holds input and output pairs. Outputs are kept in 16 bits, so 70000 wraps to 70000 -
  // 65536 = 4464.
  const ReadList list({{"ToneObj_npts", text("2")}, {"ToneObj_tones", text("0 70000\n100 200\n")}});
  ASSERT_NE(list.info.leaf.leaf_tone_curve_in_pts, nullptr);
  EXPECT_EQ(list.info.leaf.leaf_tone_curve_out_pts[0], uint16_t(70000));
  EXPECT_EQ(list.info.leaf.leaf_tone_curve_in_pts[1], 100);
  // A million points are claimed but the text has only two pairs, so no curve is stored at all.
  const ReadList huge({{"ToneObj_npts", text("1000000")}, {"ToneObj_tones", text("0 0 1 1")}});
  EXPECT_EQ(huge.info.leaf.leaf_tone_curve_in_pts, nullptr);
}

// A list nested in itself over and over, and entries claiming more bytes than the file holds,
// end the walk without harm.
TEST(LeafMosMetadata, HostileListsEndTheWalk) {
  // The innermost list sets an angle of 180, so an angle still at 0 proves that the walk never got
  // that deep.
  std::vector<uint8_t> inner =
      leaf_fixtures::mos_list(ByteOrder::big, {{"ImgProf_rotation_angle", text("180")}});
  for (int depth = 0; depth < 12; ++depth) {
    inner = leaf_fixtures::mos_list(ByteOrder::big, {{"Deep_setup", inner}});
  }
  const ReadList deep({{"Outer_profile", inner}});
  EXPECT_EQ(deep.info.leaf.leaf_img_angle, 0) << "nesting stops before the innermost list";
  std::vector<MosEntry> entries = {{"ShootObj_back_type", text("13")}};
  ReadList cut(entries);
  cut.bytes[51] = 0x7F;  // the size now runs far past the file
  // The constructor has already read the intact list and set a model. Clearing it means that an
  // empty string after the second read can only come from the damaged entry being refused.
  cut.info.metadata.model[0] = '\0';
  read_leaf_mos_metadata(0, 0, &cut.info);
  EXPECT_STREQ(cut.info.metadata.model, "");
}

}  // namespace
