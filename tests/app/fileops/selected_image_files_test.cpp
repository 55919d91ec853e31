#include "app/fileops/selected_image_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "app/base/rename_pattern.h"
#include "app/document/image_document.h"
#include "app/fileops/copy_progress.h"
#include "app/fileops/run_account.h"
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

// Fails every step on the file named `name`.
class RefusingSteps : public FileSteps {
 public:
  explicit RefusingSteps(std::string name) : name_(std::move(name)) {}
  bool move(const fs::path& from, const fs::path& to, bool replace) override {
    return from.filename() != name_ && FileSteps::move(from, to, replace);
  }
  bool copy(const fs::path& from, const fs::path& to, bool replace) override {
    return from.filename() != name_ && FileSteps::copy(from, to, replace);
  }
  bool link(const fs::path& from, const fs::path& to) override {
    return from.filename() != name_ && FileSteps::link(from, to);
  }
  std::optional<fs::path> trash(const fs::path& path) override {
    if (path.filename() == name_) return std::nullopt;
    return FileSteps::trash(path);
  }

 private:
  std::string name_;
};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  EXPECT_EQ(prompt_.alerts.front().message,
            "The file may be locked or you do not have permission to move this file.\n\n"
            "Moved: \"a.dng\"\n"
            "Not moved, every file where it was: \"b.dng\"\n"
            "Still to move: \"c.dng\"");
}

// Each image has a settings file beside it; the third's cannot be taken anywhere, so the third
// image fails after its image file went. That file comes back; the first two stay done, and
// the alert says so.
TEST_F(SelectedImageFilesTest, AThirdImageFailingPartWayIsPutBackAndTheFirstTwoStayDone) {
  struct Case {
    const char* name;
    std::function<ImageDocuments(SelectedImageFiles&, const ImageDocuments&)> command;
    std::deque<int> prompts, replaceAnswers;
    bool targetHoldsImages;
    std::vector<std::string> present, absent;  // under the test's root
    std::string failure, account;
  };
  RenameOptions rename;
  rename.parts = {"Original Name", "-new", "", ""};
  const int ok = 0, replace = CopyProgressModel::kReplace;
  const std::vector<Case> cases = {
      {"move",
       [](SelectedImageFiles& c, const ImageDocuments& d) {
         return c.moveSelectedImagesToFolder(d);
       },
       {},
       {},
       false,
       {"target/a.dng", "target/a.dng.kwsf", "target/b.dng", "target/b.dng.kwsf", "images/c.dng",
        "images/c.dng.kwsf"},
       {"images/a.dng", "images/a.dng.kwsf", "images/b.dng", "images/b.dng.kwsf", "target/c.dng",
        "target/c.dng.kwsf"},
       "Unable to move image \"c.dng\" to new folder.",
       "Moved: \"a.dng\", \"b.dng\"\nNot moved, every file where it was: \"c.dng\""},
      {"copy over images there, each replace answered",
       [](SelectedImageFiles& c, const ImageDocuments& d) {
         return c.copySelectedImagesToFolder(d);
       },
       {},
       {replace, replace, replace},
       true,
       {"images/a.dng", "images/a.dng.kwsf", "images/c.dng", "images/c.dng.kwsf",
        "target/a.dng.kwsf", "target/b.dng.kwsf", "target/c.dng"},
       {"target/c.dng.kwsf"},
       "Unable to copy image \"c.dng\" to new folder.",
       "Copied: \"a.dng\", \"b.dng\"\nNot copied, every file where it was: \"c.dng\""},
      {"trash",
       [](SelectedImageFiles& c, const ImageDocuments& d) {
         return c.moveSelectedImagesToTrash(d);
       },
       {ok},
       {},
       false,
       {"data/Trash/files/a.dng", "data/Trash/files/b.dng.kwsf", "images/c.dng",
        "images/c.dng.kwsf"},
       {"images/a.dng", "images/b.dng.kwsf", "data/Trash/files/c.dng",
        "data/Trash/info/c.dng.trashinfo"},
       "Unable to move image \"c.dng\" to the Trash.",
       "Moved to the Trash: \"a.dng\", \"b.dng\"\n"
       "Not moved to the Trash, every file where it was: \"c.dng\""},
      {"rename",
       [&rename](SelectedImageFiles& c, const ImageDocuments& d) {
         return c.renameSelectedImages(d, rename);
       },
       {},
       {},
       false,
       {"images/a-new.dng", "images/a-new.dng.kwsf", "images/b-new.dng.kwsf", "images/c.dng",
        "images/c.dng.kwsf"},
       {"images/a.dng", "images/b.dng.kwsf", "images/c-new.dng"},
       "Unable to rename image \"c.dng\".",
       "Renamed: \"a.dng\", \"b.dng\"\nNot renamed, every file where it was: \"c.dng\""},
      {"duplicate",
       [](SelectedImageFiles& c, const ImageDocuments& d) { return c.duplicateSelectedImages(d); },
       {ok},
       {},
       false,
       {"images/a copy.dng", "images/b copy.dng.kwsf", "images/c.dng", "images/c.dng.kwsf"},
       {"images/c copy.dng"},
       "Unable to duplicate image \"c.dng\".",
       "Duplicated: \"a.dng\", \"b.dng\"\nNot duplicated, every file where it was: \"c.dng\""},
  };
  RefusingSteps steps("c.dng.kwsf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "images");
    fs::remove_all(root_ / "data");
    fs::remove_all(target());
    fs::create_directories(target());
    fs::create_directories(root_ / "images");
    if (c.targetHoldsImages)
      test_support::write_kit_raws(target(), {"a.dng", "b.dng", "c.dng"}, 16, 16);
    const std::string targetBefore = contents(target() / "c.dng");
    documents_.clear();
    for (const auto& path :
         test_support::write_kit_raws(root_ / "images", {"a.dng", "b.dng", "c.dng"})) {
      documents_.push_back(QVImageDocument::initWithContentsOfURL(path, {}));
      write_text(path.string() + ".kwsf", "settings of " + path.filename().string());
    }
    prompt_ = app_test::ScriptedPrompt();
    prompt_.answers = c.prompts;
    prompt_.answers.push_back(ok);  // the failure alert
    progress_ = ScriptedProgress();
    progress_.answers = c.replaceAnswers;

    SelectedImageFiles files = commands(steps);
    EXPECT_EQ(c.command(files, documents_).size(), 2u);
    for (const std::string& path : c.present) EXPECT_TRUE(fs::exists(root_ / path)) << path;
    for (const std::string& path : c.absent) EXPECT_FALSE(fs::exists(root_ / path)) << path;
    for (const fs::path& folder : {root_ / "images", target()})
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    if (c.targetHoldsImages) {
      EXPECT_EQ(contents(target() / "b.dng"), contents(root_ / "images" / "b.dng"));
      EXPECT_EQ(contents(target() / "c.dng"), targetBefore);
    }
    ASSERT_FALSE(prompt_.alerts.empty());
    EXPECT_EQ(prompt_.alerts.back().title, c.failure);
    EXPECT_TRUE(prompt_.alerts.back().message.ends_with("\n\n" + c.account))
        << prompt_.alerts.back().message;
  }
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

const RunAccountTexts kCopy{"Copied", "Not copied", "Still to copy"};

TEST(RunAccount, NamesEachGroupThatHasImages) {
  EXPECT_EQ(runAccount(kCopy, {{}, {"a.dng"}, {"b.dng", "c.dng"}}),
            "Not copied, every file where it was: \"a.dng\"\nStill to copy: \"b.dng\", \"c.dng\"");
}

TEST(RunAccount, ALongGroupEndsWithItsCount) {
  std::vector<std::string> done;
  for (int i = 0; i < 13; ++i) done.push_back(std::to_string(i) + ".dng");
  EXPECT_EQ(runAccount(kCopy, {done, {"x.dng"}, {}}),
            "Copied: \"0.dng\", \"1.dng\", \"2.dng\", \"3.dng\", \"4.dng\", \"5.dng\", \"6.dng\", "
            "\"7.dng\", \"8.dng\", \"9.dng\", and 3 more\n"
            "Not copied, every file where it was: \"x.dng\"");
}

}  // namespace
