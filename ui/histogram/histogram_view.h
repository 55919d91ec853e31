#pragma once

#include <QWidget>

class QVHistogramController;

// The bins, one pixel column each, scaled so that the fifth-tallest bin reaches 99 points.
class QVHistogramView : public QWidget {
 public:
  static constexpr int kHeight = 258;
  explicit QVHistogramView(QVHistogramController& panel, QWidget* parent);
  void setHistogramScaleAdjust(float gain);
  float yScaleAdjust() const { return yScaleAdjust_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QVHistogramController& panel_;
  float yScaleAdjust_ = 1.0f;
};
