#pragma once

#include <QLineEdit>
#include <QWidget>

#include "app/settingspanel/curve_view.h"

// The curve editor on screen: draws the grid, the other channels, the shown channel's curve
// and its knots, and hands pointer and key events to its core, whose read-outs it shows in
// two fields. One curve unit is one pixel.
class QVCurveViewWidget : public QWidget {
 public:
  // The whole domain and the one-pixel frame.
  static constexpr int kSide = 258;

  QVCurveViewWidget(QVCurveView& core, QWidget* parent);
  ~QVCurveViewWidget() override;

  QVCurveView& core() { return core_; }
  // The read-out fields of x and y; either may be null.
  void setReadoutFields(QLineEdit* inputText, QLineEdit* outputText);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Tab and back-tab walk the knots instead of the focus chain.
  bool focusNextPrevChild(bool next) override;

 private:
  CurveViewPoint viewPoint(const QPointF& position) const;
  void showReadouts();

  QVCurveView& core_;
  QLineEdit* inputText_ = nullptr;
  QLineEdit* outputText_ = nullptr;
};
