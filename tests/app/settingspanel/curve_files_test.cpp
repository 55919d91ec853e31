/*
 * Tests the byte-level readers and the writer of curve files, with no panel involved. A reader
 * takes the bytes and the size of the curve family and returns a status with that many curves; on
 * a failure status the list is empty, so a caller has nothing partial to apply. The writer takes
 * pointers to curves and answers with empty bytes when it refuses. Files store a point as (output,
 * input), whereas knot lists are x, y, so each conversion swaps the two.
 */
#include "app/settingspanel/curve_files.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "app/settingspanel/curve_knots.h"
#include "tests/app/settingspanel/identity_curve.h"
#include "tests/support/curve_file_writer.h"

namespace {

using test_support::transfer_function_file;

// Builds a curves file from numbers: a leading word (1 and 4 are both accepted here), the number
// of curves, then for each curve its point count and its points.
std::vector<uint8_t> words(std::initializer_list<int> values) {
  return test_support::big_endian_words(values);
}

TEST(CurvesFile, RecordsFillTheFamilyInOrderAndTheRestIsIdentity) {
  // Two curves, pairs are (output, input).
  std::vector<uint8_t> file = words({4, 2, 3, 0, 0, 140, 120, 255, 255, 2, 10, 0, 250, 255});
  CurveFileContents rgb = read_curves_file(file, 8);
  ASSERT_EQ(rgb.status, CurveFileStatus::Ok);
  ASSERT_EQ(rgb.curves.size(), 8u);
  // The stored pair 140, 120 becomes the knot x = 120, y = 140.
  EXPECT_EQ(rgb.curves[0], (SettingsCurve{0, 0, 120, 140, 255, 255}));
  EXPECT_EQ(rgb.curves[1], (SettingsCurve{0, 10, 255, 250}));
  for (size_t c = 2; c < 8; ++c) EXPECT_EQ(rgb.curves[c], kIdentity);
  // Read into a family of one, the second record is ignored.
  CurveFileContents one = read_curves_file(file, 1);
  ASSERT_EQ(one.status, CurveFileStatus::Ok);
  EXPECT_EQ(one.curves, std::vector<SettingsCurve>{rgb.curves[0]});
}

TEST(CurvesFile, DamagedFilesChangeNothing) {
  struct Case {
    const char* fault;
    std::vector<uint8_t> bytes;
    CurveFileStatus status;
  };
  // A record must hold as many points as it announces, at least two unless it is empty, with
  // values in 0..255 and inputs that strictly rise; 90 twice is enough to fail. Under four bytes
  // has its own status, which keeps a stub apart from a malformed file.
  const Case cases[] = {
      {"under four bytes", {0, 1, 0}, CurveFileStatus::TooShort},
      {"no curves", words({1, 0, 2, 0, 0, 255, 255}), CurveFileStatus::NotCurvesFile},
      {"record cut short", words({1, 1, 3, 0, 0, 128, 128}), CurveFileStatus::NotCurvesFile},
      {"second record missing", words({1, 2, 2, 0, 0, 255, 255}), CurveFileStatus::NotCurvesFile},
      {"one point", words({1, 1, 1, 128, 128}), CurveFileStatus::NotCurvesFile},
      {"output above 255", words({1, 1, 2, 0, 0, 300, 255}), CurveFileStatus::NotCurvesFile},
      {"negative input", words({1, 1, 2, 0, -3, 255, 255}), CurveFileStatus::NotCurvesFile},
      {"inputs not rising", words({1, 1, 3, 0, 0, 50, 90, 60, 90}), CurveFileStatus::NotCurvesFile},
  };
  for (const Case& c : cases) {
    CurveFileContents contents = read_curves_file(c.bytes, 8);
    EXPECT_EQ(contents.status, c.status) << c.fault;
    EXPECT_TRUE(contents.curves.empty()) << c.fault;
  }
}

TEST(CurvesFile, EmptyRecordsAndHeaderOnlyFilesGiveIdentities) {
  // The count promises five curves but no words follow. That is accepted as identities, while a
  // file that starts its records and then runs out is rejected.
  std::vector<uint8_t> header_only = words({1, 5});
  header_only.push_back(7);  // a trailing odd byte is no word
  CurveFileContents contents = read_curves_file(header_only, 4);
  ASSERT_EQ(contents.status, CurveFileStatus::Ok);
  EXPECT_EQ(contents.curves, std::vector<SettingsCurve>(4, kIdentity));
  // The first record has a point count of 0 and takes up just that word. It still uses its place
  // in the family, so the next record fills curve 1.
  contents = read_curves_file(words({1, 2, 0, 2, 0, 0, 200, 255}), 4);
  ASSERT_EQ(contents.status, CurveFileStatus::Ok);
  EXPECT_EQ(contents.curves[0], kIdentity);
  EXPECT_EQ(contents.curves[1], (SettingsCurve{0, 0, 255, 200}));
}

TEST(CurvesFile, WriterTruncatesValuesAndRoundTrips) {
  SettingsCurve master{0, 0, 127.6, 127.6, 255, 255};
  SettingsCurve red{0, 10, 255, 240};
  const SettingsCurve* curves[] = {&master, &red};
  std::vector<uint8_t> bytes = write_curves_file(curves);
  // 127.6 is cut to 127, not rounded to 128, and each point is written output first: red's last
  // knot (255, 240) appears as 240, 255.
  EXPECT_EQ(bytes, words({1, 2, 3, 0, 0, 127, 127, 255, 255, 2, 10, 0, 240, 255}));
  CurveFileContents back = read_curves_file(bytes, 2);
  ASSERT_EQ(back.status, CurveFileStatus::Ok);
  // Red has whole values only, so it survives the trip exactly; the master would come back with
  // 127.
  EXPECT_EQ(back.curves[1], red);
}

TEST(CurvesFile, WriterRefusesCurvesOutsideTwoToNineteenKnots) {
  SettingsCurve twenty;
  for (int k = 0; k < 20; ++k) {
    twenty.push_back(k * 13);
    twenty.push_back(k * 13);
  }
  // Dropping two numbers removes one knot and lands exactly on the limit.
  SettingsCurve nineteen(twenty.begin(), twenty.end() - 2);
  const SettingsCurve* too_many[] = {&twenty};
  const SettingsCurve* at_limit[] = {&nineteen};
  // Empty bytes are the writer's sign of refusal, so callers must check for them before writing a
  // file.
  EXPECT_TRUE(write_curves_file(too_many).empty());
  EXPECT_FALSE(write_curves_file(at_limit).empty());
}

TEST(TransferFunctionFile, SetLevelsBecomeTheMasterCurve) {
  CurveFileContents contents = read_transfer_function_file(
      transfer_function_file({0, -1, -1, -1, -1, -1, 600, -1, -1, -1, -1, -1, 1000}), 4);
  ASSERT_EQ(contents.status, CurveFileStatus::Ok);
  // A level of -1 is unset and gives no knot. The seventh level sits at input 128, and 600 of 1000
  // becomes the output 600 x 255 / 1000 = 153.
  EXPECT_EQ(contents.curves[0], (SettingsCurve{0, 0, 128, 153, 255, 255}));
  EXPECT_EQ(contents.curves[3], kIdentity);
  // Every level unset: the identity.
  contents = read_transfer_function_file(
      transfer_function_file({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}), 8);
  ASSERT_EQ(contents.status, CurveFileStatus::Ok);
  // No set level is a valid file, unlike a single set level, which is refused below.
  EXPECT_EQ(contents.curves, std::vector<SettingsCurve>(8, kIdentity));
}

TEST(TransferFunctionFile, LevelInputsFollowTheThirteenStops) {
  CurveFileContents contents = read_transfer_function_file(
      transfer_function_file({0, 50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950, 1000}), 1);
  ASSERT_EQ(contents.status, CurveFileStatus::Ok);
  // The stops are 0, 5, 10, then tens up to 90, 95 and 100 percent of 255, as whole numbers.
  // Halves do not go one way: 127.5 gives 128, but 178.5 gives 178 and 229.5 gives 229, so a
  // different rounding would shift knots.
  const double inputs[] = {0, 13, 26, 51, 77, 102, 128, 153, 178, 204, 229, 242, 255};
  ASSERT_EQ(contents.curves[0].size(), 26u);
  // Even places hold the inputs.
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(contents.curves[0][2 * i], inputs[i]) << i;
}

TEST(TransferFunctionFile, DamagedFilesChangeNothing) {
  std::vector<uint8_t> short_file =
      transfer_function_file({0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1000});
  // One byte short is enough to be refused.
  short_file.pop_back();
  // The level cases sit just outside the limits: 1001 is one above the top, -2 one below the unset
  // mark. A lone 500 is in range but makes one knot, which is no curve.
  const std::vector<uint8_t> cases[] = {
      short_file,
      transfer_function_file({0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1000}, 3),
      transfer_function_file({0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1001}),
      transfer_function_file({0, -1, -1, -1, -1, -2, -1, -1, -1, -1, -1, -1, 1000}),
      transfer_function_file({-1, -1, -1, -1, -1, -1, 500, -1, -1, -1, -1, -1, -1}),  // one knot
  };
  for (const std::vector<uint8_t>& bytes : cases) {
    CurveFileContents contents = read_transfer_function_file(bytes, 8);
    EXPECT_EQ(contents.status, CurveFileStatus::NotTransferFunction);
    EXPECT_TRUE(contents.curves.empty());
  }
}

}  // namespace
