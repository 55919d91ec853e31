#include "app/imagewindow/crop_box_editor.h"

#include <gtest/gtest.h>

#include <map>

#include "app/imagewindow/image_view_geometry.h"
#include "app/metadata/document_metadata.h"

namespace {

using P = CropBoxEditor::Point;

// A 1000 x 800 rotated image at scale 1 on a screen with backing factor 1.
class CropBoxEditorTest : public ::testing::Test {
 protected:
  CropBoxEditorTest() { editor_.setGeometry(1000, 800, 1, 1.0f); }
  void drag(P press, std::initializer_list<P> moves) {
    editor_.mouseDown(press);
    P last = press;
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
  CropBoxEditor editor_{{[this](const std::string& t) { sizes_.push_back(t); },
                         [this](const CropRect& r) { reports_.push_back(r); },
                         [this] { ++redraws_; }, [](double, double) {},
                         [](int32_t) { return 0.0f; }}};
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
  drag({400, 200}, {{430, 200}});
  expectBox({100, 100, 330, 220});  // bottom edge fixed
  editor_.setCropRect({100, 590, 300, 200});
  drag({400, 650}, {{430, 650}});
  expectBox({100, 590, 315, 210});  // stops at the top; the width follows, left edge fixed
}

TEST_F(CropBoxEditorTest, MovingSlidesAlongTheBorder) {
  editor_.setCropRect({100, 100, 300, 200});
  reports_.clear();
  drag({250, 200}, {{250.3, 200.2}});  // less than a whole unit: nothing
  EXPECT_TRUE(reports_.empty());
  drag({250, 200}, {{1000, 250}, {1000, 300}});
  expectBox({700, 200, 300, 200});
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(CropBoxEditorTest, KnobsUnderPoints) {
  editor_.setCropRect({100, 100, 300, 200});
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
  EXPECT_EQ(CropBoxEditor::flipCropKnob(kKnobBottomLeft, true), kKnobBottomRight);
  EXPECT_EQ(CropBoxEditor::flipCropKnob(kKnobBottomLeft, false), kKnobTopLeft);
}

TEST_F(CropBoxEditorTest, StoredBoxesAreClampedAndAnUnchangedOneDoesNothing) {
  editor_.setGeometry(2000, 1600, 2, 1.0f);  // backing factor 2: 1000 x 800 points
  editor_.setCropRect({900, -50, 300, 100});
  expectBox({700, 0, 300, 100});
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], (CropRect{1400, 0, 600, 200}));  // in backing pixels
  EXPECT_EQ(sizes_.back(), "600 x 200");
  const int redraws = redraws_;
  editor_.setCropRect({700, 0, 300, 100});
  EXPECT_EQ(redraws_, redraws);
  EXPECT_EQ(reports_.size(), 1u);
  editor_.setCropRect({0, 0, 5000, -3});
  expectBox({0, 0, 1000, 0});
}

// The settings hold the box in pixels of the image as shown (turned, straightened, mirrored; y
// upward); the view holds it in points (pixels over the backing factor) and draws it at its
// scale. Both ways, for shown orientations of a 600 x 400 image.
TEST_F(CropBoxEditorTest, BoxesConvertBetweenImagePixelsAndViewPoints) {
  struct Case {
    const char* name;
    float rotation, adjustment;
    bool flipHorizontal, flipVertical;
    double backing;
    float scale;
    QVRect settings;  // pixels
    CropRect box;     // points, clamped into the shown image
    P from, to;       // a new box dragged in view points
    CropRect drawn;   // what the settings receive, in pixels
  };
  const Case cases[] = {
      {"upright", 0, 0, false, false, 1, 1.0f, {100, 50, 300, 200}, {100, 50, 300, 200},
       {10, 20}, {110, 70}, {10, 20, 100, 50}},
      {"quarter turn, dense screen, half size", 90, 0, false, false, 2, 0.5f,
       {100, 350, 200, 240}, {50, 175, 100, 120}, {10, 20}, {60, 50}, {40, 80, 200, 120}},
      {"three quarters mirrored: a landscape box is held to the portrait", 270, 0, true, false,
       1, 1.0f, {0, 0, 500, 700}, {0, 0, 400, 600}, {390, 10}, {450, 30}, {390, 10, 10, 20}},
      {"half turn mirrored, dense screen, double size", 180, 0, false, true, 2, 2.0f,
       {500, 300, 200, 200}, {200, 100, 100, 100}, {100, 100}, {300, 140}, {100, 100, 200, 40}},
      {"straightened: the shown image is wider than the raw one", 0, 30, false, false, 1, 1.0f,
       {650, 0, 60, 60}, {650, 0, 60, 60}, {690, 600}, {710, 630}, {690, 600, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QVSize shown = document_metadata::rotatedSize(
        {600, 400}, image_view_geometry::finalRotation(c.rotation, c.adjustment));
    editor_.setGeometry(shown.width, shown.height, c.backing, c.scale);
    editor_.setupCrop(true, kCropConstraintFree, c.settings);
    expectBox(c.box);
    editor_.setupCrop(false, kCropConstraintFree, c.settings);
    reports_.clear();
    drag(c.from, {c.from, c.to});
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NEAR(reports_[0].x, c.drawn.x, 1e-9);
    EXPECT_NEAR(reports_[0].y, c.drawn.y, 1e-9);
    EXPECT_NEAR(reports_[0].width, c.drawn.width, 1e-9);
    EXPECT_NEAR(reports_[0].height, c.drawn.height, 1e-9);
  }
}

// A constraint code new to the view (the custom one every time) takes the panel's ratio and
// shrinks the box to it from its origin; a box already at the ratio to half a pixel is kept, so
// showing stored settings does not rewrite them.
TEST(CropBoxSetupTest, NewConstraintsFitTheBox) {
  const std::map<int32_t, float> ratios = {
      {kCropConstraintFree, 0.0f}, {3, 1.0f}, {5, 0.75f}, {kCropConstraintCustom, 0.5f}};
  std::vector<int32_t> asked;
  CropBoxEditor editor({[](const std::string&) {}, [](const CropRect&) {}, [] {},
                        [](double, double) {}, [&](int32_t code) {
                          asked.push_back(code);
                          return ratios.at(code);
                        }});
  editor.setGeometry(1000, 800, 1, 1.0f);
  struct Step {
    bool show;
    int32_t code;
    QVRect settings;
    CropRect box;
    size_t asked;
  };
  const Step steps[] = {
      {true, 5, {10, 20, 400, 300.2}, {10, 20, 400, 300.2}, 1},  // 3:4 to half a pixel
      {true, 3, {10, 20, 400, 300}, {10, 20, 300, 300}, 2},      // squared from the origin
      {true, 3, {10, 20, 400, 300}, {10, 20, 400, 300}, 2},      // same code: not fitted
      {true, 5, {10, 20, 150, 400}, {10, 20, 150, 200}, 3},      // a portrait box
      {true, 99, {0, 0, 300, 300}, {0, 0, 300, 150}, 4},         // custom: asked each time
      {true, 99, {0, 0, 300, 150}, {0, 0, 300, 150}, 5},
      {false, 99, {0, 0, 300, 150}, {}, 6},                      // crop off: no box
      {true, kCropConstraintFree, {5, 5, 300, 250}, {5, 5, 300, 250}, 7},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.code << " " << step.settings.width);
    editor.setupCrop(step.show, step.code, step.settings);
    EXPECT_EQ(editor.cropRect(), step.box);
    EXPECT_EQ(asked.size(), step.asked);
  }
}

}  // namespace
