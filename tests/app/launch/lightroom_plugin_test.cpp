/*
 * Installs a small made-up plug-in bundle into a scratch data folder and checks what is on disk
 * afterwards, then checks the alert that reports each outcome. The fixture writes a first bundle
 * before each installation test; a test may rewrite it and install again, comparing the installed
 * copy with the new or the old contents. The scratch folder holds both source and destination, so
 * no real Lightroom folder is touched.
 */
#include "app/launch/lightroom_plugin.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using lightroom_plugin::InstallOutcome;

class LightroomPluginTest : public ::testing::Test {
 protected:
  // Old.lua is there to be missing from a later bundle, which shows whether a second installation
  // replaces the folder or merges into it.
  void SetUp() override { writeBundle({{"Info.lua", "first"}, {"Old.lua", "old"}}); }

  // Starts from an empty folder each time, so a file not listed is gone from the new bundle.
  // Resources is left empty, to check that subfolders are copied too.
  void writeBundle(const std::vector<std::pair<std::string, std::string>>& files) {
    fs::remove_all(bundle_);
    fs::create_directories(bundle_ / "Resources");
    for (const auto& [name, text] : files) std::ofstream(bundle_ / name) << text;
  }
  fs::path installed() const {
    return data_ / lightroom_plugin::kModulesFolder / lightroom_plugin::kBundleName;
  }
  // A file that cannot be opened reads as empty text, so a missing copy fails the comparison with
  // its expected contents.
  static std::string read(const fs::path& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
  }

  // Declared before the two paths below because they are built from it, and members are
  // initialized in declaration order.
  test_support::ScratchDir scratch_;
  const fs::path bundle_ = scratch_ / "resources" / lightroom_plugin::kBundleName;
  // Not there yet: the installation makes it.
  const fs::path data_ = scratch_ / "home" / "data";
};

TEST_F(LightroomPluginTest, InstallingTwiceReplacesTheFirstCopy) {
  ASSERT_EQ(lightroom_plugin::install(bundle_, data_), InstallOutcome::Installed);
  EXPECT_EQ(read(installed() / "Info.lua"), "first");
  EXPECT_TRUE(fs::is_directory(installed() / "Resources"));

  writeBundle({{"Info.lua", "second"}});
  ASSERT_EQ(lightroom_plugin::install(bundle_, data_), InstallOutcome::Installed);
  EXPECT_EQ(read(installed() / "Info.lua"), "second");
  EXPECT_FALSE(fs::exists(installed() / "Old.lua"));
  // Nothing is left beside the plug-in.
  EXPECT_EQ(std::distance(fs::directory_iterator(installed().parent_path()), {}), 1);
}

TEST_F(LightroomPluginTest, AFailedCopyKeepsTheInstalledPlugin) {
  ASSERT_EQ(lightroom_plugin::install(bundle_, data_), InstallOutcome::Installed);
  // A named pipe is not a file that can be copied.
  writeBundle({{"Info.lua", "second"}});
  // The pipe has to come after writeBundle, which would delete it with the rest of the old bundle.
  ASSERT_EQ(::mkfifo((bundle_ / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(lightroom_plugin::install(bundle_, data_), InstallOutcome::CopyFailed);
  EXPECT_EQ(read(installed() / "Info.lua"), "first");
  // The single entry is the first plug-in: the failed attempt leaves no partial copy next to it.
  EXPECT_EQ(std::distance(fs::directory_iterator(installed().parent_path()), {}), 1);
}

TEST_F(LightroomPluginTest, ModulesFolderThatCannotBeMadeIsACopyFailure) {
  fs::create_directories(data_ / "Adobe");
  // A regular file in the folder's place stops the directories below it from being created.
  std::ofstream(data_ / "Adobe" / "Lightroom") << "a file where the folder belongs";
  EXPECT_EQ(lightroom_plugin::install(bundle_, data_), InstallOutcome::CopyFailed);
}

TEST_F(LightroomPluginTest, MissingResourceOrDataFolderInstallsNothing) {
  EXPECT_EQ(lightroom_plugin::install(std::nullopt, data_), InstallOutcome::ResourceMissing);
  EXPECT_EQ(lightroom_plugin::install(scratch_ / "resources" / "absent.lrplugin", data_),
            InstallOutcome::ResourceMissing);
  // A missing data folder gives the same outcome as a missing bundle, not CopyFailed.
  EXPECT_EQ(lightroom_plugin::install(bundle_, std::nullopt), InstallOutcome::ResourceMissing);
  EXPECT_FALSE(fs::exists(installed()));
}

TEST(LightroomPluginAlertTest, EachOutcomeHasItsAlert) {
  struct Case {
    InstallOutcome outcome;
    PromptAlert::Style style;
    const char* title;
    const char* message;
  };
  const Case cases[] = {
      {InstallOutcome::Installed, PromptAlert::Style::Informational, "Lightroom Plug-in Installed.",
       "Ostravel Rezaruvav commands will now be available from the \"Plug-In Extras\" item found "
       "in both Lightroom's File and Library menus. You may need to quit and restart Lightroom if "
       "it was already running for the items to appear."},
      {InstallOutcome::CopyFailed, PromptAlert::Style::Warning, "Install Lightroom Plug-in Error.",
       "Unable to copy the Lightroom plug-in data to Lightroom's plug-in folder. Make sure "
       "Lightroom 4 or later is installed on your system prior to installing the plug-in."},
      {InstallOutcome::ResourceMissing, PromptAlert::Style::Warning,
       "Install Lightroom Plug-in Error.", "Unable to load the Lightroom plug-in data from resources."},
  };
  // Both failures share a title, so the message is what tells them apart.
  for (const Case& c : cases) {
    const PromptAlert alert = lightroom_plugin::outcomeAlert(c.outcome);
    EXPECT_EQ(alert.style, c.style) << c.title;
    EXPECT_EQ(alert.title, c.title);
    EXPECT_EQ(alert.message, c.message);
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  }
}

}  // namespace
