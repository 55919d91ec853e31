#include "ui/imagewindow/field_hint.h"

#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QPalette>
#include <QString>

#include "ui/imagewindow/legible_inks.h"

namespace {

// The ink's own contrast with the field: the antialiased edges of strokes this thin take a third
// of it away, and what is left still reads.
constexpr double kHintContrast = 5.5;

void inkHint(QLineEdit& field) {
  QPalette palette = field.palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::PlaceholderText,
                     faintInk(palette.color(group, QPalette::Text),
                              palette.color(group, QPalette::Base), kHintContrast));
  if (palette != field.palette()) field.setPalette(palette);
}

// Inks the hint anew when the field's palette changes, as when the appearance does.
class HintInker : public QObject {
 public:
  explicit HintInker(QLineEdit& field) : QObject(&field) { field.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::PaletteChange) inkHint(*static_cast<QLineEdit*>(watched));
    return false;
  }
};

}  // namespace

void showFieldHint(QLineEdit& field, const QString& hint) {
  field.setPlaceholderText(hint);
  inkHint(field);
  new HintInker(field);
}
