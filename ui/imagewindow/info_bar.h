#pragma once

#include <QRect>
#include <QStatusBar>

// The information bar under the preview: a flat grey with a fine edge at its top, lighter or
// darker with the appearance. Its texts are the status bar's own widgets, and a message it is
// shown (a notice, a menu's status tip) is drawn over the band in their place.
class QVPreviewBottomInfoView : public QStatusBar {
 public:
  explicit QVPreviewBottomInfoView(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where a message is drawn: from the leading edge to the first permanent text.
  QRect messageRect() const;
};
