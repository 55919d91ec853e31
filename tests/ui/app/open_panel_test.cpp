/*
 * Drives an open panel the way a user would and checks what survives it. Each test builds the
 * panel on a preferences store, changes controls found by object name inside its options view, and
 * ends it through finish with a dialog result. The outcome is then read from the returned paths,
 * from the store, or from a second panel built on the same store.
 */
#include "ui/imagewindow/open_panel.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/launch/app_startup.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/scratch_dir.h"

namespace {

class OpenPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { defaults_.register_defaults(registeredPreferenceDefaults()); }
  template <typename Widget>
  Widget* control(const OpenPanel& panel, const char* name) {
    // The lookup is checked with EXPECT because gtest's ASSERT macros need a function returning
    // void; a misspelt name is logged and null is returned.
    auto* widget = panel.optionsView()->findChild<Widget*>(name);
    EXPECT_TRUE(widget) << name;
    return widget;
  }
  // Picks the entry by the tag in its item data, so the tests don't depend on the popup's order.
  // Qt emits activated only for a user's choice, not for setCurrentIndex, hence the explicit emit.
  void chooseRawSize(const OpenPanel& panel, int64_t tag) {
    auto* popup = control<QComboBox>(panel, "rawImageSizePopup");
    const int index = popup->findData(QVariant::fromValue<qint64>(tag));
    ASSERT_GE(index, 0) << tag;
    popup->setCurrentIndex(index);
    emit popup->activated(index);
  }
  bool shown(const OpenPanel& panel, QWidget* widget) {
    // Visibility is asked relative to the options view, since isVisible would be false for every
    // control of a panel that was never shown.
    return widget->isVisibleTo(panel.optionsView());
  }

  // Must stay declared before defaults_, whose initializer builds its file path from it.
  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
};

TEST_F(OpenPanelTest, TheRawSizePopupShowsTheTrimsOrTheWarning) {
  // Set before the panel exists, so that it starts from them: tag 20 shows the trim fields, with
  // 12 in the top one. Below, tag 10 swaps them for the warning and tag 0 shows neither.
  defaults_.set("RawImageSizeOption", int64_t{20});
  defaults_.set("RawImageSizeTopTrim", int64_t{12});
  OpenPanel panel(nullptr, defaults_);
  auto* top = control<QLineEdit>(panel, "rawImageSizeTopTextBox");
  auto* warning = control<QLabel>(panel, "rawImageSizeWarningText");
  EXPECT_TRUE(shown(panel, top));
  EXPECT_EQ(top->text(), "12");
  chooseRawSize(panel, 10);
  EXPECT_FALSE(shown(panel, top));
  EXPECT_TRUE(shown(panel, warning));
  chooseRawSize(panel, 0);
  EXPECT_FALSE(shown(panel, top));
  EXPECT_FALSE(shown(panel, warning));
  // Typed trims are stored with the popup's tag.
  chooseRawSize(panel, 20);
  top->setText("40");
  panel.finish(QDialog::Rejected);
  EXPECT_EQ(defaults_.integer_for_key("RawImageSizeOption"), 20);
  EXPECT_EQ(defaults_.integer_for_key("RawImageSizeTopTrim"), 40);
}

TEST_F(OpenPanelTest, ACancelledPanelStillStoresItsOptions) {
  OpenPanel panel(nullptr, defaults_);
  auto* pixelShift = control<QCheckBox>(panel, "combinePixelShiftImagesPentaxSonyButton");
  EXPECT_FALSE(pixelShift->isChecked());
  pixelShift->setChecked(true);
  control<QCheckBox>(panel, "recursivelyOpenSubfoldersButton")->setChecked(true);
  auto* appleRaw = control<QComboBox>(panel, "useAppleRawPopup");
  appleRaw->setCurrentIndex(appleRaw->findData(QVariant::fromValue<qint64>(2)));
  auto* disclosure = panel.findChild<QToolButton*>("openOptionsDisclosure");
  ASSERT_TRUE(disclosure);
  disclosure->setChecked(false);
  EXPECT_TRUE(panel.finish(QDialog::Rejected).empty());
  EXPECT_TRUE(defaults_.bool_for_key("OpenImageSubfoldersRecursively"));
  EXPECT_EQ(defaults_.integer_for_key("UseAppleRawOption"), 2);
  // The pixel shift box was ticked above, yet its preference is expected to stay false, unlike
  // that of the subfolders box ticked with it.
  EXPECT_FALSE(defaults_.bool_for_key("CombinePixelShiftImagesPentaxSony"));
  EXPECT_FALSE(defaults_.bool_for_key("OpenPanelAccessoryViewDisclosed"));

  // The next panel shows them folded away, with the box still on.
  OpenPanel next(nullptr, defaults_);
  EXPECT_FALSE(next.optionsView()->isVisibleTo(&next));
  EXPECT_TRUE(control<QCheckBox>(next, "recursivelyOpenSubfoldersButton")->isChecked());
}

TEST_F(OpenPanelTest, AcceptedFilesAreGivenAndTheirFolderIsRemembered) {
  const auto folder = scratch_ / "shoot";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "a.dng") << "x";
  OpenPanel panel(nullptr, defaults_);
  panel.setDirectory(QString::fromStdString(folder.string()));
  panel.selectFile("a.dng");
  const std::vector<std::string> chosen = panel.finish(QDialog::Accepted);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(std::filesystem::path(chosen[0]), folder / "a.dng");
  // The two panels share only the store, so the folder reaches the new one through the
  // preferences.
  EXPECT_EQ(OpenPanel(nullptr, defaults_).directory().absolutePath().toStdString(),
            folder.string());
}

// A chosen folder opens with Open, as files do; it is also where the next panel starts.
TEST_F(OpenPanelTest, OpenWithAFolderChosenGivesTheFolder) {
  const auto folder = scratch_ / "shoot";
  std::filesystem::create_directories(folder / "day one");
  OpenPanel panel(nullptr, defaults_);
  panel.setDirectory(QString::fromStdString(folder.string()));
  panel.show();
  panel.selectFile("day one");
  QPushButton* open = panel.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  ASSERT_TRUE(open);
  ASSERT_TRUE(open->isEnabled());
  QTest::mouseClick(open, Qt::LeftButton);
  ASSERT_EQ(panel.result(), QDialog::Accepted);
  EXPECT_FALSE(panel.isVisible());
  // Takes the result the click left, so the paths belong to the dialog's real outcome.
  const std::vector<std::string> chosen = panel.finish(panel.result());
  EXPECT_EQ(chosen, std::vector<std::string>{(folder / "day one").string()});
  // A chosen folder is itself remembered, here "shoot/day one", while choosing the file "a.dng" in
  // the test above remembers the folder holding it.
  EXPECT_EQ(OpenPanel(nullptr, defaults_).directory().absolutePath().toStdString(),
            (folder / "day one").string());
}

}  // namespace
