// The copy-subset boxes as widgets: a click on an item sets its pane's three-state box, a click
// on a pane sets its items, and the dialog's buttons set them all; the model follows.
#include "ui/settingspanel/settings_subset_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "app/settingspanel/panel_control_table.h"

namespace {

TEST(SettingsSubsetDialog, BoxesFollowClicksAndTheModelFollowsTheBoxes) {
  SettingsSubsetBoxes boxes;
  SettingsSubsetDialog dialog(boxes);
  SettingsSubsetBoxesWidget* widget = dialog.boxesWidget();
  QCheckBox* exp = widget->paneBox(SubsetPane::Exp);
  ASSERT_EQ(exp->objectName(), "expPaneCheckbox");
  EXPECT_EQ(exp->checkState(), Qt::Checked);
  // The ampersand shows as itself, not as a mnemonic marker.
  EXPECT_EQ(widget->paneBox(SubsetPane::Mono)->text(), "Black && White");

  // The exposure item off: its pane shows mixed.
  QCheckBox* exposure = widget->itemBox(2);
  ASSERT_EQ(exposure->objectName(), "exposureCheckbox");
  exposure->click();
  EXPECT_FALSE(boxes.item(2));
  EXPECT_EQ(exp->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(boxes.pane(SubsetPane::Exp), BoxState::Mixed);

  // A click on the mixed pane box turns the whole pane on.
  exp->click();
  EXPECT_EQ(exp->checkState(), Qt::Checked);
  EXPECT_TRUE(exposure->isChecked());
  // And another turns it off with its items.
  exp->click();
  EXPECT_EQ(exp->checkState(), Qt::Unchecked);
  EXPECT_FALSE(exposure->isChecked());
  EXPECT_EQ(boxes.pane(SubsetPane::Exp), BoxState::Off);
  // From off a click goes on, not to mixed.
  exp->click();
  EXPECT_EQ(exp->checkState(), Qt::Checked);
  EXPECT_TRUE(boxes.masks().whole());

  dialog.findChild<QPushButton*>("checkNone")->click();
  EXPECT_TRUE(boxes.masks().empty());
  EXPECT_EQ(widget->paneBox(SubsetPane::Out)->checkState(), Qt::Unchecked);
  widget->itemBox(30)->click();  // cropping
  EXPECT_EQ(boxes.masks(), (SubsetMasks{0x400, 0}));
  EXPECT_EQ(widget->paneBox(SubsetPane::Out)->checkState(), Qt::PartiallyChecked);
  dialog.findChild<QPushButton*>("checkAll")->click();
  EXPECT_TRUE(boxes.masks().whole());
  EXPECT_TRUE(widget->itemBox(30)->isChecked());
}

// Each item box shows its group's title, those of a one-control group from the panel's table.
TEST(SettingsSubsetDialog, ItemBoxesShowTheirGroupsTitles) {
  constexpr const char* kTitles[] = {"Camera Advanced",
                                     "Tone Curve",
                                     "Exposure",
                                     "Fill Light",
                                     "Contrast",
                                     "Black Fine Tune",
                                     "Shadows",
                                     "Brightness",
                                     "Highlights",
                                     "Highlight Recovery",
                                     "Input Profile",
                                     "Color Style",
                                     "White Balance",
                                     "White Balance Fine Tune",
                                     "Saturation",
                                     "Vibrance",
                                     "Hue",
                                     "Monochrome Method",
                                     "Toning",
                                     "RGB Curves",
                                     "Lab Curves",
                                     "Raw Processing",
                                     "Clarity",
                                     "Sharpening",
                                     "Noise Reduction",
                                     "Lens Profile",
                                     "Chromatic Aberration",
                                     "Distortion",
                                     "Vignetting",
                                     "Orientation",
                                     "Cropping"};
  SettingsSubsetBoxes boxes;
  SettingsSubsetDialog dialog(boxes);
  ASSERT_EQ(settingsSubsetItems().size(), std::size(kTitles));
  for (size_t i = 0; i < std::size(kTitles); ++i) {
    const QCheckBox* box = dialog.boxesWidget()->itemBox(i);
    EXPECT_EQ(box->text(), kTitles[i]) << box->objectName().toStdString();
  }
  EXPECT_EQ(dialog.findChild<QCheckBox*>("vibranceCheckbox")->text(),
            panelControl(PanelControlId::VibranceText).title);
}

}  // namespace
