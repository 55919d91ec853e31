/*
 * Helps a line edit serve both the user's typing and the panel's rewriting, with the modified flag
 * marking text not yet committed.
 */
#include "ui/settingspanel/typed_value_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QString>
#include <QToolTip>

#include "app/settingspanel/settings_controller.h"

void commitTypedValueWhenFinished(QLineEdit& field, QVSettingsController& controller) {
  QObject::connect(&field, &QLineEdit::editingFinished, &field, [&field, &controller] {
    // The flag is cleared before the commit, so text the panel rewrites during it isn't marked as
    // still being typed.
    field.setModified(false);
    controller.commitTypedValue();
  });
}

void showPanelText(QLineEdit& field, const QString& text) {
  // Equal text returns early because setText would move the cursor and clear the field's undo
  // history.
  if (field.text() == text) return;
  const bool typing = field.isModified();
  const QSignalBlocker block(&field);
  field.setText(text);
  // setText ends the field's own edit; one still being typed stays uncommitted.
  if (typing) field.setModified(true);
}

void showClampedRange(QLineEdit& field, int32_t minimum, int32_t maximum) {
  QApplication::beep();
  QToolTip::showText(field.mapToGlobal(QPoint(0, field.height())),
                     QString("Range: %1 to %2").arg(minimum).arg(maximum), &field);
}
