#pragma once

#include <functional>

#include <QColor>
#include <QScrollArea>

namespace foundation {
class UserDefaults;
}

// What the preferences ask of the area around the preview.
struct PreviewChrome {
  double grey = 0;  // 0 black to 1 white
  QColor background;
  bool drawOutlineBorder = false;
  bool drawDropShadow = false;
  bool operator==(const PreviewChrome&) const = default;
};
// "PreviewBackgroundGray" (0.22 when unset), "DrawPreviewBorder", "DrawPreviewDropShadow".
PreviewChrome readPreviewChrome(const foundation::UserDefaults& defaults);

// The preview's scroll area: its grey shows around the image, which gets a black outline and
// a drop shadow when the preferences ask for them and an image is shown.
class QVPreviewScrollView : public QScrollArea {
 public:
  QVPreviewScrollView(std::function<bool()> imageShown, QWidget* parent);

  // Repaints when anything changed.
  void setChrome(const PreviewChrome& chrome);
  const PreviewChrome& chrome() const { return chrome_; }

 protected:
  // Paints the viewport around the image widget.
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool()> imageShown_;
  PreviewChrome chrome_;
};
