/*
 * Drives a CropBoxEditor with presses, drags and direct box assignments, then checks the box, the
 * knobs, the reports and the size texts. Boxes and pointer positions are in points with y growing
 * upward, while reports and size texts are in backing pixels. The editor's callbacks append to the
 * fixture's vectors and counter, so a test sees how often something was reported as well as what.
 */
#include "app/crop_box_editor.h"

#include <gtest/gtest.h>

namespace {

using P = CropBoxEditor::Point;

// A 1000 x 800 rotated image at scale 1 on a screen with backing factor 1.
class CropBoxEditorTest : public ::testing::Test {
 protected:
  CropBoxEditorTest() { editor_.setGeometry(1000, 800, 1, 1.0f); }
  void drag(P press, std::initializer_list<P> moves) {
    editor_.mouseDown(press);
    P last = press;
    // Remembers the latest point so that the button is released there; with no moves the release
    // falls on the press, which makes a click.
    for (const P& p : moves) editor_.mouseDragged(last = p);
    editor_.mouseUp(last);
  }
  void expectBox(const CropRect& want) {
    const CropRect& box = editor_.cropRect();
    EXPECT_NEAR(box.x, want.x, 1e-4);
    EXPECT_NEAR(box.y, want.y, 1e-4);
    EXPECT_NEAR(box.width, want.width, 1e-4);
    EXPECT_NEAR(box.height, want.height, 1e-4);
  }

  std::vector<CropRect> reports_;
  std::vector<std::string> sizes_;
  int redraws_ = 0;
  // Declared last because its callbacks write to the members above, which must exist before the
  // editor and outlive it.
  CropBoxEditor editor_{{[this](const std::string& t) { sizes_.push_back(t); },
                         [this](const CropRect& r) { reports_.push_back(r); },
                         [this] { ++redraws_; }, [](double, double) {}}};
};

TEST_F(CropBoxEditorTest, AClickOutsideLeavesAnEmptyBoxThere) {
  drag({500, 400}, {});
  expectBox({500, 400, 0, 0});
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], (CropRect{500, 400, 0, 0}));
  EXPECT_FALSE(editor_.knobsHidden());
}

TEST_F(CropBoxEditorTest, ANewBoxSpansAnchorAndPointerAndIsReportedOnce) {
  drag({500, 400}, {{500, 400}, {501, 401}, {450, 350}, {400, 300}});
  expectBox({400, 300, 100, 100});  // towards the lower left: the knob became the corner 1
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(sizes_.back(), "100 x 100");
  // Events within 2 points of the anchor draw nothing.
  reports_.clear();
  drag({800, 700}, {{800, 700}, {802, 702}});
  expectBox({800, 700, 0, 0});
}

TEST_F(CropBoxEditorTest, ARatioHoldsWhileANewBoxIsDragged) {
  editor_.setConstrainRatio(0.6667f);
  // The expected height uses the same rounded float as the editor: 300 x 0.6667 is 200.01, and a
  // plain 200 would miss the 1e-4 tolerance.
  const double r = 1 / double(0.6667f);
  // 300 right and 100 up: wider than tall, so the height follows the width upward.
  drag({100, 100}, {{100, 100}, {250, 150}, {400, 200}});
  expectBox({100, 100, 300, 300 / r});
  // 300 right and 100 down: it grows downward from the anchor.
  drag({100, 500}, {{100, 500}, {400, 400}});
  expectBox({100, 500 - 300 / r, 300, 300 / r});
}

TEST_F(CropBoxEditorTest, DraggingAnEdgeKeepsTheRatioWithinTheImage) {
  editor_.setConstrainRatio(2.0f / 3.0f);
  editor_.setCropRect({100, 100, 300, 200});
  EXPECT_EQ(editor_.cropKnobUnderPoint({400, 200}), kKnobRight);
  // The right edge moves by 30, so the width becomes 330 and the height 330 x 2/3 = 220.
  drag({400, 200}, {{430, 200}});
  expectBox({100, 100, 330, 220});  // bottom edge fixed
  editor_.setCropRect({100, 590, 300, 200});
  // From the bottom edge at 590 there are 210 points up to 800, so the height stops at 210 instead
  // of 220 and the width becomes 210 x 1.5 = 315.
  drag({400, 650}, {{430, 650}});
  expectBox({100, 590, 315, 210});  // stops at the top; the width follows, left edge fixed
}

TEST_F(CropBoxEditorTest, MovingSlidesAlongTheBorder) {
  editor_.setCropRect({100, 100, 300, 200});
  reports_.clear();
  drag({250, 200}, {{250.3, 200.2}});  // less than a whole unit: nothing
  EXPECT_TRUE(reports_.empty());
  // The first move asks for 750 to the right, but x stops at 1000 - 300 = 700; the second still
  // raises y to 200 while x stays at the border.
  drag({250, 200}, {{1000, 250}, {1000, 300}});
  expectBox({700, 200, 300, 200});
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(CropBoxEditorTest, KnobsUnderPoints) {
  editor_.setCropRect({100, 100, 300, 200});
  // A pointer 3 points off an edge still takes its knob, inside or outside the box; 4 points off,
  // as in the last case, takes none.
  const std::pair<P, int32_t> cases[] = {
      {{100, 100}, kKnobBottomLeft}, {{400, 300}, kKnobTopRight}, {{400, 100}, kKnobBottomRight},
      {{100, 300}, kKnobTopLeft},    {{250, 103}, kKnobBottom},   {{250, 297}, kKnobTop},
      {{97, 200}, kKnobLeft},        {{403, 200}, kKnobRight},    {{250, 200}, kNoKnob},
      {{250, 304}, kNoKnob}};
  for (const auto& [p, knob] : cases) EXPECT_EQ(editor_.cropKnobUnderPoint(p), knob) << p.x << "," << p.y;
  for (int32_t k = 0; k <= 8; ++k) {
    EXPECT_EQ(CropBoxEditor::flipCropKnob(CropBoxEditor::flipCropKnob(k, true), true), k);
    EXPECT_EQ(CropBoxEditor::flipCropKnob(CropBoxEditor::flipCropKnob(k, false), false), k);
  }
  // The double flips above would also pass if flipping did nothing, so these two lines pin down
  // which corner each axis leads to.
  EXPECT_EQ(CropBoxEditor::flipCropKnob(kKnobBottomLeft, true), kKnobBottomRight);
  EXPECT_EQ(CropBoxEditor::flipCropKnob(kKnobBottomLeft, false), kKnobTopLeft);
}

TEST_F(CropBoxEditorTest, StoredBoxesAreClampedAndAnUnchangedOneDoesNothing) {
  editor_.setGeometry(2000, 1600, 2, 1.0f);  // backing factor 2: 1000 x 800 points
  editor_.setCropRect({900, -50, 300, 100});
  // The box is moved, not shrunk: x drops to 1000 - 300 = 700 and y rises to 0.
  expectBox({700, 0, 300, 100});
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], (CropRect{1400, 0, 600, 200}));  // in backing pixels
  EXPECT_EQ(sizes_.back(), "600 x 200");
  const int redraws = redraws_;
  editor_.setCropRect({700, 0, 300, 100});
  EXPECT_EQ(redraws_, redraws);
  EXPECT_EQ(reports_.size(), 1u);
  // Here the size itself is out of range: the width is cut to the image's 1000 and the negative
  // height becomes 0.
  editor_.setCropRect({0, 0, 5000, -3});
  expectBox({0, 0, 1000, 0});
}

}  // namespace
