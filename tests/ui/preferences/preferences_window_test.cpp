// The Preferences window on Qt's offscreen platform: each control writes its key (live ones at
// once, General ones on Save), a reopened window shows what was written, typed numbers show
// clamped, and closing an edited window asks first.
#include "ui/preferences/preferences_window.h"

#include <gtest/gtest.h>

#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include "platform/foundation/user_defaults.h"
#include "tests/app/scripted_prompt.h"
#include "tests/support/qt/desktop_appearances.h"
#include "tests/support/qt/ink_contrast.h"
#include "tests/support/scratch_dir.h"

namespace {

// Each test gets a fresh, already shown window over a preferences file in its own scratch
// directory, so no key carries over between tests. Tests act on the widgets and then compare both
// sides, the key in defaults_ and what the window shows, while prompt_ supplies the answers to the
// window's questions.
class PreferencesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { window_.showWindow(); }

  template <class Widget>
  Widget* find(const char* name) {
    // findChild gives null for an unknown name or a wrong widget type. The expectation records
    // that name but doesn't stop the test, so a caller that uses the result at once would then
    // dereference null.
    auto* widget = window_.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Saving has to close the window by itself. The same window object is shown again rather than a
  // new one, so a test may go on using widget pointers it took before the call. The ASSERT leaves
  // only this helper, not the test that called it.
  void reopen() {
    window_.save();
    ASSERT_FALSE(window_.isVisible());
    window_.showWindow();
  }

  test_support::ScratchDir dir_;
  // defaults_ and prompt_ stand before window_ because it is built from them, and members are
  // destroyed in reverse order, so both outlive it.
  foundation::UserDefaults defaults_{dir_ / "Preferences.plist"};
  app_test::ScriptedPrompt prompt_;
  QVPreferencesWindow window_{defaults_, prompt_, nullptr};
};

TEST_F(PreferencesWindowTest, EachBoxWritesItsKeyAndAReopenedWindowShowsIt) {
  struct Case {
    const char* box;
    const char* key;
    // True when the click alone writes the key, false when the key waits for the save.
    bool live;
  };
  const Case cases[] = {
      {"previewOutlineBorderCheckbox", "DrawPreviewBorder", true},
      {"previewUseSameScaleForAllCheckbox", "UseSamePreviewScaleForAllImages", true},
      {"previewDropShadowCheckbox", "DrawPreviewDropShadow", true},
      {"previewUseNearestNeighborScalingCheckbox", "UseNearestNeighborPreviewScaling", true},
      {"cmBlackPointCompensationCheckbox", "KWv3_GlobalCMBlackPointComp", true},
      {"use16bitPixelTextCheckbox", "Use16bitPixelLabels", false},
      {"showOpenDialogCheckbox", "ShowOpenDialogOnLaunch", false},
      {"enableAdvancedOptionsCheckbox", "EnableAdvancedOptions", false},
      {"findAndOpenRawCheckbox", "FindAndOpenRawForStandardImages", false},
      {"imageSettingsAutosaveCheckbox", "ImageSettingsAutosave", false},
  };
  // Each box has to start unticked with its key reading false, since one click must end in true.
  // For example, Use16bitPixelLabels still reads false right after its click and true after
  // reopen(), while DrawPreviewBorder reads true both times.
  for (const Case& c : cases) {
    find<QCheckBox>(c.box)->click();
    EXPECT_EQ(defaults_.bool_for_key(c.key), c.live) << c.box;
    // A live box marks the window as edited too, although its key is already written; only the
    // reopened window is unmodified again.
    EXPECT_TRUE(window_.isWindowModified());
    reopen();
    EXPECT_TRUE(defaults_.bool_for_key(c.key)) << c.box;
    EXPECT_TRUE(find<QCheckBox>(c.box)->isChecked()) << c.box;
    EXPECT_FALSE(window_.isWindowModified());
  }
}

TEST_F(PreferencesWindowTest, PopupsSlidersAndFieldsWriteTheirKeys) {
  auto* undo = find<QComboBox>("undoLevelsPopup");
  undo->setCurrentIndex(undo->findData(50));
  // Qt emits activated only when a user picks an entry, not when code calls setCurrentIndex, so
  // the test emits it to stand in for the pick. The other popups below need the same.
  emit undo->activated(undo->currentIndex());
  auto* grid = find<QComboBox>("gridTypePopup");
  grid->setCurrentIndex(grid->findData(1));
  emit grid->activated(grid->currentIndex());
  EXPECT_EQ(find<QStackedWidget>("gridTabPanel")->currentIndex(), 1);
  auto* intent = find<QComboBox>("cmRenderingIntentPopup");
  intent->setCurrentIndex(intent->findData(3));
  emit intent->activated(intent->currentIndex());
  // The slider counts in hundredths: 40 is stored as the gray 0.4 and comes back as 40 after the
  // reopen.
  find<QSlider>("previewBackgroundSlider")->setValue(40);
  auto* spacing = find<QSpinBox>("gridLineSpacingText");
  // The old number is cleared first, or the typed digit would be joined to it. Return then commits
  // the entry, and 5 ends as 8 in both the field and the key.
  spacing->clear();
  QTest::keyClicks(spacing, "5");
  QTest::keyClick(spacing, Qt::Key_Return);
  EXPECT_EQ(spacing->value(), 8);  // shown clamped
  EXPECT_EQ(defaults_.integer_for_key("GridLineSpacing"), 8);
  EXPECT_EQ(defaults_.integer_for_key("GridType"), 1);
  EXPECT_EQ(defaults_.integer_for_key("KWv3_GlobalCMIntent"), 3);
  EXPECT_DOUBLE_EQ(defaults_.double_for_key("PreviewBackgroundGray"), 0.4);
  // The undo levels belong to the values that wait for Save, so the key doesn't exist at all here,
  // while the grid, intent and background keys above are already written.
  EXPECT_FALSE(defaults_.object("SavedUndoLevels"));
  reopen();
  EXPECT_EQ(defaults_.integer_for_key("SavedUndoLevels"), 50);
  EXPECT_EQ(undo->currentData().toInt(), 50);
  EXPECT_EQ(intent->currentData().toInt(), 3);
  EXPECT_EQ(find<QSlider>("previewBackgroundSlider")->value(), 40);
  EXPECT_EQ(spacing->value(), 8);
}

TEST_F(PreferencesWindowTest, ClosingAnEditedWindowAsksAndCancelKeepsItOpen) {
  find<QCheckBox>("previewOutlineBorderCheckbox")->click();
  // close() returns false when the window refuses to close. The comparison with a one-entry list
  // also checks that the question was put exactly once.
  prompt_.answers = {2};  // Cancel
  EXPECT_FALSE(window_.close());
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(prompt_.asked, std::vector<std::string>{"Save Changes"});
  // Discarding has to take back a live key as well: the click had already written
  // DrawPreviewBorder, and after this answer it reads false again, as does the box in the reopened
  // window.
  prompt_.answers = {1};  // Don't Save
  EXPECT_TRUE(window_.close());
  EXPECT_FALSE(defaults_.bool_for_key("DrawPreviewBorder"));
  window_.showWindow();
  EXPECT_FALSE(find<QCheckBox>("previewOutlineBorderCheckbox")->isChecked());
  EXPECT_FALSE(find<QLineEdit>("imageSettingsFolderText")->isEnabled());
}

// A swatch's edge stands out from its button in a light and in a dark appearance, whatever its
// colour: the grid's black and the shadow warning's blue are darker than a dark button's face.
TEST_F(PreferencesWindowTest, SwatchesStandOutFromTheirButtons) {
  window_.findChild<QTabWidget*>()->setCurrentIndex(2);  // Grid and Warnings
  const char* wells[] = {"gridColorWell", "shadowWarningColorWell"};
  for (const auto& appearance : test_support::kDesktopAppearances) {
    window_.setPalette(appearance.palette);
    for (const char* name : wells) {
      SCOPED_TRACE(std::string(appearance.name) + " " + name);
      auto* well = find<QPushButton>(name);
      const QImage shot = well->grab().toImage();
      // The measured area is the icon plus two pixels on each side, centred in the button, so that
      // it takes in the swatch's edge. The contrast is measured between this area and the rest of
      // the button's face.
      const QSize icon = well->iconSize() + QSize(4, 4);
      QRect swatch(QPoint(), icon);
      swatch.moveCenter(well->rect().center());
      EXPECT_GE(test_support::inkContrast(shot, well->rect(), swatch), 3.0);
    }
  }
}

}  // namespace
