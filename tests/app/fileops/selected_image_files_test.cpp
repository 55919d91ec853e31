#include "app/fileops/selected_image_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>

#include "app/base/rename_pattern.h"
#include "app/document/image_document.h"
#include "app/fileops/copy_progress.h"
#include "tests/app/catalog_folder_fixture.h"
#include "tests/app/kit_raws.h"
#include "tests/app/scripted_prompt.h"

namespace {

namespace fs = std::filesystem;

class ScriptedProgress : public FileProgressPort {
 public:
  void setupProgress(const std::string& message, const std::string& title) override {
    events.push_back(title + ": " + message);
  }
  void updateProgressPercentDone(double percent) override { percents.push_back(percent); }
  int askToReplace(const std::string& message, const std::string& title) override {
    events.push_back(title + "? " + message);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool keepGoing() override { return polls++ < filesBeforeStop; }
  void close() override { events.push_back("closed"); }

  std::vector<std::string> events;
  std::vector<double> percents;
  std::deque<int> answers;
  int filesBeforeStop = INT_MAX;
  int polls = 0;
};

// Fails every move of the file named `name`.
class RefusingSteps : public FileSteps {
 public:
  explicit RefusingSteps(std::string name) : name_(std::move(name)) {}
  bool move(const fs::path& from, const fs::path& to, bool replace) override {
    return from.filename() != name_ && FileSteps::move(from, to, replace);
  }

 private:
  std::string name_;
};

class SelectedImageFilesTest : public CatalogFolderTest {
 protected:
  SelectedImageFilesTest() : CatalogFolderTest("selected_image_files") {}
  void SetUp() override {
    CatalogFolderTest::SetUp();
    fs::create_directories(target());
    fs::create_directories(root_ / "images");
    for (const auto& path :
         test_support::write_kit_raws(root_ / "images", {"a.dng", "b.dng", "c.dng"}))
      documents_.push_back(QVImageDocument::initWithContentsOfURL(path, {}));
  }
  fs::path target() const { return root_ / "target"; }
  SelectedImageFiles commands(FileSteps& steps = FileSteps::system()) {
    return SelectedImageFiles({prompt_, progress_,
                               [this](const std::string& title) {
                                 folderTitles_.push_back(title);
                                 return std::optional<fs::path>(target());
                               },
                               [this](const fs::path& path) { opened_.push_back(path); }},
                              steps);
  }

  ImageDocuments documents_;
  app_test::ScriptedPrompt prompt_;
  ScriptedProgress progress_;
  std::vector<std::string> folderTitles_;
  std::vector<fs::path> opened_;
};

TEST_F(SelectedImageFilesTest, RenameNumbersTheImagesInOrder) {
  RenameOptions options;
  options.parts = {"Original Name", "-", "Sequence Number", ""};
  options.numberStart = 7;
  options.numberIncrement = 2;
  options.caseFormat = RenameOptions::kUpper;
  EXPECT_EQ(commands().renameSelectedImages(documents_, options).size(), 3u);
  const std::vector<std::string> names = {"A-007.DNG", "B-009.DNG", "C-011.DNG"};
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(documents_[i]->fileURL(), root_ / "images" / names[i]);
  EXPECT_EQ(progress_.events.front(), "Rename: Renaming 3 images...");
  EXPECT_EQ(progress_.percents.back(), 100.0);
}

TEST_F(SelectedImageFilesTest, CollisionAnswersDecideWhatIsCopied) {
  struct Case {
    const char* name;
    std::deque<int> answers;
    std::vector<std::string> copied;  // in the target besides the two there already
    size_t questions;
  };
  const std::vector<Case> cases = {
      {"skip all at the first", {CopyProgressModel::kDontReplaceAll}, {"c.dng"}, 1},
      {"replace then skip",
       {CopyProgressModel::kReplace, CopyProgressModel::kDontReplace},
       {"a.dng", "c.dng"},
       2},
      {"replace all", {CopyProgressModel::kReplaceAll}, {"a.dng", "b.dng", "c.dng"}, 1},
      {"stop", {CopyProgressModel::kStop}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(target());
    fs::create_directories(target());
    test_support::write_kit_raws(target(), {"a.dng", "b.dng"}, 16, 16);
    const auto before = fs::file_size(target() / "a.dng");
    progress_ = ScriptedProgress();
    progress_.answers = c.answers;
    const auto copied = commands().copySelectedImagesToFolder(documents_);
    EXPECT_EQ(copied.size(), c.copied.size());
    for (const std::string& name : c.copied)
      EXPECT_EQ(fs::file_size(target() / name), fs::file_size(root_ / "images" / name)) << name;
    if (c.copied.empty() || c.copied.front() != "a.dng") {
      EXPECT_EQ(fs::file_size(target() / "a.dng"), before);
    }
    size_t questions = 0;
    for (const auto& event : progress_.events) questions += event.starts_with("Copy? ");
    EXPECT_EQ(questions, c.questions);
  }
  EXPECT_EQ(folderTitles_.back(), "Copy 3 Images to Folder");
}

TEST_F(SelectedImageFilesTest, UnsavedSettingsQuestionComesFirst) {
  documents_[1]->setLabelValue(3);
  prompt_.answers = {2};  // Cancel
  EXPECT_TRUE(commands().duplicateSelectedImages(documents_).empty());
  EXPECT_TRUE(folderTitles_.empty());
  EXPECT_EQ(prompt_.asked.front(),
            "You have 1 image(s) with unsaved settings changes. Do you want to save these "
            "changes before duplicating images?");

  prompt_.answers = {0, 0};  // Save, then OK to duplicating three
  EXPECT_EQ(commands().duplicateSelectedImages(documents_).size(), 3u);
  EXPECT_FALSE(documents_[1]->isDocumentEdited());
  EXPECT_TRUE(fs::exists(root_ / "images" / "b copy.dng.kwsf"));
  EXPECT_EQ(opened_.size(), 3u);
  EXPECT_EQ(prompt_.asked.back(), "Are you sure you want to duplicate these 3 images?");
}

TEST_F(SelectedImageFilesTest, AFailedFileIsReportedAndTheRunGoesOn) {
  RefusingSteps steps("b.dng");
  const auto moved = commands(steps).moveSelectedImagesToFolder(documents_);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(prompt_.asked,
            std::vector<std::string>{"Unable to move image \"b.dng\" to new folder."});
  EXPECT_EQ(documents_[1]->fileURL(), root_ / "images" / "b.dng");
  EXPECT_EQ(documents_[2]->fileURL(), target() / "c.dng");
  EXPECT_EQ(progress_.events.front(), "Move: Moving 3 images to \"target\"...");
}

TEST_F(SelectedImageFilesTest, TrashAsksFirstAndStopsWhenTold) {
  prompt_.answers = {1};  // Cancel
  EXPECT_TRUE(commands().moveSelectedImagesToTrash(documents_).empty());
  EXPECT_TRUE(progress_.events.empty());

  prompt_.answers = {0};
  progress_.filesBeforeStop = 1;
  const auto trashed = commands().moveSelectedImagesToTrash(documents_);
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_FALSE(fs::exists(root_ / "images" / "a.dng"));
  EXPECT_TRUE(fs::exists(root_ / "images" / "b.dng"));
  EXPECT_EQ(progress_.events.back(), "closed");
  EXPECT_EQ(prompt_.asked.back(),
            "Are you sure you want to move these 3 images to the Trash? Images on servers will "
            "be deleted immediately.");
}

}  // namespace
