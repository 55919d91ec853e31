// The curve panes on Qt's offscreen platform: pointer and keys reach the editor's knots, the
// editor paints the shown channel and its knots, and the dropper boxes follow the channel.
#include "ui/settingspanel/curve_pane.h"

#include <gtest/gtest.h>

#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRect>
#include <QTest>

#include "tests/app/settingspanel/curve_panel_fixture.h"
#include "tests/support/qt/desktop_appearances.h"
#include "tests/support/qt/ink_contrast.h"
#include "ui/settingspanel/curve_view_widget.h"

namespace {

class CurvePaneTest : public curve_test::CurvePanelTest {
 protected:
  void SetUp() override {
    CurvePanelTest::SetUp();
    controller->switchToCustom();
    undo().removeAllActions();
    pane = std::make_unique<CurvePane>(*controller, false, nullptr);
    pane->show();
    view = pane->findChild<QVCurveViewWidget*>("curveView");
    ASSERT_TRUE(view);
  }
  // The widget pixel of curve coordinates (u, v).
  QPoint pixel(int u, int v) const { return {u + 1, view->height() - 1 - v}; }
  void drag(QPoint to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
  }
  QString readout(const char* name) const { return pane->findChild<QLineEdit*>(name)->text(); }

  std::unique_ptr<CurvePane> pane;
  QVCurveViewWidget* view = nullptr;
};

TEST_F(CurvePaneTest, AClickAddsAKnotAndADragIsOneUndoStep) {
  QTest::mousePress(view, Qt::LeftButton, {}, pixel(100, 50));
  EXPECT_EQ(settings().rgbCurve(), (SettingsCurve{0, 0, 100, 50, 255, 255}));
  EXPECT_EQ(readout("inputText"), "100.00");
  EXPECT_EQ(readout("outputText"), "50.00");
  drag(pixel(120, 80));
  drag(pixel(140, 90));
  QTest::mouseRelease(view, Qt::LeftButton, {}, pixel(140, 90));
  EXPECT_EQ(settings().rgbCurve(), (SettingsCurve{0, 0, 140, 90, 255, 255}));
  EXPECT_EQ(readout("inputText"), "140.00");
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().rgbCurve(), (SettingsCurve{0, 0, 255, 255}));
  EXPECT_FALSE(undo().canUndo());
}

TEST_F(CurvePaneTest, KeysWalkAndNudgeTheKnots) {
  settings().rgbCurve() = {0, 0, 128, 100, 255, 255};
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Tab);
  QTest::keyClick(view, Qt::Key_Tab);
  EXPECT_EQ(curves->curveView().selectedKnotIndex(), 2u);
  QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_Left);
  QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier);  // the window's, not the knot's
  EXPECT_EQ(settings().rgbCurve(), (SettingsCurve{0, 0, 127, 105, 255, 255}));
  QTest::keyClick(view, Qt::Key_Backspace);
  EXPECT_EQ(settings().rgbCurve(), (SettingsCurve{0, 0, 255, 255}));
}

TEST_F(CurvePaneTest, TheEditorPaintsTheShownChannelAndItsKnots) {
  choose(kCurveChannelPopup, kDoCurveChannelChange, kCurveRed);
  settings().redCurve() = {0, 0, 60, 100, 255, 255};
  settings().greenCurve() = {0, 40, 255, 40};  // another channel, drawn faintly
  const QImage image = view->grab().toImage();
  // The knot's disc, unselected, in 70% grey.
  EXPECT_EQ(image.pixelColor(pixel(60, 100)).red(), 179);
  // The red curve at x = 150.
  const int y = static_cast<int>(std::lround(interpolated_curve_y(settings().redCurve(), 150)));
  bool red = false;
  for (int dy = -2; dy <= 2; ++dy) {
    const QColor c = image.pixelColor(pixel(150, y + dy));
    red |= c.red() > 200 && c.green() < 80 && c.blue() < 80;
  }
  EXPECT_TRUE(red);
  // The green curve, faint: green above red and blue, not the background.
  const QColor faint = image.pixelColor(pixel(200, 40));
  EXPECT_GT(faint.green(), faint.red());
  EXPECT_LT(faint.red(), 255);
}

// The frame stands out from the editor's ground as much in a dark appearance as in a light one.
TEST_F(CurvePaneTest, TheFrameFollowsTheAppearance) {
  struct Edge {
    const char* name;
    QRect mark, around;
  };
  const Edge edges[] = {{"top", QRect(0, 0, 200, 2), QRect(0, 0, 200, 8)},
                        {"left", QRect(0, 20, 1, 200), QRect(0, 20, 8, 200)}};
  for (const auto& appearance : test_support::kDesktopAppearances) {
    view->setPalette(appearance.palette);
    const QImage shot = view->grab().toImage();
    for (const Edge& edge : edges) {
      SCOPED_TRACE(std::string(appearance.name) + " " + edge.name);
      EXPECT_GE(test_support::inkContrast(shot, edge.around, edge.mark), 3.0);
    }
  }
}

// The curves keep their hues yet stand out from the editor's ground in a light and in a dark
// appearance: the shown curve as text does, the other channels' faint ones still visibly.
TEST_F(CurvePaneTest, TheCurvesFollowTheAppearance) {
  settings().rgbCurve() = {0, 110, 255, 110};
  settings().redCurve() = {0, 140, 255, 140};
  settings().greenCurve() = {0, 180, 255, 180};
  settings().blueCurve() = {0, 200, 255, 255};
  struct Curve {
    const char* name;
    CurveChannelType shown;
    const SettingsCurve& knots;
    double least;
  };
  const Curve shown[] = {{"master", kCurveRGBMaster, settings().rgbCurve(), 3.0},
                         {"red", kCurveRed, settings().redCurve(), 3.0},
                         {"faint flat green beside red", kCurveRed, settings().greenCurve(), 1.5},
                         {"faint sloping blue beside red", kCurveRed, settings().blueCurve(), 1.5}};
  for (const Curve& curve : shown) {
    choose(kCurveChannelPopup, kDoCurveChannelChange, curve.shown);
    // From u = 40 to 60, between the grid's lines at u = 32 and 64.
    const QPoint middle =
        pixel(50, static_cast<int>(std::lround(interpolated_curve_y(curve.knots, 50))));
    const QRect mark(middle.x() - 10, middle.y() - 4, 20, 9);
    const QRect around(middle.x() - 10, middle.y() - 16, 20, 33);
    for (const auto& appearance : test_support::kDesktopAppearances) {
      SCOPED_TRACE(std::string(appearance.name) + " " + curve.name);
      view->setPalette(appearance.palette);
      const QImage shot = view->grab().toImage();
      EXPECT_GE(test_support::inkContrast(shot, around, mark), curve.least);
    }
  }
}

TEST_F(CurvePaneTest, DropperBoxesFollowTheChannel) {
  auto* gray = pane->findChild<QCheckBox*>("curveGrayPtButton");
  ASSERT_TRUE(gray);
  QTest::mouseClick(gray, Qt::LeftButton);
  EXPECT_EQ(tools.selected, std::vector<int32_t>{4082});
  auto* popup = pane->findChild<QComboBox*>(kCurveChannelPopup);
  ASSERT_TRUE(popup);
  choose(kCurveChannelPopup, kDoCurveChannelChange, kCurveChroma);
  EXPECT_FALSE(gray->isChecked());
  EXPECT_FALSE(gray->isEnabled());
  EXPECT_TRUE(pane->findChild<QCheckBox*>("curvePtButton")->isEnabled());
  EXPECT_EQ(popup->currentData().toInt(), kCurveChroma);
}

}  // namespace
