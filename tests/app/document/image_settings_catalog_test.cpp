/*
 * Runs the image settings catalog against real files in a scratch folder: photos under "photos",
 * settings files and the catalog archive in the catalog folder. A test saves a label number
 * through a catalog object and then compares the catalog's own answers with the settings files and
 * the archive on disk. Some tests build a second catalog object, which knows just what the first
 * one left on disk. The location comes from the user defaults, so use_folder has to run before a
 * catalog is constructed, or be followed by the options notification.
 */
#include "app/document/image_settings_catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/whole_file.h"
#include "settings/qv_settings.h"
#include "settings/settings_services.h"
#include "tests/app/catalog_folder_fixture.h"

namespace {

namespace fs = std::filesystem;
using foundation::ArchiveValue;
using foundation::PlistData;

// A file that cannot be opened gives an empty string, so a comparison with expected content fails
// instead of throwing.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImageSettingsCatalogTest : public CatalogFolderTest {
 protected:
  ImageSettingsCatalogTest() : CatalogFolderTest("settings_catalog") {}
  void SetUp() override {
    CatalogFolderTest::SetUp();
    use_folder(folder());
  }
  fs::path catalog_file() const { return folder() / "ImageSettingsCatalog.qmsfc"; }
  fs::path photo(const std::string& name) {
    // The bytes include the name with its folder, so a/IMG.CR2 and b/IMG.CR2 differ in content as
    // well as in path.
    write_text(root_ / "photos" / name, "raw " + name);
    return root_ / "photos" / name;
  }
  static bool save(QVImageSettingsCatalog& catalog, const fs::path& image, int32_t label) {
    QVSettings settings;
    // The label is the marker that shows whose settings come back from a later lookup.
    settings.setImageLabelValue(label);
    return catalog.saveImageSettingsForImageAt(image, settings);
  }
  static int32_t label_of(QVImageSettingsCatalog& catalog, const fs::path& image) {
    auto settings = catalog.newImageSettingsForImageAt(image);
    // -1 means that no settings were found. The tests save labels from 1 up, so the two cannot be
    // confused.
    return settings ? settings->imageLabelValue() : -1;
  }
  // The catalog file's table as written.
  std::map<PlistData, std::string> entries_on_disk() const {
    std::map<PlistData, std::string> entries;
    const auto bytes = foundation::read_whole_file(catalog_file(), 1 << 20);
    const auto root = bytes ? foundation::decode_keyed_archive(*bytes) : std::nullopt;
    // A missing or undecodable archive gives an empty map, which makes the size checks fail
    // without a crash.
    if (!root || !root->as_dictionary()) return entries;
    // Pairs of another type are left out, so an expected count also proves that keys are data and
    // values are strings.
    for (const auto& [key, value] : root->as_dictionary()->entries)
      if (key.as_data() && value.as_string()) entries[*key.as_data()] = *value.as_string();
    return entries;
  }
  static PlistData key_of(const fs::path& image) {
    // The result is dereferenced unchecked, so the image must exist under this path at the time of
    // the call; after a rename, pass the new path.
    return *QVImageSettingsCatalog::createAliasHandleDataForFilePath(image);
  }
};

TEST_F(ImageSettingsCatalogTest, SavesFindsAndFollowsAnImageGivenANewName) {
  const fs::path a = photo("a/IMG.CR2"), b = photo("b/IMG.CR2");
  const fs::path renamed = root_ / "photos/a/new.CR2";
  {
    QVImageSettingsCatalog catalog;
    ASSERT_EQ(catalog.catalogFilePath(), catalog_file());
    EXPECT_FALSE(catalog.imageSettingsPathForImageAt(a));
    ASSERT_TRUE(save(catalog, a, 1));
    ASSERT_TRUE(save(catalog, b, 2));
    // Both images are called IMG.CR2. The second settings file gets its number before the image's
    // extension, giving "IMG (1).CR2.qmsf".
    EXPECT_EQ(catalog.imageSettingsPathForImageAt(a), folder() / "IMG.CR2.qmsf");
    EXPECT_EQ(catalog.imageSettingsPathForImageAt(b), folder() / "IMG (1).CR2.qmsf");
    ASSERT_TRUE(save(catalog, a, 3));  // the same file again
    EXPECT_EQ(label_of(catalog, a), 3);
    EXPECT_EQ(entries_on_disk().size(), 2u);

    // The rename happens without telling the catalog. The lookup under the new path must still
    // reach label 3, and the settings file takes the new image name, leaving no file under the old
    // one.
    fs::rename(a, renamed);
    EXPECT_EQ(label_of(catalog, renamed), 3);
    EXPECT_EQ(catalog.imageSettingsPathForImageAt(renamed), folder() / "new.CR2.qmsf");
    EXPECT_FALSE(fs::exists(folder() / "IMG.CR2.qmsf"));
    EXPECT_TRUE(alerts_->alerts.empty());
  }
  // The next start reads the entry under the image's new key.
  const auto entries = entries_on_disk();
  ASSERT_EQ(entries.size(), 2u);
  // Asserted, because at() below would throw on a missing key.
  ASSERT_TRUE(entries.count(key_of(renamed)));
  EXPECT_EQ(entries.at(key_of(renamed)), "new.CR2.qmsf");
  // This object has no memory of the rename and depends on what the first one wrote.
  QVImageSettingsCatalog again;
  EXPECT_EQ(label_of(again, renamed), 3);
  EXPECT_EQ(label_of(again, b), 2);
}

TEST_F(ImageSettingsCatalogTest, NewNameAlreadyTakenGetsANumberedSettingsName) {
  const fs::path a = photo("a/x.CR2"), b = photo("b/new.CR2");
  QVImageSettingsCatalog catalog;
  ASSERT_TRUE(save(catalog, a, 1));
  ASSERT_TRUE(save(catalog, b, 2));
  // The settings of b already hold the name new.CR2.qmsf, so those of a must become "new
  // (1).CR2.qmsf" without overwriting them. The labels 2 and 1 below show that neither was lost or
  // swapped.
  fs::rename(a, root_ / "photos/a/new.CR2");
  EXPECT_EQ(catalog.imageSettingsPathForImageAt(root_ / "photos/a/new.CR2"),
            folder() / "new (1).CR2.qmsf");
  EXPECT_EQ(label_of(catalog, b), 2);
  EXPECT_EQ(label_of(catalog, root_ / "photos/a/new.CR2"), 1);
}

// An image counts as gone when its folder is there without it. Folder a still holds kept.CR2, so
// gone.CR2 is dropped, while away.CR2 keeps its entry because its whole folder is missing: 3
// entries become 2.
TEST_F(ImageSettingsCatalogTest, ImageGoneFromItsFolderIsForgottenButAMissingFolderIsNot) {
  const fs::path a = photo("a/gone.CR2"), b = photo("a/kept.CR2"), c = photo("c/away.CR2");
  {
    QVImageSettingsCatalog catalog;
    ASSERT_TRUE(save(catalog, a, 1));
    ASSERT_TRUE(save(catalog, b, 2));
    ASSERT_TRUE(save(catalog, c, 3));
  }
  fs::remove(a);
  fs::remove_all(root_ / "photos/c");  // like a disk that is not mounted
  // Construction alone does the clearing; the archive is read straight afterwards, with no other
  // call between.
  QVImageSettingsCatalog catalog;
  const auto entries = entries_on_disk();
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.count(key_of(b)), 1u);
  EXPECT_FALSE(fs::exists(folder() / "gone.CR2.qmsf"));
  // The settings file is moved to the trash, not erased, so the user's work can be recovered.
  EXPECT_TRUE(fs::exists(root_ / "data/Trash/files/gone.CR2.qmsf"));
  EXPECT_TRUE(fs::exists(folder() / "away.CR2.qmsf"));
  EXPECT_EQ(label_of(catalog, b), 2);
}

TEST_F(ImageSettingsCatalogTest, UnreadableCatalogIsKeptAsABackup) {
  auto archive = [](const ArchiveValue& root) {
    const auto bytes = foundation::encode_keyed_archive(root);
    return std::string(bytes->begin(), bytes->end());
  };
  // The first content does not decode at all. The other two decode, but their root is an array or
  // a dictionary flagged as fixed, and both must be turned down in the same way.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not a property list", "garbage \x01\x02"},
      {"array root", archive(ArchiveValue::Array{{1}, true})},
      {"fixed dictionary root", archive(ArchiveValue::Dictionary{{}, false})},
  };
  const fs::path a = photo("a.CR2");
  for (const auto& [name, content] : cases) {
    // Each case starts with an empty folder, so the backup gets the plain ".unreadable" name and
    // not a numbered one.
    fs::remove_all(folder());
    fs::create_directories(folder());
    write_text(catalog_file(), content);
    QVImageSettingsCatalog catalog;
    EXPECT_EQ(read_text(catalog_file().string() + ".unreadable"), content) << name;
    // The file was moved aside, not copied, which leaves the name free for the fresh catalog that
    // the next save writes.
    EXPECT_FALSE(fs::exists(catalog_file())) << name;
    ASSERT_TRUE(save(catalog, a, 1)) << name;
    EXPECT_EQ(entries_on_disk().size(), 1u) << name;
    EXPECT_EQ(read_text(catalog_file().string() + ".unreadable"), content) << name;
  }
  // A second unreadable file does not replace the first backup.
  write_text(catalog_file(), "second");
  QVImageSettingsCatalog catalog;
  // The last case of the loop left its backup in place, so this one is numbered 2.
  EXPECT_EQ(read_text(catalog_file().string() + ".unreadable 2"), "second");
  EXPECT_TRUE(fs::exists(catalog_file().string() + ".unreadable"));
}

// Names come from the catalog file and are joined to the catalog folder.
TEST_F(ImageSettingsCatalogTest, SettingsNamesCannotLeaveTheCatalogFolder) {
  const fs::path a = photo("a.CR2");
  QVSettings outside;
  outside.setImageLabelValue(6);
  // A valid settings file with label 6 lies outside the folder. If the catalog followed the name,
  // label_of would give 6 instead of -1.
  ASSERT_TRUE(outside.saveSettingsToFileAtPath(root_ / "outside.qmsf", true));
  const auto bytes = foundation::encode_keyed_archive(
      ArchiveValue::Dictionary{{{key_of(a), "../outside.qmsf"}}, true});
  ASSERT_TRUE(foundation::write_file_atomically(catalog_file(), *bytes));
  QVImageSettingsCatalog catalog;
  EXPECT_FALSE(catalog.imageSettingsPathForImageAt(a));
  EXPECT_EQ(label_of(catalog, a), -1);
  // Deleting succeeds for the bad entry too, but must not touch the file it points to.
  EXPECT_TRUE(catalog.deleteImageSettingsForImageAt(a));
  EXPECT_TRUE(fs::exists(root_ / "outside.qmsf"));
}

// Deleting answers true when nothing was saved and when the settings file went to the trash, and
// false when the entry's settings file was already missing. In each case the image has no entry
// afterwards.
TEST_F(ImageSettingsCatalogTest, DeleteForgetsTheImageAndTrashesItsSettings) {
  const fs::path a = photo("a.CR2"), b = photo("b.CR2");
  QVImageSettingsCatalog catalog;
  EXPECT_TRUE(catalog.deleteImageSettingsForImageAt(a));  // nothing saved
  ASSERT_TRUE(save(catalog, a, 1));
  ASSERT_TRUE(save(catalog, b, 2));
  EXPECT_TRUE(catalog.deleteImageSettingsForImageAt(a));
  EXPECT_FALSE(catalog.imageSettingsPathForImageAt(a));
  EXPECT_FALSE(fs::exists(folder() / "a.CR2.qmsf"));
  EXPECT_TRUE(fs::exists(root_ / "data/Trash/files/a.CR2.qmsf"));
  EXPECT_EQ(entries_on_disk().size(), 1u);
  // A settings file removed behind the catalog's back: the entry goes, the answer is NO.
  fs::remove(folder() / "b.CR2.qmsf");
  EXPECT_FALSE(catalog.deleteImageSettingsForImageAt(b));
  EXPECT_FALSE(catalog.imageSettingsPathForImageAt(b));
}

TEST_F(ImageSettingsCatalogTest, MissingFolderTurnsTheCatalogOff) {
  use_folder(root_ / "nowhere");
  QVImageSettingsCatalog catalog;
  EXPECT_FALSE(catalog.catalogFilePath());
  // The stored choice is reset as well, not just ignored: the location goes back to 0 and the
  // folder is removed from the defaults.
  EXPECT_EQ(defaults().integer_for_key("ImageSettingsLocationV3"), 0);
  EXPECT_FALSE(defaults().object("ImageSettingsFolder"));
  ASSERT_EQ(alerts_->alerts.size(), 1u);
  EXPECT_EQ(alerts_->alerts[0],
            (SettingsAlert{"Image Settings Folder Not Found",
                           "Previously selected image settings folder does not exist. Reverting "
                           "to save image settings with their original RAW files. Open the "
                           "Preferences dialog to select a different location.",
                           "OK"}));
  // With no catalog in use, a save reports failure.
  EXPECT_FALSE(save(catalog, photo("a.CR2"), 1));
}

TEST_F(ImageSettingsCatalogTest, FollowsTheLocationPreferences) {
  const fs::path a = photo("a.CR2");
  QVImageSettingsCatalog catalog;
  ASSERT_TRUE(save(catalog, a, 1));
  // The catalog object lives through all the changes below and learns of each through this
  // notification, so every change of the defaults is followed by a post.
  auto post = [] {
    foundation::NotificationCenter::default_center().post("GeneralOptionsChangedNotification");
  };
  defaults().set("ImageSettingsLocationV3", 2);
  post();
  const fs::path support = root_ / "data/Ostravel Rezaruvav/Image Settings";
  EXPECT_EQ(catalog.catalogFilePath(), support / "ImageSettingsCatalog.qmsfc");
  // The new location has its own table, which knows nothing of a.
  EXPECT_FALSE(catalog.imageSettingsPathForImageAt(a));
  defaults().set("ImageSettingsLocationV3", 1);
  post();
  EXPECT_FALSE(catalog.catalogFilePath());
  use_folder(folder());
  post();
  // Back in the first folder the label is found again, so switching away had not removed the
  // entry.
  EXPECT_EQ(label_of(catalog, a), 1);
  EXPECT_TRUE(alerts_->alerts.empty());
}

// Images of the same name saved from several threads at once each get a settings file of
// their own.
TEST_F(ImageSettingsCatalogTest, ConcurrentSavesTakeDistinctNames) {
  constexpr int kImages = 8;
  std::vector<fs::path> images;
  for (int i = 0; i < kImages; ++i) images.push_back(photo(std::to_string(i) + "/IMG.CR2"));
  QVImageSettingsCatalog catalog;
  std::vector<std::thread> threads;
  // Each thread writes its own element. vector<bool> would pack the flags into shared words, and
  // the writes would race.
  std::vector<char> saved(kImages, 0);
  for (int i = 0; i < kImages; ++i)
    threads.emplace_back([&, i] { saved[i] = save(catalog, images[i], i + 1); });
  // The flags and the catalog's answers are read after all threads have ended.
  for (auto& thread : threads) thread.join();
  // A set drops equal paths, so 8 members prove 8 different settings files.
  std::set<fs::path> files;
  for (int i = 0; i < kImages; ++i) {
    EXPECT_TRUE(saved[i]) << i;
    EXPECT_EQ(label_of(catalog, images[i]), i + 1) << i;
    files.insert(*catalog.imageSettingsPathForImageAt(images[i]));
  }
  EXPECT_EQ(files.size(), static_cast<size_t>(kImages));
  EXPECT_EQ(entries_on_disk().size(), static_cast<size_t>(kImages));
}

}  // namespace
