/*
 * Runs the move, copy, rename, duplicate and trash commands of SelectedImageFiles on real raw
 * files in a scratch folder, then checks the files on disk, the documents returned and the texts
 * shown. commands() ties a new command object to the fixture's scripted prompt and progress, which
 * hand out answers queued beforehand and record what they were asked. A test can pass its own
 * FileSteps to make steps fail for one file name or with a chosen errno. Tests that loop over a
 * table reset the prompt or progress they use for each case, because the fixture's state carries
 * over. The last tests call runAccount directly.
 */
#include "app/fileops/selected_image_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "app/base/rename_pattern.h"
#include "app/document/image_document.h"
#include "app/fileops/copy_progress.h"
#include "app/fileops/name_clash.h"
#include "app/fileops/run_account.h"
#include "tests/app/catalog_folder_fixture.h"
#include "tests/app/kit_raws.h"
#include "tests/app/scripted_prompt.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Takes the place of the progress window. Messages, questions and the closing go into one list, so
// a test can check their order as well as their text.
class ScriptedProgress : public FileProgressPort {
 public:
  void setupProgress(const std::string& message, const std::string& title) override {
    events.push_back(title + ": " + message);
  }
  void updateProgressPercentDone(double percent) override { percents.push_back(percent); }
  // A test must queue one answer for each question it expects, since front() on an empty deque is
  // undefined. The question mark after the title sets questions apart from progress messages in
  // events.
  int askToReplace(const std::string& message, const std::string& title) override {
    events.push_back(title + "? " + message);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // Gives true for the first filesBeforeStop polls and false after that. With 1, the first poll
  // compares 0 with 1 and goes on, and the second compares 1 with 1 and stops.
  bool keepGoing() override { return polls++ < filesBeforeStop; }
  void close() override { events.push_back("closed"); }

  std::vector<std::string> events;
  std::vector<double> percents;
  std::deque<int> answers;
  int filesBeforeStop = INT_MAX;
  int polls = 0;
};

// Fails every step on the file named `name` as the system fails a step on a locked file.
class RefusingSteps : public FileSteps {
 public:
  explicit RefusingSteps(std::string name) : name_(std::move(name)) {}
  // The source name alone decides, so a step from another name onto the refused one goes through.
  bool move(const fs::path& from, const fs::path& to, bool replace) override {
    return allowed(from) && FileSteps::move(from, to, replace);
  }
  bool copy(const fs::path& from, const fs::path& to, bool replace) override {
    return allowed(from) && FileSteps::copy(from, to, replace);
  }
  bool link(const fs::path& from, const fs::path& to) override {
    return allowed(from) && FileSteps::link(from, to);
  }
  std::optional<fs::path> trash(const fs::path& path) override {
    if (!allowed(path)) return std::nullopt;
    return FileSteps::trash(path);
  }

 private:
  // Compares the file name without its folder, so the file is refused wherever it lies. errno is
  // set because the alert's reason is drawn from it; EPERM becomes the sentence about a locked
  // file.
  bool allowed(const fs::path& path) const {
    if (path.filename() != name_) return true;
    errno = EPERM;
    return false;
  }
  std::string name_;
};

// Real file steps, but that every copy and move fails with `error`, as on a full disk.
class FailingWithSteps : public FileSteps {
 public:
  explicit FailingWithSteps(int error) : error_(error) {}
  bool move(const fs::path&, const fs::path&, bool) override { return fail(); }
  bool copy(const fs::path&, const fs::path&, bool) override { return fail(); }

 private:
  // Sets errno as the last thing before returning, so that no other call can change it in between.
  // Linking and trashing are not overridden and stay real.
  bool fail() const {
    errno = error_;
    return false;
  }
  int error_;
};


// Reads in binary so that contents compare byte for byte. A file that is not there gives an empty
// string, not an error.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SelectedImageFilesTest : public CatalogFolderTest {
 protected:
  SelectedImageFilesTest() : CatalogFolderTest("selected_image_files") {}
  // Leaves documents_ holding a.dng, b.dng and c.dng in that order; the tests rely on it when they
  // index 0, 1 and 2.
  void SetUp() override {
    CatalogFolderTest::SetUp();
    fs::create_directories(target());
    fs::create_directories(root_ / "images");
    for (const auto& path :
         test_support::write_kit_raws(root_ / "images", {"a.dng", "b.dng", "c.dng"}))
      documents_.push_back(QVImageDocument::initWithContentsOfURL(path, {}));
  }
  fs::path target() const { return root_ / "target"; }
  // Builds a new command object on each call, while the records stay in the fixture. The folder
  // question is always answered with target(), and files to be opened are only noted. A steps
  // object passed in must live as long as the result is used.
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
  // The parts are joined in order, so a.dng becomes a, a dash and the number. Numbers run 7, 9, 11
  // and are padded to three digits, and the upper case reaches the extension too: A-007.DNG.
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
    // Answers to the replace questions, in the order of the clashing images. Only a.dng and b.dng
    // clash, so c.dng is copied without a question unless the run is stopped.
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
    // These images are made with another size than the sources, so the file size tells whether a
    // file was replaced.
    test_support::write_kit_raws(target(), {"a.dng", "b.dng"}, 16, 16);
    const auto before = fs::file_size(target() / "a.dng");
    progress_ = ScriptedProgress();
    progress_.answers = c.answers;
    const auto copied = commands().copySelectedImagesToFolder(documents_);
    EXPECT_EQ(copied.size(), c.copied.size());
    for (const std::string& name : c.copied)
      EXPECT_EQ(fs::file_size(target() / name), fs::file_size(root_ / "images" / name)) << name;
    // The lists name a.dng first when it is copied, so looking at the front is enough to know that
    // the old file must still be there.
    if (c.copied.empty() || c.copied.front() != "a.dng") {
      EXPECT_EQ(fs::file_size(target() / "a.dng"), before);
    }
    size_t questions = 0;
    // Adds 1 for a question and 0 for any other event.
    for (const auto& event : progress_.events) questions += event.starts_with("Copy? ");
    EXPECT_EQ(questions, c.questions);
  }
  EXPECT_EQ(folderTitles_.back(), "Copy 3 Images to Folder");
}

TEST_F(SelectedImageFilesTest, UnsavedSettingsQuestionComesFirst) {
  // Changing the label marks the document as edited, which is what brings up the question about
  // unsaved settings.
  documents_[1]->setLabelValue(3);
  prompt_.answers = {2};  // Cancel
  EXPECT_TRUE(commands().duplicateSelectedImages(documents_).empty());
  EXPECT_TRUE(folderTitles_.empty());
  EXPECT_EQ(prompt_.asked.front(),
            "You have 1 image(s) with unsaved settings changes. Do you want to save these "
            "changes before duplicating images?");

  // The cancelled run saved nothing, so the same question comes again, followed by the one that
  // confirms the duplication.
  prompt_.answers = {0, 0};  // Save, then OK to duplicating three
  EXPECT_EQ(commands().duplicateSelectedImages(documents_).size(), 3u);
  EXPECT_FALSE(documents_[1]->isDocumentEdited());
  // Saving wrote a settings file beside b.dng, and the duplicate takes a copy of it along under
  // its own name.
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
  // The document of the failed image keeps its old address, while those of the moved images point
  // into the target.
  EXPECT_EQ(documents_[1]->fileURL(), root_ / "images" / "b.dng");
  EXPECT_EQ(documents_[2]->fileURL(), target() / "c.dng");
  EXPECT_EQ(progress_.events.front(), "Move: Moving 3 images to \"target\"...");
  // The alert is written at the moment of the failure. That is why c.dng is listed as still to
  // move, although it has been moved by the time the test looks.
  EXPECT_EQ(prompt_.alerts.front().message,
            "The file is locked: the system does not permit changing it.\n\n"
            "Moved: \"a.dng\"\n"
            "Not moved, every file where it was: \"b.dng\"\n"
            "Still to move: \"c.dng\"");
}

// Each image has a settings file beside it; the third's cannot be taken anywhere, so the third
// image fails after its image file went. That file comes back; the first two stay done, and
// the alert says so.
TEST_F(SelectedImageFilesTest, AThirdImageFailingPartWayIsPutBackAndTheFirstTwoStayDone) {
  // One row for each command. The prompts are the answers to its own questions, and the loop adds
  // the answer for the failure alert after them.
  struct Case {
    const char* name;
    std::function<ImageDocuments(SelectedImageFiles&, const ImageDocuments&)> command;
    std::deque<int> prompts, replaceAnswers;
    bool targetHoldsImages;
    std::vector<std::string> present, absent;  // under the test's root
    std::string failure, account;
  };
  RenameOptions rename;
  // Gives a-new.dng from a.dng; the two empty parts add nothing.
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
         // The target already holds three images here, so the third has replaced an old file
         // before its settings fail. Undoing it means bringing the old c.dng back, not just
         // deleting the new one.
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
         // The Trash keeps a file and a separate info entry for it. Putting c.dng back must remove
         // both, or the info entry would describe a file that is not in the Trash.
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
         // The options are captured by reference, so they have to outlive the table; both are
         // locals of this test.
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
  // Only the settings file is refused, so c.dng itself can be taken away and brought back again.
  RefusingSteps steps("c.dng.kwsf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from new folders, an empty Trash and newly opened documents, since the
    // case before has moved or renamed them.
    fs::remove_all(root_ / "images");
    fs::remove_all(root_ / "data");
    fs::remove_all(target());
    fs::create_directories(target());
    fs::create_directories(root_ / "images");
    if (c.targetHoldsImages)
      test_support::write_kit_raws(target(), {"a.dng", "b.dng", "c.dng"}, 16, 16);
    // Empty when the case puts no images in the target; it is compared only when there are some.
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
    // Names starting with a dot are working files of a copy or a replacement. None may be left in
    // either folder, even after the failed third image.
    for (const fs::path& folder : {root_ / "images", target()})
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    if (c.targetHoldsImages) {
      // The second image was replaced for good, while the third has its old contents back.
      EXPECT_EQ(contents(target() / "b.dng"), contents(root_ / "images" / "b.dng"));
      EXPECT_EQ(contents(target() / "c.dng"), targetBefore);
    }
    ASSERT_FALSE(prompt_.alerts.empty());
    EXPECT_EQ(prompt_.alerts.back().title, c.failure);
    // The reason comes first in the message and is left out of this check; the account follows it
    // after a blank line.
    EXPECT_TRUE(prompt_.alerts.back().message.ends_with("\n\n" + c.account))
        << prompt_.alerts.back().message;
  }
}

// A folder, or a link to one, under the image's name in the folder chosen: the question says
// so and offers no Replace; the folder is left as it was, and the image goes only under the
// free name the question names.
TEST_F(SelectedImageFilesTest, AFolderUnderTheImagesNameIsNeverReplaced) {
  struct Case {
    const char* name;
    // With link set, the name in the target is a symbolic link and the real folder lies outside
    // the target.
    bool move, link;
    int answer;
    const char* written;  // the image's file in the target afterwards; none when nothing went
    const char* message;
  };
  const Case cases[] = {
      {"move, skipped", true, false, name_clash::kSkipImage, nullptr,
       "A folder is never replaced. Do you want to move the image there as “a (1).dng” instead, "
       "with its settings files?"},
      {"move under the free name", true, false, name_clash::kUseFreeName, "a (1).dng", nullptr},
      {"copy, a link to a folder, skipped", false, true, name_clash::kSkipImage, nullptr,
       "A folder is never replaced. Do you want to copy the image there as “a (1).dng” instead, "
       "with its settings files?"},
      {"copy under the free name", false, false, name_clash::kUseFreeName, "a (1).dng", nullptr},
      {"stopped", true, false, name_clash::kStopCommand, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "elsewhere");
    fs::remove_all(target());
    fs::create_directories(target());
    const fs::path folder = c.link ? root_ / "elsewhere" : target() / "a.dng";
    fs::create_directories(folder);
    write_text(folder / "inside.dng", "a file in the folder");
    if (c.link) fs::create_directory_symlink(folder, target() / "a.dng");
    // Taken before the command runs, so that a skipped or stopped command can be shown to have
    // added nothing.
    const auto before = test_support::names_under(target());
    fs::remove_all(root_ / "images");
    fs::create_directories(root_ / "images");
    const auto document = QVImageDocument::initWithContentsOfURL(
        test_support::write_kit_raws(root_ / "images", {"a.dng"}).at(0), {});
    prompt_ = app_test::ScriptedPrompt();
    prompt_.answers = {c.answer};
    progress_ = ScriptedProgress();
    progress_.answers = {CopyProgressModel::kReplace};  // were Replace offered, it is taken

    const ImageDocuments done = c.move ? commands().moveSelectedImagesToFolder({document})
                                       : commands().copySelectedImagesToFolder({document});
    // The queued Replace answer must still be there. Had the ordinary replace question come up, it
    // would have been used.
    EXPECT_TRUE(progress_.answers.size() == 1u) << "the replace question was asked";
    ASSERT_EQ(prompt_.alerts.size(), 1u) << "the folder question alone";
    const PromptAlert& question = prompt_.alerts.front();
    EXPECT_EQ(question.title, "A folder named “a.dng” already exists in “target”.");
    if (c.message) {
      EXPECT_EQ(question.message, c.message);
    }
    for (const std::string& button : question.buttons)
      EXPECT_EQ(button.find("Replace"), std::string::npos) << button;
    // Pressing Return chooses the answer that writes nothing.
    EXPECT_EQ(question.returnButton, size_t(name_clash::kSkipImage));
    // is_directory follows links, so this holds for a real folder as well as for a link to one.
    EXPECT_TRUE(fs::is_directory(target() / "a.dng"));
    EXPECT_EQ(contents(target() / "a.dng" / "inside.dng"), "a file in the folder");
    if (c.written) {
      ASSERT_EQ(done.size(), 1u);
      EXPECT_TRUE(fs::exists(target() / c.written));
      // After a move the source must be gone, and after a copy it must still be there.
      EXPECT_EQ(fs::exists(root_ / "images" / "a.dng"), !c.move);
    } else {
      EXPECT_TRUE(done.empty());
      EXPECT_EQ(test_support::names_under(target()), before);
      EXPECT_TRUE(fs::exists(root_ / "images" / "a.dng"));
    }
  }
}

// A name taken where the image was to go gives it the first free name; the notice after the
// run names each image so written and what held its name.
TEST_F(SelectedImageFilesTest, AnImageWrittenUnderAnotherNameIsNamed) {
  struct Case {
    const char* name;
    std::string renameTo;  // renames all three; else copies the first
    std::string taken;     // in the folder written to: a folder when it ends with "/"
    std::string title, message;
  };
  // In the first row the target has no a.dng, only settings for that name, and this is enough to
  // make the name count as taken. In the second, three images want x.dng, which is a folder. They
  // get the numbers 1, 2 and 3 because each image uses up a free name.
  const Case cases[] = {
      {"copy beside another image's settings", "", "target/a.dng.kwsf",
       "“a.dng” was copied as “a (1).dng”.",
       "Settings files of an image named “a.dng” already exist in “target”."},
      {"rename onto a folder", "x", "images/x.dng/", "3 images were renamed under other names.",
       "“a.dng” as “x (1).dng”: A folder named “x.dng” already exists in “images”.\n"
       "“b.dng” as “x (2).dng”: A folder named “x.dng” already exists in “images”.\n"
       "“c.dng” as “x (3).dng”: A folder named “x.dng” already exists in “images”."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "images");
    fs::remove_all(target());
    fs::create_directories(target());
    fs::create_directories(root_ / "images");
    documents_.clear();
    for (const auto& path :
         test_support::write_kit_raws(root_ / "images", {"a.dng", "b.dng", "c.dng"}))
      documents_.push_back(QVImageDocument::initWithContentsOfURL(path, {}));
    // The trailing slash marks a name to be taken by a folder; without it a settings file is
    // written.
    if (c.taken.ends_with("/"))
      fs::create_directories(root_ / c.taken);
    else
      write_text(root_ / c.taken, "settings of another image");
    prompt_ = app_test::ScriptedPrompt();
    // Answers the one notice that comes after the run.
    prompt_.answers = {0};

    if (c.renameTo.empty()) {
      EXPECT_EQ(commands().copySelectedImagesToFolder({documents_[0]}).size(), 1u);
    } else {
      RenameOptions options;
      options.parts = {c.renameTo, "", "", ""};
      EXPECT_EQ(commands().renameSelectedImages(documents_, options).size(), 3u);
    }
    ASSERT_EQ(prompt_.alerts.size(), 1u);
    EXPECT_EQ(prompt_.alerts.front().title, c.title);
    EXPECT_EQ(prompt_.alerts.front().message, c.message);
    EXPECT_EQ(prompt_.alerts.front().buttons, std::vector<std::string>{"OK"});
  }
}

// The alert of a failed file says the reason the system gave for it.
TEST_F(SelectedImageFilesTest, AFailureSaysTheReasonTheSystemGave) {
  using Command = std::function<ImageDocuments(SelectedImageFiles&, const ImageDocuments&)>;
  struct Case {
    const char* name;
    int error;  // what every copy and move fails with; 0 for the real steps
    Command command;
    std::string title, message;
  };
  RenameOptions tooLong;
  // A name of 300 bytes is over the limit of 255 that common file systems set, so the rename fails
  // with the real steps and needs no made-up error.
  tooLong.parts = {std::string(300, 'n'), "", "", ""};
  const Command copy = [](SelectedImageFiles& c, const ImageDocuments& d) {
    return c.copySelectedImagesToFolder(d);
  };
  const Command move = [](SelectedImageFiles& c, const ImageDocuments& d) {
    return c.moveSelectedImagesToFolder(d);
  };
  // Each row pairs an error with the sentence expected for it. The last uses an error that has no
  // sentence of its own, so the system's text for it is shown instead.
  const Case cases[] = {
      {"a rename whose name is too long", 0,
       [&tooLong](SelectedImageFiles& c, const ImageDocuments& d) {
         return c.renameSelectedImages(d, tooLong);
       },
       "Unable to rename image \"a.dng\".", "The name is too long for the file system."},
      {"a copy onto a full disk", ENOSPC, copy, "Unable to copy image \"a.dng\" to new folder.",
       "There is not enough space left on the disk."},
      {"a move over the disk quota", EDQUOT, move, "Unable to move image \"a.dng\" to new folder.",
       "Your disk quota is used up."},
      {"a duplicate on a read-only disk", EROFS,
       [](SelectedImageFiles& c, const ImageDocuments& d) { return c.duplicateSelectedImages(d); },
       "Unable to duplicate image \"a.dng\".", "The file system is read-only."},
      {"a move without permission", EACCES, move, "Unable to move image \"a.dng\" to new folder.",
       "You do not have permission for the file or its folder."},
      {"a move through a loop of links", ELOOP, move,
       "Unable to move image \"a.dng\" to new folder.",
       "The path runs through a loop of symbolic links."},
      {"a copy failing with a reason without a sentence", EIO, copy,
       "Unable to copy image \"a.dng\" to new folder.",
       "The system gave this reason: Input/output error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rename and the duplicate write into this folder, so it is compared as well as the
    // target.
    const auto before = test_support::names_under(root_ / "images");
    prompt_ = app_test::ScriptedPrompt();
    FailingWithSteps failing(c.error);
    // An error of 0 means the real steps; the failing ones are built in any case but not used
    // then.
    SelectedImageFiles files = c.error == 0 ? commands() : commands(failing);
    EXPECT_TRUE(c.command(files, {documents_[0]}).empty());
    ASSERT_EQ(prompt_.alerts.size(), 1u);
    EXPECT_EQ(prompt_.alerts.front().title, c.title);
    // The whole message is compared. With a single image selected it holds the reason alone,
    // without an account of the run.
    EXPECT_EQ(prompt_.alerts.front().message, c.message);
    EXPECT_EQ(test_support::names_under(root_ / "images"), before);
    EXPECT_TRUE(test_support::names_under(target()).empty());
  }
}

// A write that fails part way through a copy (at the file size limit here; on a full disk in
// use) is named by the write's own reason, not by the I/O error the copy reports for it.
TEST_F(SelectedImageFilesTest, AWriteThatFailsPartWayIsNamedByItsOwnReason) {
  const auto size = fs::file_size(root_ / "images" / "a.dng");
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  // Half the size lets the copy begin and then fail while writing. The hard limit is left alone,
  // because a process without privileges could not raise it again.
  limited.rlim_cur = size / 2;
  // Past the limit the write fails instead of the signal ending the process.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The limit and the ignored signal apply to the whole process, so nothing but the copy runs
  // under them, and both are put back before the results are checked.
  const ImageDocuments copied = commands().copySelectedImagesToFolder({documents_[0]});
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_TRUE(copied.empty());
  ASSERT_EQ(prompt_.alerts.size(), 1u);
  EXPECT_EQ(prompt_.alerts.front().message,
            "The file is larger than the file system or the file size limit allows.");
  // The part already written has to be removed, under its working name as well.
  EXPECT_TRUE(test_support::names_under(target()).empty());
}

// The hidden working names of a copy and of a replaced file are longer than the image's own;
// an image whose name is near the file system's limit is still copied and replaced, and
// nothing hidden stays behind.
TEST_F(SelectedImageFilesTest, AnImageWithANameNearTheLimitIsCopiedAndReplaced) {
  // On Linux NAME_MAX is 255, so the loop stops at 246 bytes and the name has 250 with its
  // extension. That leaves five bytes, too few for a longer working name. The two-byte characters
  // also test that a shortened name is not cut in the middle of one.
  std::string stem;
  while (stem.size() < NAME_MAX - 9) stem += "\u00e9";  // two bytes a character
  const std::string name = stem + ".dng";
  const auto path = test_support::write_kit_raws(root_ / "images", {name}).front();
  const ImageDocuments image = {QVImageDocument::initWithContentsOfURL(path, {})};

  // The first copy finds the target empty. The second meets the file just written, asks, and
  // replaces it, so both kinds of working name are used.
  EXPECT_EQ(commands().copySelectedImagesToFolder(image).size(), 1u);
  progress_.answers = {CopyProgressModel::kReplace};
  EXPECT_EQ(commands().copySelectedImagesToFolder(image).size(), 1u);

  EXPECT_TRUE(prompt_.alerts.empty());
  EXPECT_EQ(test_support::names_under(target()), std::vector<fs::path>{name});
  EXPECT_EQ(contents(target() / name), contents(path));
}

TEST_F(SelectedImageFilesTest, TrashAsksFirstAndStopsWhenTold) {
  prompt_.answers = {1};  // Cancel
  EXPECT_TRUE(commands().moveSelectedImagesToTrash(documents_).empty());
  // No progress window is set up before the question has been answered.
  EXPECT_TRUE(progress_.events.empty());

  prompt_.answers = {0};
  // Lets one image through: the poll before the second gives false. The count starts at 0 because
  // the cancelled run did not reach the polling.
  progress_.filesBeforeStop = 1;
  const auto trashed = commands().moveSelectedImagesToTrash(documents_);
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_FALSE(fs::exists(root_ / "images" / "a.dng"));
  EXPECT_TRUE(fs::exists(root_ / "images" / "b.dng"));
  // The progress window is closed after a stopped run too.
  EXPECT_EQ(progress_.events.back(), "closed");
  EXPECT_EQ(prompt_.asked.back(),
            "Are you sure you want to move these 3 images to the Trash? Images on servers will "
            "be deleted immediately.");
}

// The texts stand in the order of the groups given to runAccount: images done, images that failed,
// images still to come.
const RunAccountTexts kCopy{"Copied", "Not copied", "Still to copy"};

TEST(RunAccount, NamesEachGroupThatHasImages) {
  // The empty first group gives no line at all, and a line break stands only between the groups
  // that are shown.
  EXPECT_EQ(runAccount(kCopy, {{}, {"a.dng"}, {"b.dng", "c.dng"}}),
            "Not copied, every file where it was: \"a.dng\"\nStill to copy: \"b.dng\", \"c.dng\"");
}

TEST(RunAccount, ALongGroupEndsWithItsCount) {
  // Of the thirteen names the first ten are written out, and the other three become the count at
  // the end. The empty last group adds neither a line nor a line break.
  std::vector<std::string> done;
  for (int i = 0; i < 13; ++i) done.push_back(std::to_string(i) + ".dng");
  EXPECT_EQ(runAccount(kCopy, {done, {"x.dng"}, {}}),
            "Copied: \"0.dng\", \"1.dng\", \"2.dng\", \"3.dng\", \"4.dng\", \"5.dng\", \"6.dng\", "
            "\"7.dng\", \"8.dng\", \"9.dng\", and 3 more\n"
            "Not copied, every file where it was: \"x.dng\"");
}

}  // namespace
