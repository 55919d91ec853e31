/*
 * Checks that opening a settings catalog file selects its folder as the image settings location
 * instead of loading the file as an image. The opener stores the location in the user defaults
 * during the opening, while a catalog object that already exists changes over later, when the main
 * queue is pumped. The tests therefore look at the defaults first, pump, and then ask the catalog.
 * The opener's hooks record completions, settings loads and errors in the fixture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/file_opener.h"
#include "app/document/image_settings_catalog.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "settings/settings_services.h"
#include "tests/app/catalog_folder_fixture.h"

namespace {

namespace fs = std::filesystem;

class SettingsCatalogOpeningTest : public CatalogFolderTest {
 protected:
  SettingsCatalogOpeningTest() : CatalogFolderTest("catalog_opening") {}
  void SetUp() override {
    CatalogFolderTest::SetUp();
    // Work that earlier tests left for the main thread runs before ours.
    dispatch::MainQueue::shared().pump();
  }
  void TearDown() override {
    // The location is cleared and the queue emptied while the fixture is still whole, so that work
    // posted by this test does not run during a later one.
    use_no_catalog();
    dispatch::MainQueue::shared().pump();
    CatalogFolderTest::TearDown();
  }
  static void touch(const fs::path& path, const std::string& bytes = "not an image") {
    write_text(path, bytes);
  }

  // The hooks capture the fixture, so an opener must not be used after its test has ended.
  QVFileOpener opener() {
    QVFileOpener::Hooks hooks;
    hooks.complete = [this](const QVFileOpener::Completion&) {
      ++completions_;
    };
    hooks.loadSettingsFile = [this](const fs::path&) { ++settingsLoads_; };
    hooks.displayFileOpenError = [this](const std::string& text) { errors_.push_back(text); };
    return QVFileOpener(std::make_shared<QVDocumentController>(
                            nullptr, nullptr, foundation::UserDefaults::standard()),
                        hooks);
  }

  // Written by the hooks without a lock; the test that opens on another thread reads them after
  // joining it.
  int completions_ = 0, settingsLoads_ = 0;
  std::vector<std::string> errors_;
};

// Opening any catalog file makes its folder's catalog the one in use, once the main thread has
// had the announcement; the other files of the request open as usual.
TEST_F(SettingsCatalogOpeningTest, OpeningACatalogFileMakesItsFolderTheCatalog) {
  const fs::path photo = root_ / "photos" / "IMG_0001.CR2";
  touch(photo, "raw");
  {
    // A catalog made earlier in that folder, holding the photo's settings.
    defaults().set("ImageSettingsLocationV3", 3);
    defaults().set("ImageSettingsFolder", folder().string());
    QVImageSettingsCatalog earlier;
    QVSettings settings;
    settings.setImageLabelValue(4);
    ASSERT_TRUE(earlier.saveImageSettingsForImageAt(photo, settings));
  }
  // The content is no catalog at all, and the name differs in stem and case. The extension is
  // enough to select the folder, and the catalog then uses ImageSettingsCatalog.qmsfc there, not
  // this copy.
  touch(folder() / "Copy.QMSFC", "any bytes");
  touch(root_ / "bad.cr2");

  struct Case {
    const char* name;
    fs::path opened;
  };
  for (const Case& c : {Case{"the catalog file", folder() / "ImageSettingsCatalog.qmsfc"},
                        Case{"another name, upper case", folder() / "Copy.QMSFC"},
                        Case{"a relative path", fs::path("catalog") / "Copy.QMSFC"}}) {
    SCOPED_TRACE(c.name);
    use_no_catalog();
    // Made before the opening and with no folder, so it can reach the new one just by being told
    // of the change.
    QVImageSettingsCatalog catalog;
    ASSERT_FALSE(catalog.catalogFilePath());
    completions_ = settingsLoads_ = 0;
    errors_.clear();

    const fs::path before = fs::current_path();
    // Lets "catalog/Copy.QMSFC" resolve to the catalog folder. The directory belongs to the whole
    // process, so it is put back after the opening thread has been joined.
    fs::current_path(root_);
    QVFileOpener files = opener();
    files.openFilesThreaded({{c.opened, root_ / "bad.cr2"}, false, false}).join();
    fs::current_path(before);

    EXPECT_EQ(defaults().integer_for_key("ImageSettingsLocationV3"), 3);
    // The stored folder is absolute even when the opened path was relative.
    EXPECT_EQ(defaults().string_for_key("ImageSettingsFolder"), folder().string());
    EXPECT_EQ(completions_, 0);
    EXPECT_EQ(settingsLoads_, 0);
    // The one error is for bad.cr2. It proves that the rest of the request was still processed,
    // and that the catalog file was not tried as an image.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("bad.cr2"), std::string::npos);
    EXPECT_EQ(errors_[0].find(c.opened.filename().string()), std::string::npos);
    // Announced on the main thread, not on the opening one.
    EXPECT_FALSE(catalog.catalogFilePath());
    // Runs the announcement that the opening thread posted; without this step the catalog would
    // stay off.
    EXPECT_GE(dispatch::MainQueue::shared().pump(), 1);
    EXPECT_EQ(catalog.catalogFilePath(), folder() / "ImageSettingsCatalog.qmsfc");
    const auto found = catalog.newImageSettingsForImageAt(photo);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->imageLabelValue(), 4);
  }
  EXPECT_TRUE(alerts_->alerts.empty());
}

TEST_F(SettingsCatalogOpeningTest, TheCatalogLocationIsOnDiskWhenTheOpeningEnds) {
  // This style starts the test program anew for the child instead of just forking, which matters
  // when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 if a second UserDefaults, loaded from the file,
  // holds both values. It leaves through _Exit, which runs no destructors or exit handlers, so
  // nothing saved at shutdown can make the test pass. For the same reason it removes its scratch
  // folder by hand.
  EXPECT_EXIT(
      {
        // A process of its own, whose preferences live in a folder of the test's.
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        touch(folder() / "ImageSettingsCatalog.qmsfc", "any bytes");
        opener().openFiles({{folder() / "ImageSettingsCatalog.qmsfc"}, false, false});
        const foundation::UserDefaults stored(foundation::preferences_folder() /
                                              "Preferences.plist");
        const bool written = stored.integer_for_key("ImageSettingsLocationV3") == 3 &&
                             stored.string_for_key("ImageSettingsFolder") == folder().string();
        fs::remove_all(root_);
        std::_Exit(written ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
