#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "tests/ui/imagewindow/panel_window_fixture.h"
#include "ui/settingspanel/help_viewer.h"
#include "ui/settingspanel/settings_window.h"

namespace {

// The image window with the settings panel floating beside it, which gets the keys the window
// has no use for.
class WindowPanelKeysTest : public imagewindow_test::PanelWindowTest {
 protected:
  void SetUp() override {
    PanelWindowTest::SetUp();
    panel_ = new QVSettingsWindow(controller_, window_.get());
    panelKey_ = [this](const QKeyEvent& key) { return panel_->takeImageWindowKey(key); };
    window_->show();
    panel_->show();
    // A value typed in the panel: the field being edited.
    panel_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel_));
    contrast_ = panel_->findChild<QLineEdit*>("contrastText");
    ASSERT_TRUE(contrast_);
    contrast_->setFocus();
    contrast_->selectAll();
    QTest::keyClicks(contrast_, "10");
    ASSERT_EQ(settings().contrast(), 10);
    // Then the keyboard goes to the image window's preview.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    window_->imageView()->setFocus();
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window_->imageView(), key, modifiers);
  }

  QVSettingsWindow* panel_ = nullptr;  // owned by the window
  QLineEdit* contrast_ = nullptr;
};

TEST_F(WindowPanelKeysTest, ArrowsTheWindowLeavesStepThePanelsField) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int contrast;
  };
  const Case cases[] = {
      {Qt::Key_Up, {}, 11},
      {Qt::Key_Up, Qt::ShiftModifier, 16},
      {Qt::Key_Down, {}, 15},
      {Qt::Key_Down, Qt::ControlModifier, 15},  // Ctrl leaves the panel's arrows alone
      {Qt::Key_Left, {}, 15},   // the window's previous-image key, though there is none
      {Qt::Key_Right, {}, 15},  // and its next-image key
  };
  for (const Case& c : cases) {
    press(c.key, c.modifiers);
    EXPECT_EQ(settings().contrast(), c.contrast) << c.key << " " << c.modifiers.toInt();
  }
  EXPECT_EQ(contrast_->text(), "15");
  // The hidden panel takes nothing.
  panel_->hide();
  press(Qt::Key_Up);
  EXPECT_EQ(settings().contrast(), 15);
}

TEST_F(WindowPanelKeysTest, HelpKeysInTheWindowOpenThePanelsHelpAtItsField) {
  press(Qt::Key_Slash, Qt::ControlModifier);
  ASSERT_TRUE(panel_->helpViewer());
  EXPECT_TRUE(panel_->helpViewer()->isVisible());
  EXPECT_EQ(panel_->helpViewer()->shownAnchor(), "helpAnchor_contrast");
}

}  // namespace
