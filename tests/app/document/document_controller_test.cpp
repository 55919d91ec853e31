/*
 * Feeds real documents, read from small raw files written into a scratch folder, to a
 * QVDocumentController and watches what reaches its window and its recent list. A recording window
 * stands in for the real one, and the recent list lives in a private preferences file. The last
 * test goes through the shared notification center and the main queue, so it has to pump that
 * queue before it can see an effect.
 */
#include "app/document/document_controller.h"

#include <gtest/gtest.h>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "tests/app/kit_raws.h"
#include "tests/app/recording_document_window.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

class DocumentControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    paths_ = test_support::write_kit_raws(root_, {"a.dng", "b.dng"});
  }

  // Returns a value, so it can't use ASSERT; after a failed read the caller gets a null pointer
  // along with the recorded failure.
  std::shared_ptr<QVImageDocument> read(size_t index) const {
    auto document = QVImageDocument::initWithContentsOfURL(paths_.at(index), {});
    EXPECT_TRUE(document) << paths_.at(index);
    return document;
  }
  // Replaces recent_ with a new list over the same preferences_, so entries stored earlier in the
  // test remain unless it removes them. The caller owns the controller and can destroy it in the
  // middle of a test.
  std::unique_ptr<QVDocumentController> controller(
      foundation::UserDefaults& defaults = foundation::UserDefaults::standard()) {
    recent_ = std::make_shared<RecentDocuments>(*preferences_);
    return std::make_unique<QVDocumentController>(recent_, window_, defaults);
  }

  test_support::ScratchDir scratch_;
  // Initialized from scratch_ and used in turn by preferences_, so the order of these members
  // matters.
  const fs::path root_ = scratch_.path();
  std::vector<fs::path> paths_;
  std::unique_ptr<foundation::UserDefaults> preferences_ =
      std::make_unique<foundation::UserDefaults>(root_ / "Preferences.plist");
  std::shared_ptr<RecentDocuments> recent_;
  std::shared_ptr<test_support::RecordingDocumentWindow> window_ =
      std::make_shared<test_support::RecordingDocumentWindow>();
};

// Every completion of the opener: a new document joins the window and the controller once,
// only the request's first is shown, and only documents opened by themselves become recent.
TEST_F(DocumentControllerTest, CompletionsAddShowAndTrackAsAsked) {
  struct Case {
    bool isNew, first, recent;
  };
  // The eight combinations of the three flags, so an effect tied to the wrong flag shows up in at
  // least one case.
  for (const Case& c : {Case{true, true, true}, Case{true, false, true}, Case{true, true, false},
                        Case{true, false, false}, Case{false, true, true}, Case{false, false, true},
                        Case{false, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.isNew << c.first << c.recent);
    window_ = std::make_shared<test_support::RecordingDocumentWindow>();
    // The stored list and the window outlive one round of the loop, so both start afresh here.
    preferences_->remove("RecentDocuments");
    auto documents = controller();
    auto document = read(0);
    if (!c.isNew) {
      // An already open document is first completed without being shown or made recent. That
      // leaves only the added list to clear before the completion under test.
      documents->completeLoading(document, true, false, false);
      window_->added.clear();
    }
    documents->completeLoading(document, c.isNew, c.first, c.recent);

    EXPECT_EQ(documents->documents(), std::vector{document});
    EXPECT_EQ(window_->added.size(), c.isNew ? 1u : 0u);
    EXPECT_EQ(window_->selected, c.first ? std::vector{document} : decltype(window_->selected){});
    EXPECT_EQ(recent_->recentDocumentURLs(),
              c.recent ? std::vector{paths_[0]} : std::vector<fs::path>{});
    EXPECT_TRUE(documents->recentDocumentTrackingEnabled());
    // Closing never adds a recent entry.
    documents->removeDocument(document);
    EXPECT_TRUE(documents->documents().empty());
    // The count is the same as before the removal: 1 when the completion asked for a recent entry,
    // otherwise 0.
    EXPECT_EQ(recent_->recentDocumentURLs().size(), c.recent ? 1u : 0u);
  }
}

TEST_F(DocumentControllerTest, AFolderIsRecentButTheImagesFoundInItAreNot) {
  auto documents = controller();
  documents->noteNewRecentDocumentURL(root_);
  documents->completeLoading(read(0), true, true, false);
  const auto b = read(1);
  documents->completeLoading(b, true, false, false);
  documents->setRecentDocumentTrackingEnabled(false);
  // Tracking is off at this point, so this folder must be missing from the list checked below.
  documents->noteNewRecentDocumentURL(root_ / "elsewhere");
  // A completion leaves tracking as it found it.
  documents->completeLoading(b, false, false, false);
  EXPECT_FALSE(documents->recentDocumentTrackingEnabled());
  EXPECT_EQ(recent_->recentDocumentURLs(), std::vector{root_});
  EXPECT_EQ(documents->documents().size(), 2u);
}

// Two requests may both miss the open document and read the same file; the second copy is
// dropped for the first, so one file never shows twice in the strip.
TEST_F(DocumentControllerTest, TwoReadsOfOneFileKeepTheFirstCompleted) {
  auto documents = controller();
  auto first = read(0), second = read(0);
  // The link gives the same file a second path, so comparing path texts alone would not find the
  // duplicate.
  fs::create_symlink(paths_[0], root_ / "link.dng");
  auto linked = QVImageDocument::initWithContentsOfURL(root_ / "link.dng", {});
  ASSERT_TRUE(linked);
  documents->completeLoading(first, true, false, true);
  documents->completeLoading(second, true, true, true);
  documents->completeLoading(linked, true, true, true);
  EXPECT_EQ(documents->documents(), std::vector{first});
  EXPECT_EQ(window_->added, std::vector{first});
  // The first completion did not ask to be shown. The two later ones did, and each selects the
  // document that was kept rather than its own copy.
  EXPECT_EQ(window_->selected, (std::vector{first, first}));
}

TEST_F(DocumentControllerTest, EditedDocumentsAreReported) {
  auto documents = controller();
  auto a = read(0), b = read(1);
  documents->completeLoading(a, true, true, true);
  documents->completeLoading(b, true, false, true);
  EXPECT_FALSE(documents->hasEditedDocuments());
  b->setLabelValue(2);
  EXPECT_TRUE(documents->hasEditedDocuments());
  // The window has been told once, with true, by the label change on b.
  EXPECT_EQ(window_->editedMarks, std::vector{true});
  b->revertToSavedImageSettings();
  EXPECT_FALSE(documents->hasEditedDocuments());
}

// Changed undo levels or settings location reach every open document; other changes touch
// nothing.
TEST_F(DocumentControllerTest, GeneralPreferenceChangesReachEveryDocument) {
  foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
  // The standard defaults are shared by the whole process, so the keys are removed before the test
  // as well as at its end.
  defaults.remove("SavedUndoLevels");
  defaults.remove("ImageSettingsLocationV3");
  auto documents = controller(defaults);
  auto a = read(0), b = read(1);
  documents->completeLoading(a, true, true, true);
  documents->completeLoading(b, true, false, true);
  b->setLabelValue(4);
  // Gives b saved settings of its own; without them the change of location further down would have
  // nothing to take away.
  ASSERT_TRUE(b->saveImageSettings());
  ASSERT_EQ(b->currentSettingsType(), kSettingsImage);
  auto post = [] {
    foundation::NotificationCenter::default_center().post("GeneralOptionsChangedNotification");
    // The controller acts on the notification from the main queue, so without the pump the checks
    // would run before it had reacted.
    dispatch::MainQueue::shared().pump();
  };
  // Taken after the completions, which may have redrawn the strip themselves; the checks below
  // count from here.
  const int redraws = window_->stripRedraws;

  defaults.set("UnrelatedOption", true);
  post();
  EXPECT_EQ(window_->stripRedraws, redraws);

  defaults.set("SavedUndoLevels", int64_t{2});
  post();
  EXPECT_EQ(a->undoManager().levelsOfUndo(), 2);
  EXPECT_EQ(b->undoManager().levelsOfUndo(), 2);
  EXPECT_EQ(b->currentSettingsType(), kSettingsImage);
  EXPECT_EQ(window_->stripRedraws, redraws + 1);

  defaults.set("ImageSettingsLocationV3", int64_t{1});
  post();
  // The settings saved for b are not found at the new location, so it falls back to the camera
  // default.
  EXPECT_EQ(b->currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(a->undoManager().levelsOfUndo(), 2);

  // A controller that is gone ignores a notification still queued for the main thread.
  defaults.set("SavedUndoLevels", int64_t{5});
  foundation::NotificationCenter::default_center().post("GeneralOptionsChangedNotification");
  documents.reset();
  dispatch::MainQueue::shared().pump();
  // The stored value is already 5; a result of 5 here would mean the queued notification had still
  // been acted on.
  EXPECT_EQ(a->undoManager().levelsOfUndo(), 2);

  defaults.remove("SavedUndoLevels");
  defaults.remove("UnrelatedOption");
  defaults.remove("ImageSettingsLocationV3");
}

}  // namespace
