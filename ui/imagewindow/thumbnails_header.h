#pragma once

#include <QWidget>

// The thumbnail pane: a flat header band over the strip's scroll area, lighter or darker with
// the appearance, with a fine edge along its top where the pane meets the preview.
class QVPreviewThumbnailsBackgroundView : public QWidget {
 public:
  static constexpr int kHeaderHeight = 23;

  explicit QVPreviewThumbnailsBackgroundView(QWidget* parent);
  // Lays `strip` out under the band, filling the rest of the pane.
  void setStripArea(QWidget* strip);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
