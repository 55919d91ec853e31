// The settings presets list: unique display names across shipped and user presets, the order
// of the names, what is and is not listed, and adding and deleting presets.
#include "settings/settings_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/foundation/scoped_env.h"
#include "tests/settings/fake_settings_services.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using foundation_test::ScopedEnv;
using NameList = std::vector<std::string>;

// Runs the list over shipped, user and local folders inside a scratch directory. These folders are
// handed to the list directly; the environment override serves the trash.
class SettingsListTest : public ::testing::Test {
 protected:
  fs::path shipped() const { return dir / "resources" / "DefaultSettings"; }
  fs::path user() const { return dir / "user" / "Settings"; }
  fs::path local() const { return dir / "local" / "Settings"; }

  // A settings file at `path` whose record is named `label`.
  void put(const fs::path& path, const std::string& label) {
    // Creates nested folders such as "sub" and "Notes.RTFD" along with their parents.
    fs::create_directories(path.parent_path());
    QVSettings settings(services);
    settings.setName(label);
    ASSERT_TRUE(settings.saveSettingsToFileAtPath(path, true));
  }
  // Each call returns a new list over the same folders. The tests write their files before calling
  // it.
  QVSettingsList list() const { return QVSettingsList(shipped(), {user(), local()}, services); }

  // Must stay ahead of data_home, whose initialiser uses it.
  test_support::ScratchDir dir;
  ScopedEnv data_home{"XDG_DATA_HOME", (dir / "xdg").string()};  // the trash
  std::shared_ptr<settings_test::FakeSettingsServices> services =
      std::make_shared<settings_test::FakeSettingsServices>();
};

// Shipped names are settled first, so the two shipped presets take "Portrait" and "Portrait-01"
// and the user files continue with -02 and -03. "Custom" and "Image Settings" get -01 with no
// other preset of that name, so both count as taken from the start. The upper-case .QMSF extension
// is accepted.
TEST_F(SettingsListTest, NamesAreMadeUniqueAcrossBothLists) {
  put(shipped() / "a.qmsf", "Portrait");
  put(shipped() / "b.qmsf", "Portrait");
  put(user() / "c.qmsf", "Portrait");
  put(user() / "d.qmsf", "Portrait");
  put(user() / "e.qmsf", "Custom");
  put(local() / "f.QMSF", "Image Settings");
  const QVSettingsList presets = list();
  EXPECT_EQ(presets.defaultSettingsNameList(), (NameList{"Portrait", "Portrait-01"}));
  EXPECT_EQ(presets.settingsNameList(),
            (NameList{"Custom-01", "Image Settings-01", "Portrait-02", "Portrait-03"}));
  // Numbers follow the files here: c.qmsf gets -02. The path is found by the unique display name,
  // not by the name stored in the record.
  EXPECT_EQ(presets.settingsFilePath("Portrait-02"), user() / "c.qmsf");
  EXPECT_EQ(presets.settingsFilePath("Image Settings-01"), local() / "f.QMSF");
  EXPECT_EQ(presets.settingsFilePath("Portrait"), std::nullopt);  // shipped: not answered
}

// Subfolders are searched, but not a folder ending in .RTFD. Files ending in .kwsf or .kwpre are
// left out, as is a .qmsf file that cannot be read.
TEST_F(SettingsListTest, OnlySettingsFilesOutsidePackagesAreListedInCaseFreeOrder) {
  put(user() / "one.qmsf", "cherry");
  put(user() / "sub" / "two.qmsf", "Banana");
  put(user() / "three.qmsf", "apple");
  put(user() / "Notes.RTFD" / "hidden.qmsf", "Hidden");
  put(user() / "whole.kwsf", "Whole");
  put(user() / "partial.kwpre", "Partial");
  put(user() / "unreadable.qmsf", "Broken");
  // Cutting a valid file to 10 bytes keeps its name and extension, so its contents are the reason
  // it is left out.
  fs::resize_file(user() / "unreadable.qmsf", 10);
  const QVSettingsList presets = list();
  // A plain byte comparison would put "Banana" first, since capitals sort before small letters.
  EXPECT_EQ(presets.settingsNameList(), (NameList{"apple", "Banana", "cherry"}));
  EXPECT_TRUE(presets.hasSettingsAtPath(user() / "sub" / "two.qmsf"));
  EXPECT_FALSE(presets.hasSettingsAtPath(user() / "Notes.RTFD" / "hidden.qmsf"));
}

TEST_F(SettingsListTest, LoadingReadsTheFileOfTheName) {
  put(shipped() / "vivid.qmsf", "Vivid");
  put(user() / "mine.qmsf", "Mine");
  put(user() / "copy.qmsf", "Vivid");
  const QVSettingsList presets = list();
  // Loading accepts shipped names, unlike settingsFilePath(), which answers nothing for them.
  ASSERT_TRUE(presets.loadSettingsFile("Vivid"));
  ASSERT_TRUE(presets.loadSettingsFile("Mine"));
  EXPECT_EQ(presets.loadSettingsFile("Mine")->name(), "Mine");
  EXPECT_EQ(presets.settingsFilePath("Vivid-01"), user() / "copy.qmsf");
  // The record inside copy.qmsf is named "Vivid"; the list's own name for it is what selects the
  // file.
  ASSERT_TRUE(presets.loadSettingsFile("Vivid-01"));
  EXPECT_FALSE(presets.loadSettingsFile("Nothing"));
  // The list still holds the entry, so the failure shows that loading goes to the disk at the time
  // of the call.
  fs::remove(user() / "mine.qmsf");
  EXPECT_FALSE(presets.loadSettingsFile("Mine"));  // listed, but gone from disk
}

TEST_F(SettingsListTest, AddingAPathAgainReplacesItsEntry) {
  put(user() / "mine.qmsf", "Old Name");
  QVSettingsList presets = list();
  QVSettings renamed(services);
  renamed.setName("New Name");
  // The record is not saved, so the file still says "Old Name". The entry takes its name from the
  // record passed in, and the path identifies which entry to replace.
  EXPECT_EQ(presets.addSettingsToList(renamed, user() / "mine.qmsf"), "New Name");
  EXPECT_EQ(presets.settingsNameList(), (NameList{"New Name"}));
  QVSettings again(services);
  again.setName("New Name");
  // This path is new, so the entry is added beside the first and the name has to be made unique.
  // The file need not exist.
  EXPECT_EQ(presets.addSettingsToList(again, user() / "other.qmsf"), "New Name-01");
}

// Deleting takes the preset off the list and moves its file to Trash/files under XDG_DATA_HOME.
// Shipped and unknown names change nothing.
TEST_F(SettingsListTest, DeletingMovesTheUserFileToTheTrash) {
  put(shipped() / "vivid.qmsf", "Vivid");
  put(user() / "mine.qmsf", "Mine");
  QVSettingsList presets = list();
  presets.deleteSettingsFile("Mine");
  presets.deleteSettingsFile("Vivid");  // shipped presets are not touched
  presets.deleteSettingsFile("Nothing");
  EXPECT_TRUE(presets.settingsNameList().empty());
  EXPECT_FALSE(fs::exists(user() / "mine.qmsf"));
  EXPECT_TRUE(fs::exists(dir / "xdg" / "Trash" / "files" / "mine.qmsf"));
  EXPECT_TRUE(fs::exists(shipped() / "vivid.qmsf"));
  EXPECT_EQ(presets.defaultSettingsNameList(), (NameList{"Vivid"}));
}

}  // namespace
