/*
 * Follows a batch recipe through its life on disk: creating, editing, saving, reading back and
 * copying it, with its colour profile and its linked settings file. Tests build recipes through
 * make() and look at a save through written(), which returns the stored property list, so they see
 * exactly which keys reach the file. The fake services take the application's place: they own one
 * sRGB profile, load no other, and keep the names and alerts they were given for the tests to
 * inspect.
 */
#include "app/jobqueue/batch_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "color/icc_builders.h"
#include "platform/foundation/property_list.h"
#include "settings/settings_services.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using foundation::PlistDictionary;
using Fields = QVBatchSettings::Fields;

// Profiles by description, an sRGB of its own, and the alerts it was asked to show.
class FakeSettingsServices : public SettingsServices {
 public:
  FakeSettingsServices() : srgb_(icc_profile_create_srgb()) {}
  // The application's sRGB carries the standard's description, which Little CMS's does not.
  std::optional<std::string> profileDescription(const IccProfile& profile) override {
    // Compares addresses, not contents: only the very profile handed out by sRGB_Profile() gets
    // the standard's name, and an equal copy would be described by its own data.
    if (&profile == srgb_.get()) return "sRGB IEC61966-2.1";
    return icc_profile_description(&profile);
  }
  const IccProfile* sRGB_Profile() override { return srgb_.get(); }
  IccProfileHandle loadOutputProfile(std::string_view name) override {
    // Recording the name and returning nothing makes every built-in profile look missing, while a
    // test can still see which one was asked for.
    loaded.emplace_back(name);
    return nullptr;
  }
  void showAlert(const SettingsAlert& alert) override { alerts.push_back(alert); }
  std::vector<std::string> loaded;
  std::vector<SettingsAlert> alerts;

 private:
  IccProfileHandle srgb_;
};

class BatchSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together give each test a folder of its own, so that test processes
    // running side by side do not clear each other's files.
    root_ = fs::temp_directory_path() /
            ("batch_settings_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Recipe numbers depend on the files already present, so leftovers under the same name must go
    // first.
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path folder() const { return root_ / "Ostravel Rezaruvav" / "Batch Settings"; }
  std::unique_ptr<QVBatchSettings> make(const std::string& name = "Web") {
    auto recipe = QVBatchSettings::initWithName(name, services_);
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function with a
    // result cannot do.
    EXPECT_TRUE(recipe);
    return recipe;
  }
  PlistDictionary written(const QVBatchSettings& recipe) {
    EXPECT_TRUE(recipe.saveToDisk());
    auto plist = foundation::read_property_list(recipe.filePath());
    EXPECT_TRUE(plist && plist->as_dictionary());
    // A failed save or read gives an empty dictionary, so the caller's comparison fails instead of
    // dereferencing nothing.
    return plist && plist->as_dictionary() ? *plist->as_dictionary() : PlistDictionary{};
  }

  fs::path root_;
  // Held by the test as well as passed to the recipes, so that its records can be read after they
  // have used it.
  std::shared_ptr<FakeSettingsServices> services_ = std::make_shared<FakeSettingsServices>();
};

TEST_F(BatchSettingsTest, NewRecipeWritesOnlyVersionNameAndProfileType) {
  auto recipe = make();
  EXPECT_EQ(recipe->filePath(), folder() / "Batch001.qmbsf");
  EXPECT_TRUE(recipe->isEdited());
  // 101 is the type of the built-in sRGB profile. It is written even in an untouched recipe,
  // unlike fields that still hold their defaults.
  PlistDictionary expected{
      {"kvtQuillmarkBatchSettingsVersion", "1.0.0"}, {"name", "Web"}, {"destProfileType", 101}};
  EXPECT_EQ(written(*recipe), expected);
  EXPECT_FALSE(QVBatchSettings::initWithName("", services_));
}

TEST_F(BatchSettingsTest, WritesOnlyChangedKeysAndReadsThemBack) {
  auto recipe = make();
  recipe->set(&Fields::scaleToPercent, 50.0f);
  recipe->set(&Fields::exportEmbedEXIF, false);
  recipe->set(&Fields::renamePart1, "");
  recipe->set(&Fields::renamePart2, "_x");
  recipe->set(&Fields::spotlightTagNames, std::vector<std::string>{"Red", "Trip"});
  recipe->setExportDescription("PNG", "png", "image/png", 0x504E4766);
  recipe->setExportCreatorCodeWithString("  8BIM!! ");
  PlistDictionary file = written(*recipe);
  // Version, name and profile type make 3, the five fields set directly 5, the export description
  // 4 and the creator code 1: 13 keys.
  EXPECT_EQ(file.size(), 13u);
  // An empty string differs from the default "Original Name", so it has to be stored; leaving the
  // key out would bring the default back on reading.
  EXPECT_EQ(file["renamePart1"], foundation::PlistValue(""));
  // The text is trimmed and cut to four characters, "8BIM", whose bytes 38 42 49 4D are packed
  // with the first one highest.
  EXPECT_EQ(file["exportCreatorCode"], foundation::PlistValue(0x3842494Du));

  auto back = QVBatchSettings::initWithFileAtPath(recipe->filePath(), services_);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->isEdited());
  EXPECT_EQ(back->fields().scaleToPercent, 50.0f);
  EXPECT_FALSE(back->fields().exportEmbedEXIF);
  EXPECT_EQ(back->fields().renamePart2, "_x");
  EXPECT_EQ(back->fields().exportFileType, 0x504E4766u);
  EXPECT_EQ(back->fields().spotlightTagNames, (std::vector<std::string>{"Red", "Trip"}));

  // Back to the defaults: the keys leave the file again; an unchanged value is no edit.
  back->set(&Fields::scaleQuality, 10);
  EXPECT_FALSE(back->isEdited());
  back->set(&Fields::scaleToPercent, 100.0f);
  back->set(&Fields::exportEmbedEXIF, true);
  EXPECT_TRUE(back->isEdited());
  file = written(*back);
  EXPECT_EQ(file.count("scaleToPercent"), 0u);
  EXPECT_EQ(file.count("exportEmbedEXIF"), 0u);
}

TEST_F(BatchSettingsTest, ReaderNeedsVersionAndName) {
  fs::create_directories(folder());
  struct Case {
    PlistDictionary dictionary;
    bool accepted;
  };
  // An older version number is accepted and kept as read. A missing version, a missing name or a
  // name that is no string rejects the whole file.
  const Case cases[] = {
      {{{"kvtQuillmarkBatchSettingsVersion", "0.9"}, {"name", "Old"}}, true},
      {{{"name", "No version"}}, false},
      {{{"kvtQuillmarkBatchSettingsVersion", "1.0.0"}}, false},
      {{{"kvtQuillmarkBatchSettingsVersion", "1.0.0"}, {"name", 3}}, false},
  };
  for (const Case& c : cases) {
    fs::path path = folder() / "x.qmbsf";
    ASSERT_TRUE(foundation::write_property_list(path, c.dictionary));
    auto recipe = QVBatchSettings::initWithFileAtPath(path, services_);
    EXPECT_EQ(static_cast<bool>(recipe), c.accepted);
    if (recipe) {
      EXPECT_EQ(recipe->fields().version, "0.9");
      // Keys the file lacks take their default values.
      EXPECT_EQ(recipe->fields().renamePart1, "Original Name");
      EXPECT_EQ(recipe->fields().exportFileExtension, "tif");
      EXPECT_EQ(recipe->currentFileNumber(), 1);
    }
  }
  std::ofstream(folder() / "junk.qmbsf") << "not a property list";
  EXPECT_FALSE(QVBatchSettings::initWithFileAtPath(folder() / "junk.qmbsf", services_));
  EXPECT_FALSE(QVBatchSettings::initWithFileAtPath(folder() / "missing.qmbsf", services_));
}

TEST_F(BatchSettingsTest, NewRecipesAndCopiesTakeTheFirstFreeNumber) {
  auto first = make("First");
  // The running number is moved past its start of 7, to show below that a copy begins at the start
  // again and does not take over the count.
  first->setRenameNumberStart(7);
  first->incrementFileNumber();
  // Only the first recipe is on disk when the others are made. Saving it here also means the
  // copy's edited state is its own.
  ASSERT_TRUE(first->saveToDisk());
  auto second = make("Second");
  auto twin = first->copy();
  ASSERT_TRUE(twin);
  EXPECT_EQ(second->filePath().filename(), "Batch002.qmbsf");
  // The unsaved second recipe holds its name: the copy takes the next one.
  EXPECT_EQ(twin->filePath().filename(), "Batch003.qmbsf");
  EXPECT_EQ(twin->fields().name, "First");
  EXPECT_EQ(twin->fields().renameNumberStart, 7);
  EXPECT_EQ(twin->currentFileNumber(), 7);
  EXPECT_TRUE(twin->isEdited());
}

TEST_F(BatchSettingsTest, CustomProfileTravelsAsBytesAndBuiltInsDoNot) {
  IccProfileHandle custom;
  ASSERT_EQ(create_prophoto_gamma_profile(&custom, 0x6D6E7472, 1.8f), 0);
  auto recipe = make();
  recipe->setDestProfile(custom.get());
  // Type 0 marks a custom profile, the case in which the profile's bytes must go into the file,
  // since no name could find it again.
  EXPECT_EQ(recipe->fields().destProfileType, 0);
  PlistDictionary file = written(*recipe);
  ASSERT_TRUE(file.count("destProfileData"));
  auto back = QVBatchSettings::initWithFileAtPath(recipe->filePath(), services_);
  ASSERT_TRUE(back && back->destProfile());
  EXPECT_EQ(back->fields().destProfileType, 0);
  auto bytes = icc_profile_bytes(custom.get());
  EXPECT_EQ(back->destProfileBuffer(), foundation::PlistData(bytes.begin(), bytes.end()));

  // Passing the services' own sRGB switches the type to 101, and the next save drops the bytes
  // stored for the custom profile.
  back->setDestProfile(services_->sRGB_Profile());
  EXPECT_EQ(back->fields().destProfileType, 101);
  EXPECT_EQ(written(*back).count("destProfileData"), 0u);
  EXPECT_EQ(back->destProfileDescription(), "sRGB");

  // Clearing the profile also sets type 101, but leaves no profile loaded.
  back->setDestProfile(nullptr);
  EXPECT_EQ(back->fields().destProfileType, 101);
  EXPECT_FALSE(back->destProfile());
}

TEST_F(BatchSettingsTest, BuiltInTypeKeepsItsCodeWhenItsProfileIsMissing) {
  fs::create_directories(folder());
  fs::path path = folder() / "p.qmbsf";
  ASSERT_TRUE(foundation::write_property_list(
      path,
      PlistDictionary{
          {"kvtQuillmarkBatchSettingsVersion", "1.0.0"}, {"name", "P"}, {"destProfileType", 103}}));
  auto recipe = QVBatchSettings::initWithFileAtPath(path, services_);
  ASSERT_TRUE(recipe);
  EXPECT_EQ(recipe->fields().destProfileType, 103);
  // One request, by the name belonging to type 103. The fake returns nothing, yet type and
  // description stay, so saving again would not turn the recipe into another profile.
  EXPECT_EQ(services_->loaded, (std::vector<std::string>{"ProPhoto RGB"}));
  EXPECT_EQ(recipe->destProfileDescription(), "ProPhoto RGB");
}

TEST_F(BatchSettingsTest, FailedSaveShowsTheAlert) {
  auto recipe = make();
  // A plain file in the folder's place makes the write fail for any user, where removed
  // permissions would not stop root.
  fs::remove_all(folder());
  std::ofstream(folder()) << "a file where the folder was";
  EXPECT_FALSE(recipe->saveToDisk());
  // Stops the test if no alert came, as the next check reads the first element.
  ASSERT_EQ(services_->alerts.size(), 1u);
  EXPECT_EQ(
      services_->alerts[0],
      (SettingsAlert{"File Save Error", "Batch settings file could not be saved to disk.", "OK"}));
}

TEST_F(BatchSettingsTest, SettingsPathFollowsTheFile) {
  auto recipe = make();
  // A path with no file behind it leaves no alias.
  recipe->setSettingsPath(root_ / "nothing.kwsf");
  EXPECT_FALSE(recipe->fields().settingsAliasHandle);
  std::ofstream(root_ / "a.kwsf") << "x";
  recipe->setSettingsPath(root_ / "a.kwsf");
  EXPECT_EQ(recipe->settingsPath(), root_ / "a.kwsf");
  // The path is checked against the disk when asked for, so once the file is gone both the path
  // and the settings come back empty.
  fs::remove(root_ / "a.kwsf");
  EXPECT_FALSE(recipe->settingsPath());
  EXPECT_FALSE(recipe->settings());
}

}  // namespace
