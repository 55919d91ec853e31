/*
 * Drives a rename panel over a defaults store of its own: tests fill the store or work the
 * widgets, then read back the example name, the result code or the stored keys.
 * setupPanelForDefaults() takes the choices from the store, so keys are set before it and widgets
 * are changed after it. The fixture builds store and panel anew for each test.
 */
#include "ui/fileops/rename_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QApplication>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "platform/foundation/user_defaults.h"
#include "tests/support/local_time.h"
#include "tests/support/qt/on_screen.h"
#include "tests/support/scratch_dir.h"
#include "ui/fileops/long_word_breaks.h"

namespace {

// Finds a child widget by type and object name; a failed search puts the name into the test's
// report.
template <typename T>
T* child(QWidget& parent, const char* name) {
  T* found = parent.findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

class RenamePanelTest : public ::testing::Test {
 protected:
  // The order of these members matters: the store's file lies in the scratch directory and the
  // panel is given the store. They are destroyed in reverse, so the panel goes first and the
  // directory last.
  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  RenamePanel panel_{defaults_, nullptr};
};

TEST_F(RenamePanelTest, TheExampleFollowsEveryChoice) {
  defaults_.set("RenamePart1", "Shot Date");
  defaults_.set("RenamePart2", "_");
  defaults_.set("RenamePart3", "Sequence Number");
  defaults_.set("RenameDateFormat", 2);
  defaults_.set("RenameDateSeparator", 300);
  defaults_.set("RenameNumberDigits", 4);
  defaults_.set("RenameNumberStart", 7);
  panel_.setupPanelForDefaults(RenameSubject{"IMG_1", test_support::local_midday(2024, 3, 5), 0, 0},
                               "JPG", 3);
  EXPECT_EQ(child<QLabel>(panel_, "titleText")->text(), "Rename 3 Images:");
  // The date gives 2024-03-05, the second part stands as it is, and the number 7 is padded to four
  // digits, 0007.
  EXPECT_EQ(panel_.exampleText(), "2024-03-05_0007.JPG");

  // Typing into a part and choosing from the popups rebuild the example at once.
  QComboBox* part4 = child<QComboBox>(panel_, "namePart4");
  part4->lineEdit()->clear();
  QTest::keyClicks(part4->lineEdit(), "x/y");
  // A slash cannot stand in a file name, so the typed x/y appears as x-y.
  EXPECT_EQ(panel_.exampleText(), "2024-03-05_0007x-y.JPG");
  child<QComboBox>(panel_, "caseFormatPopup")->setCurrentIndex(2);
  child<QComboBox>(panel_, "digitsPopup")->setCurrentIndex(0);
  // The case choice turns JPG into jpg, and the digits choice drops the padding, 0007 to 7.
  EXPECT_EQ(panel_.exampleText(), "2024-03-05_7x-y.jpg");

  panel_.setupPanelForDefaults(std::nullopt, "", 1);
  EXPECT_EQ(child<QLabel>(panel_, "titleText")->text(), "Rename 1 Image:");
}

TEST_F(RenamePanelTest, RenameStoresOnlyChangedChoicesAndCancelNothing) {
  panel_.setupPanelForDefaults(std::nullopt, "", 2);
  child<QComboBox>(panel_, "namePart1")->setEditText("Trip");
  child<QSpinBox>(panel_, "startNumberText")->setValue(5);
  child<QPushButton>(panel_, "cancelButton")->click();
  EXPECT_EQ(panel_.result(), QDialog::Rejected);
  // The same edits that the second round stores must leave no key behind after a cancel.
  EXPECT_FALSE(defaults_.object("RenamePart1"));

  panel_.setupPanelForDefaults(std::nullopt, "", 2);
  child<QComboBox>(panel_, "namePart1")->setEditText("Trip");
  child<QSpinBox>(panel_, "startNumberText")->setValue(5);
  child<QPushButton>(panel_, "renameButton")->click();
  EXPECT_EQ(panel_.result(), RenamePanel::kRenameCode);
  EXPECT_EQ(defaults_.string_for_key("RenamePart1"), "Trip");
  EXPECT_EQ(defaults_.integer_for_key("RenameNumberStart"), 5);
  // Choices left alone must not be written out with the values the panel showed for them.
  for (const char* key : {"RenameCaseFormat", "RenameDateFormat", "RenameDateSeparator",
                          "RenameNumberIncrement", "RenameNumberDigits"})
    EXPECT_FALSE(defaults_.object(key)) << key;
}

// A name as long as a file system takes, without a space to wrap it at.
const std::string kLongName = "2026-12-18_harbour_wall_" + std::string(222, 'w');

// However long the example, the panel fits the screen with its buttons and shows the example
// whole: a long part wraps the example instead of widening the panel.
TEST_F(RenamePanelTest, ALongExampleWrapsInsideTheScreen) {
  struct Case {
    const char* name;
    std::function<void(RenamePanel&)> open;
  };
  // The panel is made once and reopened, at each opening's size.
  const Case cases[] = {
      {"a long part typed",
       [](RenamePanel& panel) {
         panel.setupPanelForDefaults(RenameSubject{"IMG_1", 0, 0, 0}, "jpg", 1);
         panel.show();
         // Typed after show(), so the example outgrows a panel that is already laid out.
         QComboBox* part = child<QComboBox>(panel, "namePart2");
         part->lineEdit()->clear();
         QTest::keyClicks(part->lineEdit(), QString::fromStdString(kLongName));
       }},
      {"reopened on a long original name", [](RenamePanel& panel) {
         // Opening on a short name first means the long one meets a panel already sized for a
         // short example.
         panel.setupPanelForDefaults(RenameSubject{"IMG_1", 0, 0, 0}, "jpg", 1);
         panel.show();
         panel.hide();
         panel.setupPanelForDefaults(RenameSubject{kLongName, 0, 0, 0}, "jpg", 1);
         panel.show();
       }}};
  // With the original name as the first part, the subject's name enters the example; that is how
  // the second case gets kLongName there, while the first types it into part 2.
  defaults_.set("RenamePart1", "Original Name");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open(panel_);
    // The check that follows measures real geometry, so the window has to be exposed and its
    // pending layout events handled first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
    QApplication::processEvents();
    test_support::expectAllInSight(panel_);
    // exampleText() holds the name unbroken and can be searched directly, while the label's text
    // has breaks that must come out before the two are compared.
    EXPECT_NE(panel_.exampleText().toStdString().find(kLongName), std::string::npos);
    EXPECT_EQ(child<QLabel>(panel_, "exampleText")->text().remove(kWordBreak),
              panel_.exampleText());
    panel_.hide();
  }
}

}  // namespace
