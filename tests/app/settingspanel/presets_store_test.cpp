// Saved presets: the menu built from both domains' folders, saving whole and partial presets,
// and deleting them to the trash.
#include "app/settingspanel/presets_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/qv_settings.h"
#include "tests/app/settingspanel/support_folders_fixture.h"

namespace {

namespace fs = std::filesystem;
using Kind = PresetMenuItem::Kind;

// The menu as short text: preset titles as they are, "[header]" and "-" for separators.
std::vector<std::string> shape(const std::vector<PresetMenuItem>& items) {
  std::vector<std::string> out;
  for (const PresetMenuItem& item : items) {
    if (item.kind == Kind::Preset) out.push_back(item.title);
    if (item.kind == Kind::FolderHeader) out.push_back("[" + item.title + "]");
    if (item.kind == Kind::Separator) out.push_back("-");
  }
  return out;
}

class PresetsStoreTest : public settingspanel_test::SupportFoldersTest {
 protected:
  fs::path userPresets() const { return userProduct() / "Presets"; }
  std::vector<std::string> menu(bool includeSubsets) const {
    // Builds the menu from the folders at every call, so a test can add files between two calls
    // and compare the results.
    return shape(savedPresetsMenu(presetProductFolders(), includeSubsets));
  }
};

TEST_F(PresetsStoreTest, MenuGroupsPresetsByFolderAndLeavesOutEmptyGroups) {
  touch(userPresets() / "a.kwsf");
  touch(userPresets() / "b.kwpre");
  touch(userPresets() / "notes.txt");
  touch(userPresets() / "X" / "c.qmsf");
  fs::create_directories(userPresets() / "Y");
  touch(userPresets() / "Z" / "readme.txt");
  touch(userPresets() / ".hidden" / "d.kwsf");
  // The text files are no presets, Y is empty, Z holds only a readme and .hidden is skipped, so X
  // is the one folder that gets a header. Without subsets the partial preset b.kwpre goes too,
  // while c.qmsf counts as a whole preset.
  EXPECT_EQ(menu(true), (std::vector<std::string>{"a", "b", "-", "[X Folder]", "-", "c"}));
  EXPECT_EQ(menu(false), (std::vector<std::string>{"a", "-", "[X Folder]", "-", "c"}));

  const std::vector<PresetMenuItem> items = savedPresetsMenu(presetProductFolders(), true);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[5].path, userPresets() / "X" / "c.qmsf");
}

TEST_F(PresetsStoreTest, SettingsFolderGroupIsDroppedWhenItListsNothing) {
  touch(userPresets() / "a.kwsf");
  fs::create_directories(userProduct() / "Settings" / "W");
  EXPECT_EQ(menu(true), (std::vector<std::string>{"a"}));
  // The upper-case extension is deliberate: matching must ignore case. W gets its header, but
  // Settings gets none while it has no preset directly inside it.
  touch(userProduct() / "Settings" / "W" / "s.KWSF");
  EXPECT_EQ(menu(true), (std::vector<std::string>{"a", "-", "[W Folder]", "-", "s"}));
  touch(userProduct() / "Settings" / "t.kwsf");
  EXPECT_EQ(menu(true), (std::vector<std::string>{"a", "-", "[Settings Folder]", "-", "t", "-",
                                                  "[W Folder]", "-", "s"}));
}

TEST_F(PresetsStoreTest, BothDomainsMergeIntoOneOrder) {
  touch(userPresets() / "user 10.kwsf");
  touch(userPresets() / "user 9.kwsf");
  touch(localProduct() / "Presets" / "shared.kwsf");
  touch(localProduct() / "Presets" / "Studio" / "lights.kwsf");
  touch(userPresets() / "Studio" / "mine.kwsf");
  // The computer-wide folder has fewer path components here, so its entries lead each depth.
  const fs::path local = localProduct(), user = userProduct();
  // Guards the expected order below, which would be a different one if the computer-wide path were
  // not the shorter.
  ASSERT_LT(std::distance(local.begin(), local.end()), std::distance(user.begin(), user.end()));
  // Numbers in names compare by value, so 9 precedes 10. The domains share one order, but two
  // folders with the same name stay separate groups, each with its own Studio header.
  EXPECT_EQ(menu(true),
            (std::vector<std::string>{"shared", "user 9", "user 10", "-", "[Studio Folder]", "-",
                                      "lights", "-", "[Studio Folder]", "-", "mine"}));
}

TEST_F(PresetsStoreTest, WholeAndPartialPresetsSaveAndLoadBack) {
  QVSettings settings;
  settings.setExposureCompensation(1.5f);
  settings.setContrast(30);
  settings.setWhiteBalanceType(3);
  settings.setWBRedMultiplier(2.0f);

  const auto whole = presetBasePath("User Presets", "Bright");
  // The base path has no extension and nothing is created yet; savePreset adds .kwsf or .kwpre
  // according to what is saved.
  ASSERT_TRUE(whole);
  EXPECT_FALSE(presetExists(*whole));
  // Empty braces mean the whole settings, which read back with subsetType -1. That differs from
  // the explicit {0, 0} further down, which chooses no group and is turned down.
  ASSERT_EQ(savePreset(settings, *whole, {}), PresetSaveResult::Saved);
  EXPECT_TRUE(presetExists(*whole));
  const auto read = QVSettings::initWithFileAtPath(userPresets() / "User Presets" / "Bright.kwsf");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name(), "Bright");
  EXPECT_EQ(read->exposureCompensation(), 1.5f);
  EXPECT_EQ(read->contrast(), 30);
  EXPECT_EQ(read->subsetType(), -1);

  // Exposure only: white balance and contrast keep their defaults in the partial preset.
  const auto partial = presetBasePath("Settings", "Exposure");
  ASSERT_TRUE(partial);
  // The mask 0x4 selects the exposure group. It is stored in the file as well, so the preset still
  // knows after loading which group it covers.
  ASSERT_EQ(savePreset(settings, *partial, {0x4, 0}), PresetSaveResult::Saved);
  const auto subset = QVSettings::initWithFileAtPath(userProduct() / "Settings" / "Exposure.kwpre");
  ASSERT_TRUE(subset);
  const QVSettings defaults;
  EXPECT_EQ(subset->exposureCompensation(), 1.5f);
  EXPECT_EQ(subset->contrast(), defaults.contrast());
  EXPECT_EQ(subset->whiteBalanceType(), defaults.whiteBalanceType());
  EXPECT_EQ(subset->subsetType(), 0x4);
  EXPECT_EQ(subset->subsetType2(), 0);

  // Nothing chosen: nothing written.
  const auto none = presetBasePath("User Presets", "None");
  ASSERT_TRUE(none);
  EXPECT_EQ(savePreset(settings, *none, {0, 0}), PresetSaveResult::NothingChosen);
  EXPECT_FALSE(presetExists(*none));

  // The Settings folder holds only a partial preset, which this menu leaves out.
  EXPECT_EQ(menu(false), (std::vector<std::string>{"-", "[User Presets Folder]", "-", "Bright"}));
}

TEST_F(PresetsStoreTest, TypedNamesStayInsideTheirFolder) {
  struct Case {
    const char* folder;
    const char* name;
    fs::path expected;  // relative to the user's product folder
  };
  // Each slash and each leading dot becomes an underscore, while later dots stay. So
  // "../../escape" turns into two underscores for the dots, one for the slash, then "..", one more
  // underscore and "escape". The folder name Settings leads to the product's Settings folder; the
  // others go below Presets.
  const Case cases[] = {
      {"User Presets", "../../escape", "Presets/User Presets/___.._escape"},
      {"../..", "x", "Presets/___../x"},
      {"Settings", "/etc/passwd", "Settings/_etc_passwd"},
      {"User Presets", ".hidden", "Presets/User Presets/_hidden"},
  };
  for (const Case& c : cases) {
    const auto base = presetBasePath(c.folder, c.name);
    ASSERT_TRUE(base) << c.name;
    EXPECT_EQ(*base, userProduct() / c.expected) << c.name;
  }
  // With either part empty there is no usable path, so the result is empty and callers must test
  // it before dereferencing.
  EXPECT_FALSE(presetBasePath("User Presets", ""));
  EXPECT_FALSE(presetBasePath("", "name"));
}

TEST_F(PresetsStoreTest, FailedWriteIsReported) {
  const auto base = presetBasePath("User Presets", "Blocked");
  ASSERT_TRUE(base);
  // A folder where the file would go: the rename over it fails.
  fs::create_directories(userPresets() / "User Presets" / "Blocked.kwsf" / "inside");
  EXPECT_EQ(savePreset(QVSettings(), *base, {}), PresetSaveResult::WriteFailed);
  // The failed save must leave what stood in its way intact, including the contents of that
  // folder.
  EXPECT_TRUE(fs::is_directory(userPresets() / "User Presets" / "Blocked.kwsf" / "inside"));
}

TEST_F(PresetsStoreTest, DeletingMovesToTheTrashAndTakesAnEmptiedFolderAlong) {
  const fs::path last = touch(userPresets() / "X" / "c.kwsf");
  const fs::path kept = touch(userPresets() / "Y" / "d.kwsf");
  // A hidden file still counts as content, so Y is not empty once d.kwsf has gone and has to stay.
  touch(userPresets() / "Y" / ".keep");
  const std::vector<fs::path> folders = presetProductFolders();

  ASSERT_TRUE(deletePresetFile(last, folders));
  EXPECT_FALSE(fs::exists(userPresets() / "X"));
  EXPECT_TRUE(fs::exists(trashFiles() / "c.kwsf"));
  // The preset is moved first and its emptied folder after it, so both lie side by side in the
  // trash, and c.kwsf is not inside X.
  EXPECT_TRUE(fs::is_directory(trashFiles() / "X"));

  ASSERT_TRUE(deletePresetFile(kept, folders));
  EXPECT_TRUE(fs::exists(userPresets() / "Y" / ".keep"));
  EXPECT_TRUE(fs::exists(trashFiles() / "d.kwsf"));
}

TEST_F(PresetsStoreTest, DeletingRefusesWhatIsNoPresetFile) {
  const fs::path outside = touch(userProduct() / "Image Settings" / "photo.kwsf");
  const fs::path folder = userPresets() / "Folder.kwsf";
  fs::create_directories(folder);
  touch(userPresets() / "a.kwsf");
  const std::vector<fs::path> folders = presetProductFolders();
  // The four refusals are a file outside the preset folders, a directory with a preset's
  // extension, a missing file, and a path that starts in the presets folder but climbs out through
  // "..". The last one shows that comparing the leading text of the path is not enough.
  for (const fs::path& path : {outside, folder, userPresets() / "missing.kwsf",
                               userPresets() / ".." / "Image Settings" / "photo.kwsf"}) {
    EXPECT_FALSE(deletePresetFile(path, folders)) << path;
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(NaturalPathLess, OrdersDigitsAsNumbersAndIgnoresCase) {
  EXPECT_TRUE(naturalPathLess("a2", "a10"));
  EXPECT_FALSE(naturalPathLess("a10", "a2"));
  EXPECT_TRUE(naturalPathLess("apple", "Banana"));
  EXPECT_TRUE(naturalPathLess("x/a", "x/a1"));
  // Leading zeros do not count: 007 is 7, which is less than 8.
  EXPECT_TRUE(naturalPathLess("v007", "v8"));
  // Equal paths must compare false both ways, as std::sort requires of a strict ordering.
  EXPECT_FALSE(naturalPathLess("same", "same"));
}

}  // namespace
