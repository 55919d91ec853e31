/*
 * Checks what the start of the program does to the support folder and the preferences. Each test
 * works under a temporary root, with preference files of its own. Two layers matter: stored
 * values, which win, and registered defaults, which answer only where nothing is stored. The tests
 * cover the copy of the former folder, the registered values, and the conversion of an older
 * location setting.
 */
#include "app/launch/app_startup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "settings/preference_names.h"

namespace {

namespace fs = std::filesystem;

class AppStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("app_startup_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(AppStartupTest, FormerSupportFolderIsCopiedOnce) {
  fs::create_directories(root_ / "Quillmark" / "Batch Settings");
  std::ofstream(root_ / "Quillmark" / "Batch Settings" / "Batch001.qmbsf") << "x";
  // This is a copy, not a move: the former folder keeps its files.
  migrateSupportFolder(root_);
  EXPECT_TRUE(fs::exists(root_ / "Quillmark" / "Batch Settings" / "Batch001.qmbsf"));
  EXPECT_TRUE(fs::exists(root_ / "Ostravel Rezaruvav" / "Batch Settings" / "Batch001.qmbsf"));
  // A file added afterwards tells whether a second start copies again; it does not, once the new
  // folder exists.
  std::ofstream(root_ / "Quillmark" / "later.txt") << "y";
  migrateSupportFolder(root_);
  EXPECT_FALSE(fs::exists(root_ / "Ostravel Rezaruvav" / "later.txt"));
}

TEST_F(AppStartupTest, DefaultsAreFallbacksAndNeverStored) {
  foundation::UserDefaults defaults(root_ / "prefs.plist");
  // Stored beforehand to show that the start removes this flag, so the lookup below finds neither
  // a stored nor a registered value.
  defaults.set("DoNotShowProcessAndOverwriteWarning", true);
  runApplicationStartup(defaults, root_);
  EXPECT_EQ(registeredPreferenceDefaults().size(), 72u);
  EXPECT_EQ(defaults.integer_for_key("GridLineSpacing"), 256);
  EXPECT_FLOAT_EQ(defaults.float_for_key("HighlightWarningLevel"), 99.8f);
  EXPECT_EQ(defaults.string_for_key("RenamePart1"), "Original Name");
  EXPECT_TRUE(defaults.bool_for_key("CombinePixelShiftImagesPentaxSony"));
  EXPECT_FALSE(defaults.object("DoNotShowProcessAndOverwriteWarning"));
  // Without a former location there is nothing to convert, and no default is registered for the
  // new key.
  EXPECT_FALSE(defaults.object("ImageSettingsLocationV3"));
  defaults.set("GridLineSpacing", 64);
  EXPECT_EQ(defaults.integer_for_key("GridLineSpacing"), 64);
  // Removing the stored 64 uncovers the registered 256 again.
  defaults.remove("GridLineSpacing");
  EXPECT_EQ(defaults.integer_for_key("GridLineSpacing"), 256);
  // Colours are held as serialized property lists inside a data value, so they need a second parse
  // to give their four numbers.
  auto colour = foundation::parse_property_list(*defaults.data_for_key("SaturationWarningColor"));
  ASSERT_TRUE(colour);
  EXPECT_EQ(*colour, foundation::PlistValue(foundation::PlistArray{1.0, 0.5, 0.0, 1.0}));
}

// The readers look the preferences up by their named keys; each finds the value the start
// registers under it.
TEST_F(AppStartupTest, NamedKeysFindTheRegisteredDefaults) {
  foundation::UserDefaults defaults(root_ / "prefs.plist");
  // Only the registration is run here, so each value found comes from the defaults table.
  defaults.register_defaults(registeredPreferenceDefaults());
  struct Case {
    std::string_view key;
    float value;
  };
  const Case cases[] = {
      {kGridTypeKey, 1},
      {kGridLineSpacingKey, 256},
      {kGridSubdivisionsKey, 1},
      {kGridHorizontalLinesKey, 3},
      {kGridVerticalLinesKey, 5},
      {kShadowWarningLevelKey, 0.2f},
      {kHighlightWarningLevelKey, 99.8f},
      {kSaturationWarningLevelKey, 100},
      {kWorkingProfileTypeKey, 100},
      {kHistogramProfileTypeKey, 100},
      {kCMSystemKey, 0},
      {kCMQualityKey, 99},
      {kCMIntentKey, 1},
      {kCMBlackPointCompKey, 1},
      {kPreviewCacheSizeKey, 999},
      {kWBDropperSizeKey, 3},
      {kPreviewBackgroundGrayKey, 0.88f},
      {kNearestNeighbourScalingKey, 0},
      {kLoadRawImagesOnlyKey, 0},
      {kTeleconverterKey, 1},
      {kCombinePixelShiftKey, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Presence is tested apart from the value, so that a row expecting 0 cannot pass on a key that
    // was never registered.
    ASSERT_TRUE(defaults.object(c.key));
    EXPECT_FLOAT_EQ(defaults.float_for_key(c.key), c.value);
  }
  for (const std::string_view key : {kGridColorKey, kShadowWarningColorKey,
                                     kHighlightWarningColorKey, kSaturationWarningColorKey})
    EXPECT_TRUE(defaults.data_for_key(key)) << key;
  for (const std::string_view key : {kWorkingProfileNameKey, kHistogramProfileNameKey})
    EXPECT_EQ(defaults.string_for_key(key), "Ostravel Internal RGB (ACES with sRGB TRC)") << key;
}

TEST_F(AppStartupTest, SettingsLocationConversion) {
  struct Case {
    std::optional<int> former, v3;
    std::optional<int64_t> expected;
  };
  // A former 1 becomes 2 and a former 2 becomes 3, while 0 converts to nothing. A new value
  // already stored wins, even a 0, and with neither key present none is made.
  const Case cases[] = {{1, {}, 2}, {2, {}, 3}, {0, {}, {}}, {1, 0, 0}, {{}, {}, {}}};
  int n = 0;
  for (const Case& c : cases) {
    // A preference file for each case keeps the values of one from reaching the next.
    foundation::UserDefaults defaults(root_ / ("p" + std::to_string(n++) + ".plist"));
    if (c.former) defaults.set("ImageSettingsLocation", *c.former);
    if (c.v3) defaults.set("ImageSettingsLocationV3", *c.v3);
    convertSettingsLocation(defaults);
    auto v3 = defaults.object("ImageSettingsLocationV3");
    EXPECT_EQ(v3 ? v3->to_integer() : std::nullopt, c.expected);
    // The conversion leaves the former key as it found it.
    EXPECT_EQ(static_cast<bool>(defaults.object("ImageSettingsLocation")), c.former.has_value());
  }
}

}  // namespace
