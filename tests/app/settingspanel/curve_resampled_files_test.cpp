/*
 * Feeds three kinds of tone curve file to their readers and checks the knot lists that come back.
 * The bytes are built in memory by the test support writers, and some are then damaged by hand, so
 * nothing is read from disk. Usable input must give a valid list on the 0 to 255 scale, and
 * unusable input an empty optional rather than part of a curve. Where resampling decides which
 * knots are kept, curves are compared by their interpolated height instead.
 */
#include "app/settingspanel/curve_resampled_files.h"

#include <gtest/gtest.h>

#include "app/settingspanel/curve_knots.h"
#include "tests/support/curve_file_writer.h"

namespace {

using test_support::fcrv_file;
using test_support::leaf_tone_curve_file;
using test_support::own_tone_curve_file;

// Points are 16-bit, so 65535 is the top of the scale and becomes 255 in a knot list.
const std::vector<std::pair<uint16_t, uint16_t>> kIdentityPoints{{0, 0}, {65535, 65535}};

// Two of the four records come back, in file order: 1 as red and 0 as the master. Channel 7 and
// the record with the extra 1 are dropped.
TEST(OwnToneCurveFile, RecordsGoToTheirChannelsAndOthersAreDropped) {
  std::vector<uint8_t> file =
      own_tone_curve_file("name", {{1, kIdentityPoints},
                                   {7, {{0, 0}, {30000, 40000}, {65535, 65535}}},
                                   {3, kIdentityPoints, 1},
                                   {0, {{0, 0}, {32768, 16384}, {65535, 65535}}}});
  std::optional<std::vector<ToneCurveRecord>> curves = read_own_tone_curves_file(file, 0.0);
  ASSERT_TRUE(curves);
  ASSERT_EQ(curves->size(), 2u);
  EXPECT_EQ((*curves)[0].channel, kToneCurveRed);
  EXPECT_EQ((*curves)[1].channel, kToneCurveMaster);
  for (const ToneCurveRecord& r : *curves) {
    EXPECT_TRUE(is_valid_knot_list(r.knots));
    EXPECT_EQ(r.knots[0], 0.0);
    // Knots lie flat as x, y, x, y, so the last but one value is the x of the last knot.
    EXPECT_EQ(r.knots[r.knots.size() - 2], 255.0);
  }
  // The master passes near its middle point (128, 64).
  EXPECT_NEAR(interpolated_curve_y((*curves)[1].knots, 128.0), 64.0, 3.0);
  // No records: nothing to change, but a valid file.
  std::optional<std::vector<ToneCurveRecord>> none =
      read_own_tone_curves_file(own_tone_curve_file("", {}), 0.0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(OwnToneCurveFile, CameraExposureLowersShadowsAndMidtonesOnly) {
  std::vector<uint8_t> file = own_tone_curve_file("", {{0, kIdentityPoints}});
  double ev = tone_curve_exposure_for_model("ILCE-7RM4");
  EXPECT_EQ(ev, -0.65);
  // The same bytes are read twice with only the exposure changed, so any difference between the
  // two lists comes from ev.
  SettingsCurve plain = (*read_own_tone_curves_file(file, 0.0))[0].knots;
  SettingsCurve lowered = (*read_own_tone_curves_file(file, ev))[0].knots;
  for (double x : {32.0, 64.0, 128.0}) {
    EXPECT_LT(interpolated_curve_y(lowered, x), interpolated_curve_y(plain, x)) << x;
  }
  // The top still reaches white, within the step below which samples are not kept.
  EXPECT_EQ(plain.back(), 255.0);
  EXPECT_NEAR(lowered.back(), 255.0, 8.0);
}

// A model that matches no entry gets 0.0, the value the other tests pass for a curve without
// exposure shift.
TEST(OwnToneCurveFile, ExposureTableFirstMatchWins) {
  struct Case {
    const char* model;
    double ev;
  };
  const Case cases[] = {{"ILME-FX3", -0.65},  {"DSC-RX100M7", -0.1}, {"DSC-RX1RM2", -0.2},
                        {"ILCE-6400", -0.15}, {"ILCE-3000", -0.06},  {"PENTAX K-1", -0.25},
                        {"Kinefinity", -0.6}, {"ZV-E10", -0.1},      {"Canon EOS R5", 0.0}};
  for (const Case& c : cases) EXPECT_EQ(tone_curve_exposure_for_model(c.model), c.ev) << c.model;
}

TEST(OwnToneCurveFile, DamagedFilesChangeNothing) {
  std::vector<uint8_t> good = own_tone_curve_file("", {{0, kIdentityPoints}});
  std::vector<uint8_t> wrong_magic = good;
  wrong_magic[0] = 'X';
  // One byte less leaves the last point incomplete, while the ten-byte copy below ends much
  // earlier.
  std::vector<uint8_t> cut_points(good.begin(), good.end() - 1);
  std::vector<uint8_t> cut_header(good.begin(), good.begin() + 10);
  // The input 40000 comes twice. The outputs still rise, but a curve cannot have two heights at
  // one input.
  std::vector<uint8_t> not_rising =
      own_tone_curve_file("", {{2, {{0, 0}, {40000, 10}, {40000, 65535}}}});
  std::vector<uint8_t> missing_record = good;
  missing_record[8] = 2;  // announces two records
  for (const auto& bytes : {wrong_magic, cut_points, cut_header, not_rising, missing_record}) {
    EXPECT_FALSE(read_own_tone_curves_file(bytes, 0.0));
  }
}

TEST(LeafToneCurveFile, TonesBecomeTheMasterInEitherByteOrder) {
  std::optional<SettingsCurve> curves[2];
  // The flag doubles as the array index, so curves[0] and curves[1] hold the two byte orders'
  // results for the comparison after the loop.
  for (bool little : {false, true}) {
    // Inputs run to 16383 and outputs to 65535, so 2048 16384 lands near (32, 64). The pairs do
    // not start at 0, yet the list must, so the reader adds the point (0, 0). Pairs may be split
    // by line breaks or spaces.
    curves[little] = read_leaf_tone_curve_file(
        leaf_tone_curve_file(little, {{"Other", "xyz"},
                                      {"ToneObj_npts", "3"},
                                      {"ToneObj_tones", "2048 16384\n8192 40000\n16383 65535"}}));
    ASSERT_TRUE(curves[little]);
    EXPECT_TRUE(is_valid_knot_list(*curves[little]));
    EXPECT_EQ(curves[little]->front(), 0.0);
    EXPECT_EQ(curves[little]->back(), 255.0);
  }
  EXPECT_EQ(*curves[0], *curves[1]);
}

TEST(LeafToneCurveFile, UnusableFilesChangeNothing) {
  struct Case {
    const char* fault;
    std::vector<uint8_t> bytes;
  };
  // Each file breaks one rule. The count must come before the tones, a first input of 0 would
  // repeat the added (0, 0), and 16384 is one past the top input. The last file is one byte short
  // of the smallest accepted size.
  const Case cases[] = {
      {"tones before the count",
       leaf_tone_curve_file(false,
                            {{"ToneObj_tones", "2048 16384 16383 65535"}, {"ToneObj_npts", "2"}})},
      {"first input repeats (0, 0)",
       leaf_tone_curve_file(false, {{"ToneObj_npts", "2"}, {"ToneObj_tones", "0 0 16383 65535"}})},
      {"length past the end",
       leaf_tone_curve_file(
           false, {{"ToneObj_npts", "2"}, {"ToneObj_tones", "2048 16384 16383 65535", 1000}})},
      {"fewer pairs than counted",
       leaf_tone_curve_file(false,
                            {{"ToneObj_npts", "3"}, {"ToneObj_tones", "2048 16384 16383 65535"}})},
      {"input beyond its scale",
       leaf_tone_curve_file(false,
                            {{"ToneObj_npts", "2"}, {"ToneObj_tones", "2048 16384 16384 65535"}})},
      {"under 53 bytes", std::vector<uint8_t>(52, 'P')},
  };
  for (const Case& c : cases) EXPECT_FALSE(read_leaf_tone_curve_file(c.bytes)) << c.fault;
}

TEST(FcrvFile, IdentityKeepsTheSteppedKnots) {
  // Steps of 8 up to 32, then of 16 up to 240, then 255: 19 knots. An identity curve must keep
  // them all, with equal x and y.
  SettingsCurve expected;
  for (int x :
       {0, 8, 16, 24, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255}) {
    expected.push_back(x);
    expected.push_back(x);
  }
  for (bool little : {false, true}) {
    std::optional<SettingsCurve> knots =
        read_fcrv_tone_curve_file(fcrv_file(little, {{0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}}, 2));
    ASSERT_TRUE(knots);
    EXPECT_EQ(*knots, expected);
  }
}

TEST(FcrvFile, CurvedPointsAreFollowed) {
  // Points are 32-bit here: 0x80000000 is half the range and 0x40000000 a quarter, so the middle
  // point lies at about (128, 64).
  std::optional<SettingsCurve> knots = read_fcrv_tone_curve_file(
      fcrv_file(true, {{0, 0}, {0x80000000, 0x40000000}, {0xFFFFFFFF, 0xFFFFFFFF}}, 3));
  ASSERT_TRUE(knots);
  EXPECT_NEAR(interpolated_curve_y(*knots, 128.0), 64.0, 3.0);
}

TEST(FcrvFile, UnusableFilesChangeNothing) {
  const std::pair<uint32_t, uint32_t> top{0xFFFFFFFF, 0xFFFFFFFF};
  struct Case {
    const char* fault;
    std::vector<uint8_t> bytes;
  };
  // 0x00100000 is only 1/4096 of the range, so it falls on the same reduced input as 0. The last
  // file ends after seven bytes, inside its count.
  const Case cases[] = {
      {"inputs quantise alike", fcrv_file(true, {{0, 0}, {0x00100000, 0xFFFFFFFF}}, 2)},
      {"one point", fcrv_file(true, {top}, 1)},
      {"more points announced than held", fcrv_file(true, {{0, 0}, top}, 4)},
      {"count cut short", {'I', 'I', 0, 0, 0, 0, 2}},
  };
  for (const Case& c : cases) EXPECT_FALSE(read_fcrv_tone_curve_file(c.bytes)) << c.fault;
}

}  // namespace
