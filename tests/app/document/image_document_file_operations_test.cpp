#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

#include "app/base/file_outcome.h"
#include "app/document/image_document.h"
#include "app/document/image_settings_catalog.h"
#include "app/document/settings_sidecars.h"
#include "settings/qv_settings.h"
#include "tests/app/catalog_folder_fixture.h"
#include "tests/app/kit_raws.h"
#include "tests/app/recording_document_window.h"

namespace {

namespace fs = std::filesystem;

// Real file steps, except that the `failAt`-th step that moves, copies, trashes or makes a
// folder fails (counted from 1). Removals (the commit's and the rollback's) and the second
// names that keep a replaced file never fail here.
class FailingSteps : public FileSteps {
 public:
  explicit FailingSteps(int failAt) : failAt_(failAt) {}
  bool move(const fs::path& from, const fs::path& to, bool replace) override {
    return next() && FileSteps::move(from, to, replace);
  }
  bool copy(const fs::path& from, const fs::path& to, bool replace) override {
    return next() && FileSteps::copy(from, to, replace);
  }
  // A file the trash refuses is then not removable either, so the failure is not recovered.
  std::optional<fs::path> trash(const fs::path& path) override {
    if (next()) return FileSteps::trash(path);
    refuseNext_ = true;
    return std::nullopt;
  }
  bool makeFolder(const fs::path& folder) override {
    return next() && FileSteps::makeFolder(folder);
  }
  bool failed() const { return calls_ >= failAt_; }

 private:
  bool next() {
    if (std::exchange(refuseNext_, false)) return false;
    return ++calls_ != failAt_;
  }
  int failAt_;
  bool refuseNext_ = false;
  int calls_ = 0;
};

// Every file under a folder with its contents.
std::map<fs::path, std::string> tree(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), root)] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

class DocumentFileOperationsTest : public CatalogFolderTest {
 protected:
  DocumentFileOperationsTest() : CatalogFolderTest("document_file_operations") {}

  void SetUp() override {
    CatalogFolderTest::SetUp();
    fs::create_directories(images() / "target");
  }
  fs::path images() const { return root_ / "images"; }
  static void location(int value) { defaults().set("ImageSettingsLocationV3", value); }

  // A kit image with a current settings file labelled `label` (none for 0) in the location.
  std::shared_ptr<QVImageDocument> image(const std::string& name, int label,
                                         const fs::path& folder = {}) {
    const fs::path where = folder.empty() ? images() : folder;
    const fs::path path = test_support::write_kit_raws(where, {name}).at(0);
    if (label != 0) save(settings_files_for(path, image_settings_location()).current, label);
    auto document = QVImageDocument::initWithContentsOfURL(path, {});
    EXPECT_TRUE(document) << path;
    return document;
  }
  static void save(const fs::path& path, int label) {
    QVSettings settings;
    settings.setImageLabelValue(label);
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(settings.saveSettingsToFileAtPath(path, true)) << path;
  }
  // The label of the settings the image at `path` finds for itself; 0 without settings.
  static int savedLabel(const fs::path& path) {
    auto document = QVImageDocument::initWithContentsOfURL(path, {});
    if (!document) return -1;
    auto settings = document->newImageSettings();
    return settings ? settings->imageLabelValue() : 0;
  }
};

TEST_F(DocumentFileOperationsTest, RenameCarriesBothSettingsFilesAndAvoidsTakenNames) {
  auto doc = image("IMG_1.dng", 3);
  const auto window = std::make_shared<test_support::RecordingDocumentWindow>();
  doc->addToImageWindowController(window);
  save(images() / "IMG_1.dng.qmsf", 2);
  ASSERT_TRUE(doc->renameImage("holiday", false, false));
  // The window hears of every rename, so that its title follows.
  EXPECT_EQ(window->moved, std::vector{doc});
  EXPECT_EQ(doc->fileURL(), images() / "holiday.dng");
  EXPECT_TRUE(fs::exists(images() / "holiday.dng.kwsf"));
  EXPECT_TRUE(fs::exists(images() / "holiday.dng.qmsf"));
  EXPECT_FALSE(fs::exists(images() / "IMG_1.dng"));
  EXPECT_EQ(savedLabel(images() / "holiday.dng"), 3);

  // A taken name, and one whose settings file alone is left there, give the next free name.
  image("taken.dng", 0);
  save(images() / "taken (1).dng.kwsf", 9);
  ASSERT_TRUE(doc->renameImage("taken", false, false));
  EXPECT_EQ(doc->fileURL(), images() / "taken (2).dng");
  EXPECT_EQ(savedLabel(images() / "taken (2).dng"), 3);

  // The case change reaches the extension; the settings file keeps the extension it is
  // looked for with, so the image still finds it.
  ASSERT_TRUE(doc->renameImage("img_2", true, true));
  EXPECT_EQ(doc->fileURL(), images() / "IMG_2.DNG");
  EXPECT_EQ(savedLabel(images() / "IMG_2.DNG"), 3);
}

TEST_F(DocumentFileOperationsTest, NamesThatLeaveTheFolderAreRefused) {
  auto doc = image("a.dng", 4);
  const auto window = std::make_shared<test_support::RecordingDocumentWindow>();
  doc->addToImageWindowController(window);
  const auto before = tree(root_);
  for (const std::string name : {"../a", "sub/a", "", "..", "."}) {
    EXPECT_FALSE(doc->renameImage(name, false, false)) << name;
  }
  EXPECT_TRUE(window->moved.empty());
  EXPECT_EQ(tree(root_), before);
  EXPECT_EQ(doc->fileURL(), images() / "a.dng");
}

TEST_F(DocumentFileOperationsTest, MoveAndCopyIntoAFolderWithTheSameName) {
  for (const int where : {0, 1}) {
    SCOPED_TRACE(where);
    location(where);
    fs::remove_all(images());
    fs::create_directories(images() / "target");
    auto moved = image("a.dng", 5);
    auto copied = image("c.dng", 6);
    image("a.dng", 0, images() / "target");
    image("c.dng", 0, images() / "target");

    ASSERT_TRUE(moved->moveImageToFolder(images() / "target", false));
    EXPECT_EQ(moved->fileURL(), images() / "target" / "a (1).dng");
    EXPECT_EQ(savedLabel(images() / "target" / "a (1).dng"), 5);
    EXPECT_FALSE(fs::exists(settings_files_for(images() / "a.dng", where).current));

    ASSERT_TRUE(copied->copyImageToFolder(images() / "target", true));
    EXPECT_EQ(copied->fileURL(), images() / "c.dng");
    EXPECT_EQ(savedLabel(images() / "c.dng"), 6);
    EXPECT_EQ(savedLabel(images() / "target" / "c.dng"), 6);
    EXPECT_FALSE(fs::exists(images() / "target" / "c (1).dng"));
  }
}

// The image replaced had settings of its own and the one that replaces it has none: they must
// not pass to it.
TEST_F(DocumentFileOperationsTest, OverwriteTakesAwayTheReplacedImagesSettings) {
  auto doc = image("a.dng", 0);
  image("a.dng", 7, images() / "target");
  ASSERT_TRUE(doc->moveImageToFolder(images() / "target", true));
  EXPECT_EQ(doc->fileURL(), images() / "target" / "a.dng");
  EXPECT_EQ(savedLabel(images() / "target" / "a.dng"), 0);
  for (const auto& [path, contents] : tree(images()))
    EXPECT_EQ(path.filename().string().find(".replaced"), std::string::npos) << path;
}

TEST_F(DocumentFileOperationsTest, DuplicatesTakeCopyNames) {
  auto doc = image("IMG_1.dng", 8);
  EXPECT_EQ(doc->duplicateImage().path, images() / "IMG_1 copy.dng");
  EXPECT_EQ(doc->duplicateImage().path, images() / "IMG_1 copy 1.dng");
  EXPECT_EQ(savedLabel(images() / "IMG_1 copy 1.dng"), 8);
  EXPECT_EQ(doc->fileURL(), images() / "IMG_1.dng");
}

TEST_F(DocumentFileOperationsTest, DeleteTrashesTheImageWithItsSettings) {
  auto doc = image("a.dng", 3);
  save(images() / "a.dng.qmsf", 2);
  ASSERT_TRUE(doc->deleteImage());
  EXPECT_FALSE(fs::exists(images() / "a.dng"));
  EXPECT_FALSE(fs::exists(images() / "a.dng.kwsf"));
  const fs::path trash = root_ / "data" / "Trash";
  for (const std::string name : {"a.dng", "a.dng.kwsf", "a.dng.qmsf"}) {
    EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
    EXPECT_TRUE(fs::exists(trash / "info" / (name + ".trashinfo"))) << name;
  }
  EXPECT_FALSE(doc->isDocumentEdited());
}

TEST_F(DocumentFileOperationsTest, CatalogSettingsFollowEveryOperation) {
  use_folder(folder());
  QVImageSettingsCatalog::sharedImageSettingsCatalog().preferenceOptionsChanged();
  auto doc = image("a.dng", 0);
  QVSettings settings;
  settings.setImageLabelValue(4);
  ASSERT_TRUE(QVImageSettingsCatalog::sharedImageSettingsCatalog().saveImageSettingsForImageAt(
      images() / "a.dng", settings));

  ASSERT_TRUE(doc->renameImage("b", false, false));
  EXPECT_TRUE(fs::exists(folder() / "b.dng.qmsf"));
  ASSERT_TRUE(doc->moveImageToFolder(images() / "target", false));
  EXPECT_EQ(savedLabel(images() / "target" / "b.dng"), 4);
  ASSERT_TRUE(doc->copyImageToFolder(images(), false));
  EXPECT_EQ(savedLabel(images() / "b.dng"), 4);
  const auto copy = doc->duplicateImage().path;
  ASSERT_TRUE(copy);
  EXPECT_EQ(savedLabel(*copy), 4);

  ASSERT_TRUE(doc->deleteImage());
  EXPECT_EQ(savedLabel(images() / "b.dng"), 4);  // the copies keep theirs
  EXPECT_FALSE(fs::exists(folder() / "b.dng.qmsf"));
  EXPECT_TRUE(alerts_->alerts.empty());
}

// The catalog cannot copy the image's settings (their file has gone): the copy and the
// duplicate fail with every file as it was, an image the copy was to replace included.
TEST_F(DocumentFileOperationsTest, ACopyTheCatalogFailsOnLeavesNoFileBehind) {
  use_folder(folder());
  QVImageSettingsCatalog& catalog = QVImageSettingsCatalog::sharedImageSettingsCatalog();
  catalog.preferenceOptionsChanged();
  auto doc = image("a.dng", 0);
  image("a.dng", 0, images() / "target");
  QVSettings settings;
  settings.setImageLabelValue(4);
  ASSERT_TRUE(catalog.saveImageSettingsForImageAt(images() / "a.dng", settings));
  ASSERT_TRUE(fs::remove(folder() / "a.dng.qmsf"));
  const auto before = tree(images());
  EXPECT_FALSE(doc->copyImageToFolder(images() / "target", true));
  EXPECT_FALSE(doc->duplicateImage());
  EXPECT_EQ(tree(images()), before);
}

// A step that fails part way, at every step in turn, leaves the tree and the document as they
// were; the run that no longer fails does the whole operation.
TEST_F(DocumentFileOperationsTest, AFailurePartWayPutsEveryFileBack) {
  struct Case {
    const char* name;
    std::function<FileOutcome(QVImageDocument&, FileSteps&)> operation;
  };
  const fs::path target = images() / "target";
  const std::vector<Case> cases = {
      {"rename", [](auto& d, auto& s) { return d.renameImage("b", false, false, s); }},
      {"move", [&](auto& d, auto& s) { return d.moveImageToFolder(target, false, s); }},
      {"move over", [&](auto& d, auto& s) { return d.moveImageToFolder(target, true, s); }},
      {"copy over", [&](auto& d, auto& s) { return d.copyImageToFolder(target, true, s); }},
      {"duplicate", [](auto& d, auto& s) { return d.duplicateImage(s); }},
      {"delete", [](auto& d, auto& s) { return d.deleteImage(s); }},
  };
  for (const int where : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in location " + std::to_string(where));
      location(where);
      fs::remove_all(root_ / "data");
      fs::remove_all(images());
      fs::create_directories(target);
      auto doc = image("a.dng", 5);
      save(settings_files_for(images() / "a.dng", where).former, 6);
      image("a.dng", 7, target);
      const auto before = tree(root_);
      bool done = false;
      int failAt = 1;
      for (; !done && failAt < 20; ++failAt) {
        FailingSteps steps(failAt);
        done = c.operation(*doc, steps).done();
        if (done) break;
        EXPECT_TRUE(steps.failed());
        EXPECT_EQ(tree(root_), before) << "failing at step " << failAt;
        EXPECT_EQ(doc->fileURL(), images() / "a.dng");
      }
      EXPECT_TRUE(done);
      EXPECT_GT(failAt, 2) << "the operation had more than one step to fail";
      // Whatever the image is called now, it finds its own settings.
      if (std::string(c.name) != "delete") {
        EXPECT_EQ(savedLabel(*doc->fileURL()), 5);
      }
    }
  }
}

}  // namespace
