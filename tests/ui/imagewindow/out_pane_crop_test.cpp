// The Out pane's widgets and the image window: a crop set in the pane shows as the view's crop
// box, a box drawn in the view shows its size in the pane, and a turn chosen in the pane turns
// the view.
#include <gtest/gtest.h>

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>

#include "tests/ui/imagewindow/panel_window_fixture.h"
#include "tests/ui/imagewindow/view_drag.h"
#include "ui/settingspanel/orientation_crop_pane.h"

namespace {

class OutPaneCropTest : public imagewindow_test::PanelWindowTest {
 protected:
  void SetUp() override {
    PanelWindowTest::SetUp();
    pane_ = std::make_unique<OrientationCropPane>(*controller_, nullptr);
    pane_->show();
  }
  void TearDown() override {
    pane_.reset();
    PanelWindowTest::TearDown();
  }
  template <class Widget>
  Widget* child(const char* name) {
    auto* widget = pane_->findChild<Widget*>(name);
    EXPECT_TRUE(widget) << name;
    return widget;
  }
  void choose(const char* popup, int32_t tag) {
    auto* box = child<QComboBox>(popup);
    box->setCurrentIndex(box->findData(tag));
    emit box->activated(box->currentIndex());
    pump();
  }
  QVImageView& view() { return *window_->imageView(); }
  // The view's box in pixels of the shown image.
  QVRect viewBox() {
    const CropRect& box = view().cropEditor().cropRect();
    const double k = view().devicePixelRatioF();
    return {box.x * k, box.y * k, box.width * k, box.height * k};
  }
  std::string sizeText() { return child<QLabel>(kCroppedImageSizeText)->text().toStdString(); }

  std::unique_ptr<OrientationCropPane> pane_;
};

TEST_F(OutPaneCropTest, ThePanesCropIsTheViewsBoxAndADrawnBoxSizesThePane) {
  // The kit image is 32 x 24; crop turned on in the pane shows the stored rectangle.
  settings().setCropRect({4, 2, 16, 12});
  child<QCheckBox>(kApplyCropBox)->click();
  EXPECT_EQ(viewBox(), (QVRect{4, 2, 16, 12}));
  EXPECT_EQ(sizeText(), "16 x 12");

  // A square constraint chosen in the pane squares the view's box, and the pane stores it.
  choose(kConstrainCropPopup, 3);
  EXPECT_EQ(viewBox(), (QVRect{4, 2, 12, 12}));
  EXPECT_EQ(settings().cropRect(), viewBox());
  EXPECT_EQ(sizeText(), "12 x 12");

  // A free box drawn with the crop tool right of it: the pane shows its size.
  choose(kConstrainCropPopup, kCropConstraintFree);
  view().tools().selectCursorTool(kCursorToolTagBase + kToolCrop);
  imagewindow_test::dragAcross(&view(), {{0.75, 0.3}, {0.75, 0.3}, {0.95, 0.1}});
  pump();
  const QVRect drawn = settings().cropRect();
  EXPECT_NEAR(drawn.x, 24, 0.1);
  EXPECT_NEAR(drawn.y, 16.8, 0.1);
  EXPECT_NEAR(drawn.width, 6.4, 0.1);
  EXPECT_NEAR(drawn.height, 4.8, 0.1);
  EXPECT_EQ(viewBox(), drawn);
  EXPECT_EQ(sizeText(), "6 x 5");

  // Undo in the panel takes the view's box back with the pane's text.
  ASSERT_TRUE(controller_->undoManager().undo());
  pump();
  EXPECT_EQ(viewBox(), (QVRect{4, 2, 12, 12}));
  EXPECT_EQ(sizeText(), "12 x 12");
}

TEST_F(OutPaneCropTest, ATurnChosenInThePaneTurnsAndRefitsTheView) {
  const QSize landscape = view().size();
  ASSERT_GT(landscape.width(), landscape.height());
  choose(kRotationPopup, 90);
  EXPECT_TRUE(child<QCheckBox>(kUseCustomOrientationBox)->isChecked());
  EXPECT_EQ(view().orientation().rotationDegrees, 90.0f);
  EXPECT_EQ(view().rotatedImageSize().width, document_->imageSize().height);
  EXPECT_EQ(view().rotatedImageSize().height, document_->imageSize().width);
  // Fitted again as a portrait into the same preview area.
  EXPECT_LT(view().width(), view().height());
  EXPECT_LE(view().height(), window_->imageScrollView()->maximumViewportSize().height());
}

}  // namespace
