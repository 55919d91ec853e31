// The per-camera white-balance presets: keys per preset code, files per camera, and that a
// camera identifier names one file inside the presets folder.
#include "settings/white_balance_presets_catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/property_list.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The presets folder is only named here, not created, so a test that saves also checks that the
// catalogue makes it.
class WBPresetsCatalogTest : public ::testing::Test {
 protected:
  test_support::ScratchDir dir_;
  fs::path folder() const { return dir_.path() / "White Balance Presets"; }
};

// Code 5 maps to the three Daylight keys in a file named after the camera. Loading needs both that
// file and the keys of the requested code.
TEST_F(WBPresetsCatalogTest, SavesExactlyThePresetKeysAndLoadsThemBack) {
  QVWBPresetsCatalog catalog(folder());
  ASSERT_TRUE(catalog.savePreset(5, "Body_123", 2.0f, 1.0f, 1.5f));
  const auto file = foundation::read_property_list(folder() / "Body_123.qmwbc");
  ASSERT_TRUE(file && file->as_dictionary());
  // Compares the whole dictionary, so an extra key would fail too. 2.0, 1.0 and 1.5 are exact in
  // both float and double, which allows plain equality.
  EXPECT_EQ(*file->as_dictionary(),
            (foundation::PlistDictionary{
                {"DaylightRed", 2.0}, {"DaylightGreen", 1.0}, {"DaylightBlue", 1.5}}));
  float r = 0, g = 0, b = 0;
  // A new catalogue reads the file.
  QVWBPresetsCatalog fresh(folder());
  // Using a second object means the values must come from the file and not from the state of the
  // one that saved them.
  ASSERT_TRUE(fresh.loadPreset(5, "Body_123", &r, &g, &b));
  EXPECT_EQ(r, 2.0f);
  EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(b, 1.5f);
  EXPECT_FALSE(fresh.loadPreset(7, "Body_123", &r, &g, &b));
  EXPECT_FALSE(fresh.loadPreset(5, "Other", &r, &g, &b));

  ASSERT_TRUE(fresh.removePreset(5, "Body_123"));
  EXPECT_FALSE(fresh.loadPreset(5, "Body_123", &r, &g, &b));
  // Removing a preset for a camera without a file counts as success.
  EXPECT_TRUE(fresh.removePreset(5, "No File"));
}

// A refused code must leave no trace: a failed load does not write to its outputs, so r keeps its
// 7, and a failed save creates no file.
TEST_F(WBPresetsCatalogTest, CodesThatNameNoPresetAreRefused) {
  QVWBPresetsCatalog catalog(folder());
  float r = 7, g = 7, b = 7;
  for (const int32_t code : {0, 3, 10, 11, 13, 16}) {
    EXPECT_FALSE(catalog.savePreset(code, "Body", 1, 1, 1)) << code;
    EXPECT_FALSE(catalog.loadPreset(code, "Body", &r, &g, &b)) << code;
  }
  EXPECT_EQ(r, 7.0f);
  EXPECT_FALSE(fs::exists(folder() / "Body.qmwbc"));
}

// Cloudy lacks its blue value, so code 6 fails although two keys are present. The complete set for
// code 8 in the same file still loads.
TEST_F(WBPresetsCatalogTest, APresetNeedsAllThreeKeys) {
  fs::create_directories(folder());
  foundation::write_property_list(folder() / "Body.qmwbc",
                                  foundation::PlistDictionary{{"CloudyRed", 1.2},
                                                              {"CloudyGreen", 1.0},
                                                              {"FlourescentRed", 1.1},
                                                              {"FlourescentGreen", 1.0},
                                                              {"FlourescentBlue", 1.9}});
  QVWBPresetsCatalog catalog(folder());
  float r = 0, g = 0, b = 0;
  EXPECT_FALSE(catalog.loadPreset(6, "Body", &r, &g, &b));
  // The "Flourescent" spelling is part of the stored key; changing it on one side would stop such
  // files from loading.
  ASSERT_TRUE(catalog.loadPreset(8, "Body", &r, &g, &b));
  EXPECT_EQ(b, 1.9f);
  // An unreadable file counts as none; a save replaces it.
  std::ofstream(folder() / "Broken.qmwbc") << "not a property list";
  EXPECT_FALSE(catalog.loadPreset(8, "Broken", &r, &g, &b));
  ASSERT_TRUE(catalog.savePreset(9, "Broken", 1.0f, 1.0f, 1.0f));
  EXPECT_TRUE(catalog.loadPreset(9, "Broken", &r, &g, &b));
}

// In "../Model/X" the two leading dots and both slashes become underscores, giving "___Model_X".
// Used as a path, it would have led to a Model folder beside the presets folder, which the second
// check rules out.
TEST_F(WBPresetsCatalogTest, CameraIdentifiersStayInsideTheFolder) {
  QVWBPresetsCatalog catalog(folder());
  ASSERT_TRUE(catalog.savePreset(12, "../Model/X", 1.0f, 1.0f, 1.0f));
  EXPECT_TRUE(fs::is_regular_file(folder() / "___Model_X.qmwbc"));
  EXPECT_FALSE(fs::exists(dir_.path() / "Model"));
  // An empty identifier gives no file name, so the save is refused.
  EXPECT_FALSE(catalog.savePreset(12, "", 1.0f, 1.0f, 1.0f));
}

}  // namespace
