/*
 * Checks how an image document ties its settings to undo, to the settings panel, to its window and
 * to the live thumbnail. The documents are built without a file, changed through
 * setCurrentImageSettings, pasteSettings or the mark setters, and read back through the undo
 * manager or through recording observers and windows. Settings are held by shared pointer, so
 * several tests turn on whether the same object or another one is current. An observer or window
 * has to be attached before the changes it is to hear, and the thumbnail is read only after its
 * worker threads are joined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "app/document/image_document.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/app/recording_document_window.h"
#include "tests/support/test_paths.h"

namespace {

class ImageDocumentLinksTest : public ::testing::Test {
 protected:
  // Runs before the test body creates a document, so code that honours XDG_CONFIG_HOME stays in
  // the test process's own folder and out of the user's.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
  }
  // Gives a new object on each call, so two calls with the same exposure still count as different
  // settings to the document.
  static std::shared_ptr<QVSettings> settingsWithExposure(float exposure) {
    auto settings = std::make_shared<QVSettings>();
    settings->setExposureCompensation(exposure);
    return settings;
  }
};

TEST_F(ImageDocumentLinksTest, SettingsChangesUndoAndRedoWithTheirKind) {
  QVImageDocument doc;
  doc.setCurrentImageSettings(settingsWithExposure(1.5f), kSettingsCustom);
  EXPECT_EQ(doc.undoManager().undoActionName(), kSettingsChangeActionName);
  doc.currentSettings()->setExposureCompensation(2.0f);  // edited in place, as the panel does
  doc.setCurrentImageSettings(nullptr, kSettingsCameraDefault);

  // Undo has to return the object that was edited in place, at 2.0, and not a snapshot of the 1.5
  // it held when it was set. The second undo then reaches the state of the new document, at 0.0.
  ASSERT_TRUE(doc.undoManager().undo());
  EXPECT_EQ(doc.currentSettingsType(), kSettingsCustom);
  EXPECT_EQ(doc.currentSettings()->exposureCompensation(), 2.0f);
  ASSERT_TRUE(doc.undoManager().undo());
  EXPECT_EQ(doc.currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(doc.currentSettings()->exposureCompensation(), 0.0f);
  // Two redos and one undo must lead back to the same edited object, so the redo steps may not
  // rebuild settings from the values first registered.
  ASSERT_TRUE(doc.undoManager().redo());
  ASSERT_TRUE(doc.undoManager().redo());
  EXPECT_EQ(doc.currentSettingsType(), kSettingsCameraDefault);
  ASSERT_TRUE(doc.undoManager().undo());
  EXPECT_EQ(doc.currentSettings()->exposureCompensation(), 2.0f);
}

// Settings carried over from the previous image cannot be made again from the kind, so undo
// must bring the object back rather than leave the image without settings.
TEST_F(ImageDocumentLinksTest, UndoBringsBackSettingsCarriedOverFromThePreviousImage) {
  QVImageDocument doc;
  doc.setCurrentImageSettings(settingsWithExposure(-0.7f), kSettingsPreviousImage);
  doc.setCurrentImageSettings(nullptr, kSettingsCameraDefault);
  ASSERT_TRUE(doc.undoManager().undo());
  EXPECT_EQ(doc.currentSettingsType(), kSettingsPreviousImage);
  // An assertion that stops the test here, because the next line reads through the pointer.
  ASSERT_TRUE(doc.currentSettings());
  EXPECT_EQ(doc.currentSettings()->exposureCompensation(), -0.7f);
}

TEST_F(ImageDocumentLinksTest, TheSameSettingsAndKindRegisterNoUndo) {
  QVImageDocument doc;
  auto settings = settingsWithExposure(1);
  doc.setCurrentImageSettings(settings, kSettingsCustom);
  // Undo followed by redo leaves one step on the undo stack. It also shows that the repeated call
  // below is compared with the state redo restored, not with the last direct call.
  ASSERT_TRUE(doc.undoManager().undo());
  ASSERT_TRUE(doc.undoManager().redo());
  ASSERT_EQ(doc.currentSettingsType(), kSettingsCustom);
  doc.setCurrentImageSettings(doc.currentSettings(), kSettingsCustom);
  // One undo must empty the stack. Had the repeated call registered a step, that step would be
  // taken here and canUndo would still answer true.
  ASSERT_TRUE(doc.undoManager().undo());
  EXPECT_FALSE(doc.undoManager().canUndo());
}

// What the settings panel hears: every change, and whether another object became current.
struct RecordingSettingsObserver : DocumentSettingsObserver {
  void updateSettingsForImageDocument(QVImageDocument& document, bool objectChanged) override {
    heard.push_back({&document, objectChanged});
  }
  std::vector<std::pair<QVImageDocument*, bool>> heard;
};

TEST_F(ImageDocumentLinksTest, ThePanelHearsEveryChangeAndWhetherTheObjectChanged) {
  auto observer = std::make_shared<RecordingSettingsObserver>();
  QVImageDocument doc;
  doc.setSettingsObserver(observer);
  // Holding the document's own object lets the next call pass the same pointer with another kind,
  // which is heard with objectChanged false.
  const auto settings = doc.currentSettings();
  doc.setCurrentImageSettings(settings, kSettingsCustom);  // only the kind changes
  doc.setCurrentImageSettings(settingsWithExposure(1), kSettingsCustom);
  doc.setCurrentImageSettings(doc.currentSettings(), kSettingsCustom);  // nothing changes
  ASSERT_TRUE(doc.undoManager().undo());  // the undo road tells the panel as well
  using Heard = std::vector<std::pair<QVImageDocument*, bool>>;
  // Four actions give three entries: the kind alone (false), a new object (true), silence for the
  // repeated call, and the undo, which puts the first object back (true).
  EXPECT_EQ(observer->heard, (Heard{{&doc, false}, {&doc, true}, {&doc, true}}));
}

// Pasting merges the chosen subset into a copy of the current settings. Contrast goes from 12 to
// 40 while saturation stays at -7, because the mask selects contrast only.
TEST_F(ImageDocumentLinksTest, PastingWritesIntoACopyAndIsOneUndoStep) {
  QVImageDocument first, second;
  const auto before = first.currentSettings();
  before->setContrast(12);
  before->setSaturation(-7);
  auto pasted = std::make_shared<QVSettings>();
  pasted->setContrast(40);
  pasted->setSaturation(30);
  pasted->setSubsetType(0);
  pasted->setSubsetType2(0x2);  // contrast only
  first.pasteSettings(pasted, kSettingsCameraDefault);
  second.pasteSettings(pasted, kSettingsCameraDefault);

  EXPECT_EQ(first.currentSettingsType(), kSettingsCustom);
  EXPECT_EQ(first.currentSettings()->contrast(), 40);
  EXPECT_EQ(first.currentSettings()->saturation(), -7);
  // The object held before the paste must keep its 12, or undo would have nothing unchanged to
  // return to. Two documents given the same paste must not share an object either, or an edit in
  // one would show in the other.
  EXPECT_NE(first.currentSettings(), before);
  EXPECT_EQ(before->contrast(), 12);
  EXPECT_NE(first.currentSettings(), second.currentSettings());
  EXPECT_TRUE(first.isDocumentEdited());

  EXPECT_EQ(first.undoManager().undoActionName(), kSettingsChangeActionName);
  ASSERT_TRUE(first.undoManager().undo());
  EXPECT_EQ(first.currentSettingsType(), kSettingsCameraDefault);
  EXPECT_FALSE(first.undoManager().canUndo());

  // Without settings the kind given is chosen again.
  second.pasteSettings(nullptr, kSettingsCameraDefault);
  EXPECT_EQ(second.currentSettingsType(), kSettingsCameraDefault);
}

TEST_F(ImageDocumentLinksTest, UndoLevelsComeFromThePreferenceWhenItIsSet) {
  foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
  struct Case {
    std::optional<int64_t> stored;
    int64_t levels;
  };
  // An absent preference gives 0 levels, 3 gives 3, and the negative -2 is held at 0.
  for (const Case& c : {Case{std::nullopt, 0}, Case{3, 3}, Case{-2, 0}}) {
    if (c.stored)
      defaults.set("SavedUndoLevels", *c.stored);
    else
      defaults.remove("SavedUndoLevels");
    // The document is created after the preference is written, inside the loop, so that each case
    // is seen by a new undo manager.
    QVImageDocument doc;
    EXPECT_EQ(doc.undoManager().levelsOfUndo(), c.levels);
  }
  // The standard defaults are shared by the whole process, so a value left here would change the
  // undo levels in later tests.
  defaults.remove("SavedUndoLevels");
}

TEST_F(ImageDocumentLinksTest, CloseDropsTheUndoSteps) {
  QVImageDocument doc;
  doc.setCurrentImageSettings(settingsWithExposure(1), kSettingsCustom);
  // Checked before close so that the later true is known to come from the call.
  EXPECT_FALSE(doc.isClosing());
  doc.close();
  EXPECT_TRUE(doc.isClosing());
  EXPECT_FALSE(doc.undoManager().canUndo());
}

TEST_F(ImageDocumentLinksTest, TheWindowFollowsEveryChangeCount) {
  auto window = std::make_shared<test_support::RecordingDocumentWindow>();
  auto doc = std::make_shared<QVImageDocument>();
  doc->addToImageWindowController(window);
  ASSERT_EQ(window->added.size(), 1u);
  EXPECT_EQ(window->added[0], doc);
  EXPECT_EQ(doc->imageWindowController(), window);
  doc->showWindows();
  ASSERT_EQ(window->selected.size(), 1u);
  EXPECT_EQ(window->selected[0], doc);

  // Of the four calls, the second changes nothing. The other three are heard as edited, edited
  // and, after the revert, not edited, with one strip redraw for each.
  doc->setLabelValue(3);
  doc->setLabelValue(3);  // unchanged: nothing to tell
  doc->setHasCheckMark(true);
  doc->revertToSavedImageSettings();
  EXPECT_EQ(window->editedMarks, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(window->stripRedraws, 3);
  // This document lives on the stack with no shared_ptr owning it, so it cannot hand one to the
  // window. The request is dropped: the window still lists one document and this one has no
  // controller.
  QVImageDocument unshared;
  unshared.addToImageWindowController(window);
  EXPECT_EQ(window->added.size(), 1u);
  EXPECT_FALSE(unshared.imageWindowController());
  // The window is not kept alive by its documents.
  std::weak_ptr<test_support::RecordingDocumentWindow> gone = window;
  window.reset();
  EXPECT_TRUE(gone.expired());
  // With the window gone, a change and a request to show windows must both pass without touching
  // it.
  doc->setLabelValue(1);
  doc->showWindows();
}

// Frames are converted in parallel and finish in any order; the thumbnail kept is always the
// newest frame's.
TEST_F(ImageDocumentLinksTest, TheLiveThumbnailIsTheNewestFramesOnOneAndOnEightThreads) {
  constexpr uint64_t kFrames = 64;
  std::vector<std::shared_ptr<const DisplayImage>> images;
  // Every frame gets its own object, so comparing pointers later tells exactly which frame was
  // kept.
  for (uint64_t i = 0; i < kFrames; ++i) images.push_back(std::make_shared<DisplayImage>());
  for (int threads : {1, 8}) {
    QVImageDocument doc;
    std::vector<uint64_t> order(kFrames);
    for (uint64_t i = 0; i < kFrames; ++i) order[i] = i;
    // Seeding with the thread count repeats the same shuffle on each run. With one thread the
    // arrival order is therefore fixed; with eight it also depends on scheduling.
    std::shuffle(order.begin(), order.end(), std::mt19937(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      // The worker number is captured by value, since the loop variable moves on while the thread
      // runs.
      workers.emplace_back([&, t] {
        // Workers stride through the shuffled list: with eight, worker 2 takes places 2, 10, 18
        // and so on, so no frame is sent twice. Frame numbers are the index plus one, 1 to 64,
        // which makes the last image the newest.
        for (size_t i = t; i < order.size(); i += threads)
          doc.setThumbImageLiveUpdate(images[order[i]], order[i] + 1, {});
      });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(doc.thumbImageLive(), images.back()) << threads;
    EXPECT_EQ(doc.thumbImage(), images.back()) << threads;
  }
}

}  // namespace
