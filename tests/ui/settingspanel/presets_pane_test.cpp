// The presets widgets: the save sheet writes the named preset with the chosen groups, the
// delete popup lists the presets under their disabled folder headers, and copy and paste
// carry settings onto the current image.
#include "ui/settingspanel/presets_pane.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include "tests/app/settingspanel/presets_panel_fixture.h"

namespace {

namespace fs = std::filesystem;

// The pane is never shown: its buttons are clicked directly, and the sheet and the popup are
// filled and examined without being opened.
class PresetsPaneTest : public settingspanel_test::PanelPaneTest {
 protected:
  void SetUp() override {
    PanelPaneTest::SetUp();
    addPresetsControls(*controller_);
    pane_ = std::make_unique<PresetsPane>(*controller_, nullptr);
  }
  // The pane refers to the controller, so it is destroyed before the base fixture is taken down.
  void TearDown() override { pane_.reset(); }
  std::unique_ptr<PresetsPane> pane_;
};

TEST_F(PresetsPaneTest, TheSaveSheetWritesTheNamedPreset) {
  settings().setContrast(33);
  // The sheet is handed over without being run, so no modal loop blocks the test, and clicking
  // Save below both writes the file and sets the result.
  const std::unique_ptr<QDialog> sheet = pane_->makeSaveSheet();
  auto* name = sheet->findChild<QLineEdit*>("presetNameText");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "MyPreset");
  name->setText("Punchy");
  sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  // Reading the preset back from disk shows that the typed name became the file name and that the
  // contrast of 33 went into it.
  const auto written =
      QVSettings::initWithFileAtPath(userProduct() / "Presets" / "User Presets" / "Punchy.kwsf");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->contrast(), 33);
}

TEST_F(PresetsPaneTest, TheDeletePopupListsPresetsUnderDisabledHeaders) {
  // The folder must be there before the preset is saved into it. Its name becomes a header,
  // "Studio Folder", and the file is listed as "A", without its extension.
  fs::create_directories(userProduct() / "Presets" / "Studio");
  ASSERT_TRUE(
      QVSettings().saveSettingsToFileAtPath(userProduct() / "Presets" / "Studio" / "A.kwsf", true));
  QComboBox popup;
  pane_->fillDeletePopup(&popup);
  ASSERT_EQ(popup.count(), 7);
  EXPECT_EQ(popup.itemText(0), "Image Settings");
  EXPECT_EQ(popup.itemText(4), "Studio Folder");
  // A combo box has no call of its own to tell whether an entry is enabled; the flag sits on the
  // item in its standard model. Row 4 is the header, and the preset is row 6, the last of the
  // seven.
  auto* model = qobject_cast<QStandardItemModel*>(popup.model());
  EXPECT_FALSE(model->item(4)->isEnabled());
  EXPECT_EQ(popup.itemText(6), "A");
}

TEST_F(PresetsPaneTest, CopyAndPasteCarrySettingsOntoTheCurrentImage) {
  const auto first = openImage("Body A");
  const auto second = openImage("Body A");
  controller_->imageLoaded(first);
  // The first image is switched to custom settings before the edit, so that the vibrance of 40 is
  // set on those.
  controller_->switchToCustom();
  settings().setVibrance(40);
  pane_->findChild<QPushButton*>("copySettingsButton")->click();
  ASSERT_TRUE(pane_->pasteboard().settings());
  controller_->imageLoaded(second);
  // Rules out that the second image already had 40, so the value found after the paste can only
  // have come from it.
  EXPECT_NE(settings().vibrance(), 40);
  pane_->findChild<QPushButton*>("pasteSettingsButton")->click();
  EXPECT_EQ(second->currentSettings()->vibrance(), 40);
  // The paste also makes the second image's settings custom, with no call to switchToCustom() for
  // it.
  EXPECT_EQ(second->currentSettingsType(), kSettingsCustom);
}

}  // namespace
