#pragma once

#include <QStatusBar>

// The information bar under the preview: a flat grey with a fine edge at its top, lighter or
// darker with the appearance. Its texts are the status bar's own widgets.
class QVPreviewBottomInfoView : public QStatusBar {
 public:
  explicit QVPreviewBottomInfoView(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
