/*
 * Exercises where an image's settings files are looked for, saved and deleted: beside the image,
 * in a subfolder, or in a catalog apart from it. Each test links a sample DNG into a scratch
 * folder, writes settings files or lets the document save them, and opens the image to see which
 * kind, label and rating it takes. The location preference decides which place counts as the
 * image's own settings and which as the alternate. It is process-wide state, so it is put back to
 * 0 after each test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/document/image_document.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

class ImageSettingsFilesTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running side by side apart, and
  // clearing it first removes what a stopped run left. The data home lies inside it, so catalog
  // files go away with the folder.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("image_settings_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
  }
  // The preference outlives the fixture, so it is reset here even when a test returned early.
  void TearDown() override {
    location(0);
    fs::remove_all(root_);
  }
  static void location(int value) {
    foundation::UserDefaults::standard().set("ImageSettingsLocationV3", value);
  }
  // A real DNG linked into the scratch folder, so settings files can lie beside it.
  fs::path image() {
    fs::path sample = test_support::sample_path("colorchart.dng");
    // An empty path tells the caller to skip, since the sample is not available in every checkout.
    if (!fs::exists(sample)) return {};
    fs::path link = root_ / "chart.dng";
    // Linking only when the name is free lets a test call this again without create_symlink
    // throwing.
    if (!fs::exists(link)) fs::create_symlink(sample, link);
    return link;
  }
  // Writes a file with the given label and a fixed rating of 3. Tests give each file its own
  // label, so the label a document reports tells which file was read.
  static void save(const fs::path& path, int32_t label) {
    auto settings = std::make_shared<QVSettings>();
    settings->setImageLabelValue(label);
    settings->setImageStarRating(3);
    fs::create_directories(path.parent_path());
    // A failed assertion returns from this helper only; the calling test goes on, marked as
    // failed.
    ASSERT_TRUE(settings->saveSettingsToFileAtPath(path, true)) << path;
  }
  fs::path root_;
};

TEST_F(ImageSettingsFilesTest, CurrentFileBeatsFormerAndFoldersAreNotSettings) {
  fs::path img = image();
  if (img.empty()) GTEST_SKIP() << "sample file not available";
  // A folder bearing the settings file's name must not be taken for settings.
  fs::create_directories(root_ / "chart.dng.kwsf");
  auto doc = QVImageDocument::initWithContentsOfURL(img, {});
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->hasImageSettings());
  EXPECT_EQ(doc->currentSettingsType(), kSettingsCameraDefault);

  // With only a folder under the .kwsf name, the .qmsf file is the one read.
  save(root_ / "chart.dng.qmsf", 2);
  doc = QVImageDocument::initWithContentsOfURL(img, {});
  EXPECT_EQ(doc->currentSettingsType(), kSettingsImage);
  EXPECT_EQ(doc->labelValue(), 2);
  EXPECT_EQ(doc->starRating(), 3);

  // The folder has to go before a file can be saved under the same name. Both files then exist,
  // and label 5 from .kwsf wins over label 2 from .qmsf.
  fs::remove(root_ / "chart.dng.kwsf");
  save(root_ / "chart.dng.kwsf", 5);
  doc = QVImageDocument::initWithContentsOfURL(img, {});
  EXPECT_EQ(doc->labelValue(), 5);
  // Deleting removes both names. If only .kwsf went, the older .qmsf would come back as the
  // image's settings at the next opening.
  EXPECT_TRUE(doc->deleteImageSettings());
  EXPECT_FALSE(fs::exists(root_ / "chart.dng.kwsf"));
  EXPECT_FALSE(fs::exists(root_ / "chart.dng.qmsf"));
  EXPECT_FALSE(doc->hasImageSettings());
}

TEST_F(ImageSettingsFilesTest, SubfolderFormerFileAndCatalogAlternate) {
  fs::path img = image();
  if (img.empty()) GTEST_SKIP() << "sample file not available";
  // The .qmsf name is honoured in the subfolder too, which is the place searched when the location
  // is 1.
  save(root_ / "Ostravel Rezaruvav Settings" / "chart.dng.qmsf", 7);
  location(1);
  auto doc = QVImageDocument::initWithContentsOfURL(img, {});
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->hasImageSettings());
  EXPECT_EQ(doc->labelValue(), 7);
  EXPECT_FALSE(doc->hasImageSettingsAlternate());

  // The same open document answers by the new preference at once: what lies in the subfolder is no
  // longer its own settings but the alternate. The kind it has chosen moves only when
  // imageSettingsLocationChanged is called.
  location(2);
  EXPECT_FALSE(doc->hasImageSettings());
  EXPECT_TRUE(doc->hasImageSettingsAlternate());
  doc->imageSettingsLocationChanged();
  EXPECT_EQ(doc->currentSettingsType(), kSettingsImageAlternate);
  // Kind 2 reads only beside the image, and nothing is there.
  EXPECT_FALSE(doc->currentSettings());
}

TEST_F(ImageSettingsFilesTest, SaveRevertAndUnchangedSettings) {
  fs::path img = image();
  if (img.empty()) GTEST_SKIP() << "sample file not available";
  auto doc = QVImageDocument::initWithContentsOfURL(img, {});
  ASSERT_TRUE(doc);
  // Setting the object and kind already current must not mark the document, or merely choosing the
  // same entry would ask for a save.
  auto current = doc->currentSettings();
  doc->setCurrentImageSettings(current, doc->currentSettingsType());
  EXPECT_FALSE(doc->isDocumentEdited());

  doc->setLabelValue(4);
  ASSERT_TRUE(doc->saveImageSettings());
  EXPECT_FALSE(doc->isDocumentEdited());
  EXPECT_EQ(doc->currentSettingsType(), kSettingsImage);
  auto stored = QVSettings::initWithFileAtPath(root_ / "chart.dng.kwsf");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->imageLabelValue(), 4);
  // The rating was never set on this document, and the file records that as -99, distinct from a
  // chosen rating of 0.
  EXPECT_EQ(stored->imageStarRating(), -99);
  // The modification time is taken after the first save, so a second write would show as a
  // difference.
  auto written = fs::last_write_time(root_ / "chart.dng.kwsf");
  EXPECT_TRUE(doc->saveImageSettings());  // unedited with saved settings: nothing written
  EXPECT_EQ(fs::last_write_time(root_ / "chart.dng.kwsf"), written);

  // With the file gone, revert has nothing saved to return to. It falls back to the camera default
  // and clears the label of 4 along with the unsaved check mark.
  fs::remove(root_ / "chart.dng.kwsf");
  doc->setHasCheckMark(true);
  EXPECT_TRUE(doc->revertToSavedImageSettings());
  EXPECT_EQ(doc->currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(doc->labelValue(), 0);
  EXPECT_FALSE(doc->hasCheckMark());
  EXPECT_FALSE(doc->starRatingChanged());
  EXPECT_FALSE(doc->isDocumentEdited());
}

// The catalog keeps settings apart from the image and finds them after the raw file was given
// a new name in its folder.
TEST_F(ImageSettingsFilesTest, CatalogFindsSettingsAfterTheRawIsRenamed) {
  fs::path img = image();
  if (img.empty()) GTEST_SKIP() << "sample file not available";
  // Setting the preference alone does not announce it, so the notification is posted as well.
  auto use_location = [](int value) {
    location(value);
    foundation::NotificationCenter::default_center().post("GeneralOptionsChangedNotification");
  };
  use_location(0);  // the shared catalog forgets what an earlier test left it
  use_location(2);
  auto doc = QVImageDocument::initWithContentsOfURL(img, {});
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->hasImageSettings());
  doc->setLabelValue(4);
  doc->setStarRating(2);
  ASSERT_TRUE(doc->saveImageSettings());
  // In this location nothing may be written beside the image; the file goes into the catalog
  // folder under the data home set in SetUp.
  EXPECT_FALSE(fs::exists(root_ / "chart.dng.kwsf"));
  const fs::path folder = root_ / "data/Ostravel Rezaruvav/Image Settings";
  EXPECT_TRUE(fs::exists(folder / "chart.dng.qmsf"));

  // Renames the link, not the sample it points to.
  fs::rename(img, root_ / "renamed.dng");
  auto renamed = QVImageDocument::initWithContentsOfURL(root_ / "renamed.dng", {});
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->currentSettingsType(), kSettingsImage);
  EXPECT_EQ(renamed->labelValue(), 4);
  EXPECT_EQ(renamed->starRating(), 2);
  // Opening the image under its new name also gives the catalog a file under that name, which the
  // deletion below then removes.
  EXPECT_TRUE(fs::exists(folder / "renamed.dng.qmsf"));

  renamed->setLabelValue(1);
  // Revert reads the catalog entry found under the new name, so the label returns from 1 to the
  // saved 4.
  EXPECT_TRUE(renamed->revertToSavedImageSettings());
  EXPECT_EQ(renamed->labelValue(), 4);
  EXPECT_TRUE(renamed->deleteImageSettings());
  EXPECT_FALSE(renamed->hasImageSettings());
  EXPECT_FALSE(fs::exists(folder / "renamed.dng.qmsf"));
  use_location(0);
}

TEST_F(ImageSettingsFilesTest, DeletingTheAlternateSidecarsTouchesOnlyThoseBesideTheImage) {
  fs::path img = image();
  if (img.empty()) GTEST_SKIP() << "sample file not available";
  save(root_ / "chart.dng.kwsf", 1);
  save(root_ / "chart.dng.qmsf", 2);
  save(root_ / "Ostravel Rezaruvav Settings" / "chart.dng.kwsf", 3);
  // With location 2 the files beside the image are the alternates. Labels 1 and 2 lie there and
  // are deleted; label 3 lies in the subfolder and stays.
  location(2);
  auto doc = QVImageDocument::initWithContentsOfURL(img, {});
  ASSERT_TRUE(doc);
  // The document must start unmarked, so that the edited state below can only come from the
  // deletion.
  ASSERT_FALSE(doc->isDocumentEdited());
  EXPECT_TRUE(doc->deleteImageSettingsAlternate());
  EXPECT_FALSE(fs::exists(root_ / "chart.dng.kwsf"));
  EXPECT_FALSE(fs::exists(root_ / "chart.dng.qmsf"));
  EXPECT_TRUE(fs::exists(root_ / "Ostravel Rezaruvav Settings" / "chart.dng.kwsf"));
  EXPECT_TRUE(doc->isDocumentEdited());

  // A folder where the sidecar would be cannot be deleted as settings: the answer says so and
  // the document is not marked.
  fs::create_directories(root_ / "chart.dng.kwsf");
  auto again = QVImageDocument::initWithContentsOfURL(img, {});
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->deleteImageSettingsAlternate());
  EXPECT_TRUE(fs::is_directory(root_ / "chart.dng.kwsf"));
  EXPECT_FALSE(again->isDocumentEdited());
}

}  // namespace
