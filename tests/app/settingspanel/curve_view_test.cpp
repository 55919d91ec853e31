#include "app/settingspanel/curve_view.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A panel stand-in that records what the editor asks of it.
class RecordingHost : public CurveEditorHost {
 public:
  QVSettings* editedSettings() override { return settings.get(); }
  // Null knots raise the call count but leave no record, so a test can tell an undo call without
  // settings from a real one.
  void postCurvesUndoObject(const SettingsCurve* knots, int32_t curveType) override {
    if (knots) undoRecords.push_back({*knots, curveType});
    ++undoCalls;
    // Once set the flag stays set, so a single call outside the bracket still shows at the end of
    // the test.
    outsideEvent |= openEvents == 0;
  }
  void curveGroupChanged(CurveGroup group) override {
    changes.push_back(group);
    outsideEvent |= openEvents == 0;
  }
  bool shouldDrawAllCurves() const override { return drawAll; }
  bool shouldDrawAllToneCurves() const override { return drawAll; }
  void beginEditEvent() override { ++openEvents; }
  void endEditEvent() override { --openEvents; }

  struct UndoRecord {
    SettingsCurve knots;
    int32_t type;
  };
  // Held by pointer so that a test can reset it and leave the view with no settings to edit.
  std::unique_ptr<QVSettings> settings = std::make_unique<QVSettings>();
  std::vector<UndoRecord> undoRecords;
  int undoCalls = 0;
  std::vector<CurveGroup> changes;
  bool drawAll = true;
  int openEvents = 0;
  bool outsideEvent = false;  // an undo record or change came outside an event's bracket
};

// A view point for curve coordinates (u, v).
CurveViewPoint at(double u, double v) { return {u + 1.0, v + 1.0}; }

class CurveViewTest : public ::testing::Test {
 protected:
  SettingsCurve& rgb() { return host.settings->rgbCurve(); }
  // Declared before view, which is built on it and must be destroyed first.
  RecordingHost host;
  QVCurveView view{host};
};

TEST_F(CurveViewTest, ClickAwayFromKnotsInsertsARoundedKnotWithOneUndoStep) {
  view.mouseDown(at(99.6, 40.2), {});
  EXPECT_EQ(rgb(), (SettingsCurve{0, 0, 100, 40, 255, 255}));
  EXPECT_EQ(view.selectedKnotIndex(), 2u);
  ASSERT_EQ(host.undoRecords.size(), 1u);
  EXPECT_EQ(host.undoRecords[0].knots, (SettingsCurve{0, 0, 255, 255}));
  EXPECT_EQ(host.undoRecords[0].type, kCurveRGBMaster);
  EXPECT_EQ(host.changes, std::vector<CurveGroup>{CurveGroup::RGB});
  // The readouts give the pointer's own position, not the rounded knot at (100, 40).
  EXPECT_EQ(view.inputText(), "99.60");
  EXPECT_EQ(view.outputText(), "40.20");
  EXPECT_EQ(host.openEvents, 0);
  EXPECT_FALSE(host.outsideEvent);
}

TEST_F(CurveViewTest, ClickOnTheFrameKeepsTheNewKnotInRange) {
  // 256.9 is above the curve's top, so the new knot's y is held at 255.
  view.mouseDown(at(100, 256.9), {});
  EXPECT_EQ(rgb()[3], 255.0);
  EXPECT_TRUE(is_valid_knot_list(rgb()));
}

TEST_F(CurveViewTest, ClickNearAKnotMovesItAndDragIsOneUndoStep) {
  rgb() = {0, 0, 128, 128, 255, 255};
  view.mouseDown(at(-10, 30), {});  // left of the first knot: the first knot, moved at once
  EXPECT_EQ(view.selectedKnotIndex(), 0u);
  EXPECT_EQ(rgb()[1], 30.0);
  view.mouseDragged(at(200, 40), {});
  EXPECT_EQ(rgb()[0], 127.0);  // one unit short of the middle knot
  // The press and the drag each move the knot and each send a notice, but they share one undo
  // step.
  EXPECT_EQ(host.undoCalls, 1);
  EXPECT_EQ(host.changes.size(), 2u);
  EXPECT_EQ(host.openEvents, 0);
  EXPECT_FALSE(host.outsideEvent);
}

TEST_F(CurveViewTest, CommandClickOnAKnotOnlyClearsTheSelection) {
  rgb() = {0, 0, 128, 128, 255, 255};
  // Two units from the knot in x counts as on it, although y is far off: 10 against 128.
  view.mouseDown(at(130, 10), {.command = true});
  EXPECT_EQ(view.selectedKnotIndex(), kNoKnot);
  EXPECT_EQ(rgb(), (SettingsCurve{0, 0, 128, 128, 255, 255}));
  // The press records an undo step even though the knots stay as they were.
  EXPECT_EQ(host.undoCalls, 1);
  EXPECT_TRUE(host.changes.empty());
}

// A step is taken in display units: 1 plain, 5 with shift. L* shows 255 as 100, so y 100 reads
// 39.22; plus 1 and rounded that is 40, stored as 102.0, and plus 5 it is 44, stored as 112.2.
// Option with shift adds 0.1 without rounding, giving 100.255, or 0.25 for red. Chroma shows 255
// as 181, so 0.1 there is 0.1409 stored.
TEST_F(CurveViewTest, ArrowKeysStepInDisplayUnits) {
  struct Case {
    CurveChannelType type;
    CurveEditorModifiers modifiers;
    double expected;
  };
  const Case cases[] = {
      {kCurveLStar, {}, 102.0},
      {kCurveLStar, {.shift = true}, 112.2},
      {kCurveLStar, {.option = true, .shift = true}, 100.255},
      {kCurveRed, {}, 101.0},
      {kCurveRed, {.shift = true}, 105.0},
      {kCurveRed, {.option = true, .shift = true}, 100.25},
      {kCurveChroma, {.option = true, .shift = true}, 100.1408839779},
  };
  for (const Case& c : cases) {
    view.setCurveChannel(c.type);
    SettingsCurve& list = channel_knots(*host.settings, c.type);
    list = {0, 0, 128, 100, 255, 255};
    view.setSelectedKnotIndex(2);
    host.undoCalls = 0;
    EXPECT_TRUE(view.keyDown(kKeyUpArrow, c.modifiers));
    EXPECT_NEAR(list[3], c.expected, 1e-4) << c.type;
    EXPECT_EQ(list[2], 128.0);
    EXPECT_EQ(host.undoCalls, 1);
    // Going back to the master makes the next setCurveChannel a real change, also when two cases
    // in a row use the same channel.
    view.setCurveChannel(kCurveRGBMaster);
  }
}

TEST_F(CurveViewTest, KeysWithoutASelectionChangeNothing) {
  // True means the key was handled, even with nothing to act on. A letter gives false.
  EXPECT_TRUE(view.keyDown(kKeyLeftArrow, {}));
  EXPECT_TRUE(view.keyDown(kKeyDelete, {}));
  EXPECT_EQ(host.undoCalls, 0);
  EXPECT_FALSE(view.keyDown('a', {}));
}

// With three knots the indices are 0, 2 and 4. Tab without a selection starts at the first knot.
TEST_F(CurveViewTest, TabWalksTheKnotsAndWraps) {
  rgb() = {0, 0, 128, 128, 255, 255};
  view.keyDown(kKeyTab, {});
  EXPECT_EQ(view.selectedKnotIndex(), 0u);
  view.keyDown(kKeyBackTab, {.shift = true});
  EXPECT_EQ(view.selectedKnotIndex(), 4u);
  view.keyDown(kKeyTab, {});
  EXPECT_EQ(view.selectedKnotIndex(), 0u);
  EXPECT_EQ(host.undoCalls, 0);
}

// Indices 0 and 6 are the end knots, which must stay because a curve has to span the whole range.
// Deleting them leaves all eight values and adds no undo record.
TEST_F(CurveViewTest, DeleteRemovesOnlyInteriorKnots) {
  rgb() = {0, 0, 100, 50, 200, 150, 255, 255};
  view.setSelectedKnotIndex(0);
  view.keyDown(kKeyDelete, {});
  view.setSelectedKnotIndex(6);
  view.keyDown(kKeyForwardDelete, {});
  EXPECT_EQ(rgb().size(), 8u);
  view.setSelectedKnotIndex(2);
  view.keyDown(kKeyBackspace, {});
  EXPECT_EQ(rgb(), (SettingsCurve{0, 0, 200, 150, 255, 255}));
  EXPECT_EQ(view.selectedKnotIndex(), 2u);  // the following knot
  EXPECT_EQ(host.undoRecords.size(), 1u);
  view.deleteAllKnots();
  EXPECT_EQ(rgb(), (SettingsCurve{0, 0, 255, 255}));
  EXPECT_EQ(view.selectedKnotIndex(), kNoKnot);
}

TEST_F(CurveViewTest, ReadoutsUseTheChannelsDisplayUnits) {
  struct Case {
    CurveChannelType type;
    SettingsCurve knots;
    size_t knot;
    const char* input;
  };
  // The stored range 0 to 255 reads as -128 upwards for a*, up to 181 for chroma and up to 100 for
  // L*.
  const Case cases[] = {
      {kCurveAStar, {0, 0, 255, 255}, 0, "-128.00"},
      {kCurveChroma, {0, 0, 255, 255}, 2, "181.00"},
      {kCurveLStar, {0, 0, 255, 255}, 2, "100.00"},
  };
  for (const Case& c : cases) {
    view.setCurveChannel(c.type);
    channel_knots(*host.settings, c.type) = c.knots;
    view.setSelectedKnotIndex(c.knot);
    EXPECT_EQ(view.inputText(), c.input);
  }
  view.setSelectedKnotIndex(kNoKnot);
  EXPECT_EQ(view.inputText(), "");
}

TEST_F(CurveViewTest, DrawingDropsASelectionTheListNoLongerHolds) {
  rgb() = {0, 0, 128, 128, 255, 255};
  view.setSelectedKnotIndex(4);
  rgb() = {0, 0, 255, 255};  // as after an undo
  // Index 4 lies past the end of the four values now in the list, so it has to be cleared before a
  // readout uses it.
  view.prepareForDrawing();
  EXPECT_EQ(view.selectedKnotIndex(), kNoKnot);
  EXPECT_EQ(view.outputText(), "");
}

TEST_F(CurveViewTest, OtherChannelsAreThoseThatDoSomething) {
  host.settings->greenCurve() = {0, 10, 255, 255};
  host.settings->set_CCurveGamma(1.5f);  // identity list, other gamma: drawn
  // Channels still at the identity with their starting gamma are left out, as is the master, which
  // is the channel being edited.
  EXPECT_EQ(view.otherChannelsToDraw(), (std::vector<int32_t>{kCurveGreen, kCurveChroma}));
  host.drawAll = false;
  EXPECT_TRUE(view.otherChannelsToDraw().empty());
}

TEST_F(CurveViewTest, WithoutSettingsClicksRecordNothing) {
  host.settings.reset();
  view.mouseDown(at(50, 50), {});
  EXPECT_EQ(host.undoCalls, 1);
  EXPECT_TRUE(host.undoRecords.empty());
  EXPECT_TRUE(host.changes.empty());
  EXPECT_EQ(view.knots(), nullptr);
}

}  // namespace
