/*
 * Checks how a batch recipe turns its fields into an output size, a resolution and a file name.
 * The fixture makes a new recipe for each test under a temporary data home; a test sets fields on
 * it and then calls the method that calculates from them. Fields keep their values from step to
 * step, so the order of the set calls within a test matters. No image is opened: sizes start from
 * a given 6000 by 4000, names from a path and three times.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "app/jobqueue/batch_settings.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using Fields = QVBatchSettings::Fields;

class BatchOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("batch_output_" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    // Made after the environment is set, so that a data folder looked up during creation already
    // lies under the temporary root.
    recipe_ = QVBatchSettings::initWithName("Out");
    ASSERT_TRUE(recipe_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  std::unique_ptr<QVBatchSettings> recipe_;
};

TEST_F(BatchOutputTest, SizeRules) {
  struct Case {
    int32_t option;
    float value;  // percent, side, or both box sides
    int32_t units;
    QVBatchSettings::Size expected;
  };
  // Option 1 fits the long side and option 2 the short one: 3000 gives 3000x2000 or 4500x3000.
  // Option 3 takes both sides as given and may change the shape. Options 4 and 5 fit into a box,
  // but only 5 enlarges: 9000 gives 9000x6000, while 8000 under 4 changes nothing. Zero percent,
  // unit 7 and option 6 also keep the full size.
  const Case cases[] = {
      {0, 50, 0, {3000, 2000}},   {0, 0, 0, {6000, 4000}},    {1, 3000, 0, {3000, 2000}},
      {2, 3000, 0, {4500, 3000}}, {4, 8000, 0, {6000, 4000}}, {4, 3000, 0, {3000, 2000}},
      {5, 3000, 0, {3000, 2000}}, {5, 9000, 0, {9000, 6000}}, {3, 1000, 0, {1000, 1000}},
      {1, 3000, 7, {6000, 4000}}, {6, 50, 0, {6000, 4000}},
  };
  for (const Case& c : cases) {
    // The value goes into every size field and the option decides which one counts. Setting them
    // all on each pass leaves nothing over from the row before.
    recipe_->set(&Fields::scaleToOption, c.option);
    recipe_->set(&Fields::scaleToPercent, c.value);
    recipe_->set(&Fields::scaleToMax, c.value);
    recipe_->set(&Fields::scaleToMaxUnits, c.units);
    recipe_->set(&Fields::scaleToWidth, c.value);
    recipe_->set(&Fields::scaleToHeight, c.value);
    EXPECT_EQ(recipe_->getOutputSizeForExportOptions({6000, 4000}), c.expected)
        << "option " << c.option << " value " << c.value;
  }
}

TEST_F(BatchOutputTest, InchesUseTheResolutionOr72) {
  recipe_->set(&Fields::scaleToOption, 1);
  recipe_->set(&Fields::scaleToMax, 10.0f);
  recipe_->set(&Fields::scaleToMaxUnits, 1);
  recipe_->set(&Fields::exportResolution, 300.0f);
  EXPECT_EQ(recipe_->getOutputSizeForExportOptions({6000, 4000}),
            (QVBatchSettings::Size{3000, 2000}));
  // No resolution, or one that is no finite number, sizes at 72 per inch in any unit.
  for (float none : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity()}) {
    recipe_->set(&Fields::exportResolution, none);
    for (int32_t units : {0, 2}) {
      recipe_->set(&Fields::exportUnits, units);
      EXPECT_EQ(recipe_->getOutputSizeForExportOptions({6000, 4000}),
                (QVBatchSettings::Size{720, 480}))
          << none << " per unit " << units;
    }
  }
  recipe_->set(&Fields::exportResolution, 0.0f);
  recipe_->set(&Fields::exportUnits, 0);
  // 72 per inch times 0.3937 inches to the centimetre makes about 28.35.
  EXPECT_FLOAT_EQ(recipe_->exportPixelsPerCM(), 72.0f * 0.3937007784843445f);
  recipe_->set(&Fields::exportResolution, 100.0f);
  recipe_->set(&Fields::exportUnits, 1);
  // Unit 1 reads the resolution per centimetre: 100 times 2.54 is 254 per inch, and a tenth of it,
  // 10, per millimetre.
  EXPECT_FLOAT_EQ(recipe_->exportPixelsPerInch(), 254.0f);
  EXPECT_FLOAT_EQ(recipe_->exportPixelsPerMM(), 10.0f);
}

std::time_t local_time(int year, int month, int day, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  // -1 leaves daylight saving to mktime, so the given hour stays the local hour on any date.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST_F(BatchOutputTest, NamesFromPartsTokensAndSequence) {
  BatchNamingSource img{"/photos/IMG_0001.CR2", 0, 0, 0};
  EXPECT_EQ(recipe_->formatFileName(&img), "IMG_0001.tif");
  EXPECT_EQ(recipe_->formatFileName(nullptr), "OriginalName.tif");
  recipe_->set(&Fields::renameCaseFormat, 1);
  EXPECT_EQ(recipe_->formatFileName(&img), "IMG_0001.TIF");
  recipe_->set(&Fields::renameCaseFormat, 0);

  recipe_->set(&Fields::renamePart2, "_");
  recipe_->set(&Fields::renamePart3, "Sequence Number");
  recipe_->set(&Fields::renameNumberIncrement, 5);
  std::vector<std::string> names;
  for (const char* file : {"A.dng", "B.dng", "C.dng"}) {
    BatchNamingSource source{file, 0, 0, 0};
    // Formatting does not use a number up; incrementFileNumber moves it on by the increment,
    // giving 1, 6 and 11.
    names.push_back(recipe_->formatFileName(&source));
    recipe_->incrementFileNumber();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A_001.tif", "B_006.tif", "C_011.tif"}));

  // Digit counts outside the accepted range, on either side, fall back to six.
  for (int digits : {0, 7}) {
    recipe_->set(&Fields::renameNumberDigits, digits);
    EXPECT_EQ(recipe_->sequenceFormatString(), "%.6d");
  }
  recipe_->set(&Fields::renamePart1, "");
  recipe_->set(&Fields::renamePart2, "");
  recipe_->set(&Fields::renamePart3, "");
  EXPECT_EQ(recipe_->formatFileName(&img), "My Image.tif");
}

TEST_F(BatchOutputTest, DatesFollowLayoutAndSeparator) {
  std::time_t shot = local_time(2021, 3, 14, 9, 5, 7);
  // The file's stem is itself token text, so the name it supplies can be caught by the date
  // replacement.
  BatchNamingSource img{"/p/Shot Date.dng", shot, shot, shot};
  recipe_->set(&Fields::renameDateSeparator, 200);
  recipe_->set(&Fields::renameDateFormat, 2);
  EXPECT_EQ(recipe_->replaceRenameOptionsInString("Shot Date", &img), "2021.03.14");
  // The name's own token text is replaced by the later pass.
  EXPECT_EQ(recipe_->replaceRenameOptionsInString("Original Name", &img), "2021.03.14");
  // A separator of 50 yields no date: the token disappears and the text before it stays.
  recipe_->set(&Fields::renameDateSeparator, 50);
  EXPECT_EQ(recipe_->replaceRenameOptionsInString("x Shot Date", &img), "x ");
  // Separator 0 runs the date's digits together, while the time keeps its dots.
  recipe_->set(&Fields::renameDateSeparator, 0);
  recipe_->set(&Fields::renameDateFormat, 0);
  EXPECT_EQ(recipe_->replaceRenameOptionsInString("Shot Date Shot Time", &img),
            "03142021 09.05.07");
  recipe_->set(&Fields::renameDateSeparator, 300);
  recipe_->set(&Fields::renameDateFormat, 7);
  EXPECT_EQ(recipe_->dateFormatString(), "%m-%y");
}

}  // namespace
