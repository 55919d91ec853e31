#include "ui/fileops/rename_panel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "platform/foundation/user_defaults.h"
#include "tests/support/local_time.h"
#include "tests/support/scratch_dir.h"

namespace {

template <typename T>
T* child(QWidget& parent, const char* name) {
  T* found = parent.findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

class RenamePanelTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(panel_.exampleText(), "2024-03-05_0007.JPG");

  // Typing into a part and choosing from the popups rebuild the example at once.
  QComboBox* part4 = child<QComboBox>(panel_, "namePart4");
  part4->lineEdit()->clear();
  QTest::keyClicks(part4->lineEdit(), "x/y");
  EXPECT_EQ(panel_.exampleText(), "2024-03-05_0007x-y.JPG");
  child<QComboBox>(panel_, "caseFormatPopup")->setCurrentIndex(2);
  child<QComboBox>(panel_, "digitsPopup")->setCurrentIndex(0);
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
  EXPECT_FALSE(defaults_.object("RenamePart1"));

  panel_.setupPanelForDefaults(std::nullopt, "", 2);
  child<QComboBox>(panel_, "namePart1")->setEditText("Trip");
  child<QSpinBox>(panel_, "startNumberText")->setValue(5);
  child<QPushButton>(panel_, "renameButton")->click();
  EXPECT_EQ(panel_.result(), RenamePanel::kRenameCode);
  EXPECT_EQ(defaults_.string_for_key("RenamePart1"), "Trip");
  EXPECT_EQ(defaults_.integer_for_key("RenameNumberStart"), 5);
  for (const char* key : {"RenameCaseFormat", "RenameDateFormat", "RenameDateSeparator",
                          "RenameNumberIncrement", "RenameNumberDigits"})
    EXPECT_FALSE(defaults_.object(key)) << key;
}

}  // namespace
