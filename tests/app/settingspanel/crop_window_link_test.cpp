// The Out pane and the image window core: the pane's orientation and crop reach the window's
// view (here a crop box editor standing in for it), and a box drawn in the view or a straighten
// line comes back to the pane's settings, with the exchange ending there.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/imagewindow/crop_box_editor.h"
#include "app/imagewindow/image_window_core.h"
#include "app/imagewindow/zoom_model.h"
#include "app/settingspanel/orientation_crop_controls.h"
#include "app/settingspanel/typed_fields.h"
#include "tests/app/quiet_window_surface.h"
#include "tests/app/settingspanel/presets_panel_fixture.h"

namespace {

// The window's widgets: the crop box editor plays the view at scale 1 on a standard screen.
class ViewSurface : public app_test::QuietSurface {
 public:
  explicit ViewSurface(PreviewToolLinks& tools)
      : editor_({[&tools](const std::string& text) { tools.setCroppedSizeText(text); },
                 [&tools](const CropRect& r) { tools.setCropRect(r.x, r.y, r.width, r.height); },
                 [] {}, [](double, double) {},
                 [&tools](int32_t code) { return tools.constrainCropRatioForTag(code); }}) {}
  void setupNewImage(QVSize rotated) override {
    editor_.setGeometry(rotated.width, rotated.height, 1, 1.0f);
  }
  void setupImageOrientation(float rotation, float adjustment, bool flipH, bool flipV) override {
    orientations.push_back({rotation, adjustment, flipH, flipV});
  }
  void setupCrop(bool show, int32_t constrainType, const QVRect& rect) override {
    ++cropsShown;
    editor_.setupCrop(show, constrainType, rect);
  }
  void setViewScale(float scale) override { scales.push_back(scale); }
  CropBoxEditor& editor() { return editor_; }

  struct Orientation {
    float rotation, adjustment;
    bool flipH, flipV;
  };
  std::vector<Orientation> orientations;
  std::vector<float> scales;
  int cropsShown = 0;

 private:
  CropBoxEditor editor_;
};

class CropWindowLinkTest : public settingspanel_test::PanelPaneTest {
 protected:
  void SetUp() override {
    PanelPaneTest::SetUp();
    addOrientationCropControls(*controller_);
    linkPreviewToolsToCropControls(*controller_, tools_);
    ImageWindowCore::Links links = app_test::quietLinks(surface_, defaults_, prompt_);
    links.imageLoaded = [this](const ImageWindowCore::Document& d) { controller_->imageLoaded(d); };
    core_ = ImageWindowCore::create(std::move(links));
    OrientationCropControls::of(*controller_)->setWindow(core_);
    document_ = openImage("Body A");
    ASSERT_TRUE(document_);
    core_->addImageDocument(document_);
    core_->selectImageDocument(document_);
    // The steps below are the test's own: the panel's settings are the custom ones already.
    controller_->switchToCustom();
    undo().removeAllActions();
  }
  UndoManager& undo() { return controller_->undoManager(); }
  CropBoxEditor& view() { return surface_.editor(); }
  const std::string& sizeText() { return controls().label(kCroppedImageSizeText); }
  void expectBox(const QVRect& want) {
    const CropRect& box = view().cropRect();
    EXPECT_EQ((QVRect{box.x, box.y, box.width, box.height}), want);
  }
  // A new box dragged in the view from one corner to the other (view points, y upward).
  void drawBox(CropBoxEditor::Point from, CropBoxEditor::Point to) {
    view().mouseDown(from);
    view().mouseDragged(from);
    view().mouseDragged(to);
    view().mouseUp(to);
  }

  PreviewToolLinks tools_;
  ViewSurface surface_{tools_};
  std::shared_ptr<ImageWindowCore> core_;
  std::shared_ptr<QVImageDocument> document_;
};

TEST_F(CropWindowLinkTest, APaneCropReachesTheViewAndADrawnBoxComesBack) {
  // The 28 x 20 kit image; its stored rectangle shows once crop is turned on in the pane.
  settings().setCropRect({4, 2, 16, 12});
  controls().setBoxState(kApplyCropBox, true);
  send(kDoApplyCropChange);
  expectBox({4, 2, 16, 12});
  EXPECT_EQ(sizeText(), "16 x 12");
  EXPECT_EQ(undo().undoActionName(), "Crop Change");

  // A square constraint shrinks the view's box, which the pane then stores as one more step.
  choosePopup(kConstrainCropPopup, kDoConstrainCropChange, 3);
  expectBox({4, 2, 12, 12});
  EXPECT_EQ(settings().cropRect(), (QVRect{4, 2, 12, 12}));
  EXPECT_EQ(sizeText(), "12 x 12");

  // A box drawn in the view: stored, shown in the pane, and the echo ends the exchange.
  choosePopup(kConstrainCropPopup, kDoConstrainCropChange, kCropConstraintFree);
  const int shown = surface_.cropsShown;
  drawBox({20, 16}, {26, 19});
  EXPECT_EQ(settings().cropRect(), (QVRect{20, 16, 6, 3}));
  EXPECT_EQ(sizeText(), "6 x 3");
  EXPECT_EQ(surface_.cropsShown, shown + 1);
  expectBox({20, 16, 6, 3});

  // Undo gives the view the box from before the drag.
  ASSERT_TRUE(undo().undo());
  expectBox({4, 2, 12, 12});
  EXPECT_EQ(sizeText(), "12 x 12");
}

TEST_F(CropWindowLinkTest, UndoingTheFirstBoxDrawnPutsCropOffAndEmptiesTheView) {
  ASSERT_FALSE(settings().applyCrop());
  drawBox({8, 4}, {24, 18});
  EXPECT_TRUE(settings().applyCrop());
  EXPECT_TRUE(controls().boxState(kApplyCropBox));
  EXPECT_EQ(settings().cropRect(), (QVRect{8, 4, 16, 14}));
  ASSERT_TRUE(undo().undo());
  EXPECT_FALSE(settings().applyCrop());
  EXPECT_FALSE(controls().boxState(kApplyCropBox));
  EXPECT_TRUE(view().cropRect().empty());
  EXPECT_FALSE(undo().canUndo());
}

TEST_F(CropWindowLinkTest, OrientationChangesTurnTheViewAndRefitIt) {
  // A quarter turn from the pane: the view hears the document's new orientation, and the
  // fitted image is fitted again as a portrait.
  choosePopup(kRotationPopup, kDoRotationChange, 90);
  ASSERT_FALSE(surface_.orientations.empty());
  EXPECT_EQ(surface_.orientations.back().rotation, 90.0f);
  const QVSize image = document_->imageSize();
  EXPECT_EQ(surface_.scales.back(), fit_scale(800, 600, image.height, image.width));

  // A straighten line of 30 degrees on an angle of 20: one more quarter turn and -40.
  type(kRotationAdjustmentText, typedField(kRotationAdjustmentText)->action, "20");
  tools_.offsetRotationBy(30.0f);
  EXPECT_EQ(surface_.orientations.back().rotation, 180.0f);
  EXPECT_EQ(surface_.orientations.back().adjustment, -40.0f);

  controls().setBoxState(kFlipVerticalBox, true);
  send(kDoVerticalFlipChange);
  EXPECT_EQ(surface_.orientations.back().flipV, document_->flipVertical());
  EXPECT_TRUE(surface_.orientations.back().flipV);
}

// The panel's report of the orientation, which fits a fitted image again, comes before the
// window applies an image's own scale: an image shown before at 200 % comes back at 200 %.
TEST_F(CropWindowLinkTest, AnImageComesBackAtItsOwnScale) {
  core_->scaleImageTo(2.0f);
  const auto other = openImage("Body B");
  ASSERT_TRUE(other);
  core_->addImageDocument(other);
  core_->selectImageDocument(other);
  ASSERT_TRUE(core_->zoom().scaleToFitMode());
  core_->selectImageDocument(document_);
  EXPECT_EQ(core_->zoom().scale(), 2.0f);
  EXPECT_FALSE(core_->zoom().scaleToFitMode());
  EXPECT_EQ(surface_.scales.back(), 2.0f);
}

TEST_F(CropWindowLinkTest, AWindowWithoutAnImageIgnoresThePane) {
  core_->windowWillClose();
  const size_t orientations = surface_.orientations.size();
  const int crops = surface_.cropsShown;
  OrientationCropControls& pane = *OrientationCropControls::of(*controller_);
  pane.notifyWindowControllerOfOrientationChange();
  pane.notifyWindowControllerOfCropChange();
  EXPECT_EQ(surface_.orientations.size(), orientations);
  EXPECT_EQ(surface_.cropsShown, crops);
}

}  // namespace
