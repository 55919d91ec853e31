// The Out pane's widgets: a typed straighten angle reaches the current image's orientation, the
// custom ratio fields show only for the custom constraint and take typed sides, and the clear
// button follows the crop box.
#include "ui/settingspanel/orientation_crop_pane.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/settingspanel/orientation_crop_controls.h"
#include "tests/app/settingspanel/presets_panel_fixture.h"

namespace {

// The image is opened and made current before the pane is built, so the pane's widgets start out
// from a loaded document. The tests type and click in the widgets and then read the result from
// document_.
class OrientationCropPaneTest : public settingspanel_test::PanelPaneTest {
 protected:
  void SetUp() override {
    PanelPaneTest::SetUp();
    addOrientationCropControls(*controller_);
    document_ = openImage("Body A");
    controller_->imageLoaded(document_);
    pane_ = std::make_unique<OrientationCropPane>(*controller_, nullptr);
    pane_->show();
  }
  // The pane holds on to the controller, so it goes first, while the base fixture is still whole.
  void TearDown() override { pane_.reset(); }
  template <class Widget>
  Widget* child(const char* name) {
    auto* widget = pane_->findChild<Widget*>(name);
    EXPECT_TRUE(widget) << name;
    return widget;
  }
  // Sends one key event per character and no Return, so whatever a test sees afterwards was
  // applied during typing.
  static void typeInto(QLineEdit* edit, const char* text) {
    edit->clear();
    QTest::keyClicks(edit, text);
  }

  std::shared_ptr<QVImageDocument> document_;
  std::unique_ptr<OrientationCropPane> pane_;
};

TEST_F(OrientationCropPaneTest, ATypedAngleTurnsTheImage) {
  auto* angle = child<QLineEdit>(kRotationAdjustmentText);
  EXPECT_FALSE(angle->isEnabled());  // the raw file's orientation
  const double width = document_->rotatedImageSize().width;
  // Ticking this box is what opens the angle field; without it the field stays disabled and the
  // typed keys would not reach it.
  child<QCheckBox>(kUseCustomOrientationBox)->click();
  typeInto(angle, "30");
  EXPECT_EQ(document_->rotationAdjustmentDegrees(), 30.0f);
  EXPECT_GT(document_->rotatedImageSize().width, width);
  // The widget must show the same text as the panel's own label state, whatever the size is.
  EXPECT_EQ(child<QLabel>(kCroppedImageSizeText)->text().toStdString(),
            controls().label(kCroppedImageSizeText));
}

TEST_F(OrientationCropPaneTest, CustomSidesShowOnlyForTheCustomConstraint) {
  auto* side = child<QLineEdit>(kCustomCropText1);
  EXPECT_TRUE(side->isHidden());
  auto* constraint = child<QComboBox>(kConstrainCropPopup);
  constraint->setCurrentIndex(constraint->findData(kCropConstraintCustom));
  // setCurrentIndex alone doesn't emit activated, which Qt keeps for a user's pick, so it is
  // emitted by hand.
  emit constraint->activated(constraint->currentIndex());
  EXPECT_FALSE(side->isHidden());
  EXPECT_EQ(side->text(), "1");
  typeInto(side, "4.567");
  // The setting is rounded to two decimals, 4.567 to 4.57, but the rounded value isn't written
  // back into the field, which would disturb someone still typing.
  EXPECT_EQ(document_->currentSettings()->customCropVal1(), 4.57f);
  EXPECT_EQ(side->text(), "4.567");  // the field keeps what was typed

  // Choosing a constraint doesn't turn the crop on; the clear button waits for the crop box
  // itself.
  EXPECT_FALSE(child<QPushButton>(kClearCropButton)->isEnabled());
  child<QCheckBox>(kApplyCropBox)->click();
  EXPECT_TRUE(child<QPushButton>(kClearCropButton)->isEnabled());
}

}  // namespace
