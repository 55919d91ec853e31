#include "ui/settingspanel/typed_value_field.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QString>

#include "app/settingspanel/settings_controller.h"

void commitTypedValueWhenFinished(QLineEdit& field, QVSettingsController& controller) {
  QObject::connect(&field, &QLineEdit::editingFinished, &field, [&field, &controller] {
    field.setModified(false);
    controller.commitTypedValue();
  });
}

void showPanelText(QLineEdit& field, const QString& text) {
  if (field.text() == text) return;
  const bool typing = field.isModified();
  const QSignalBlocker block(&field);
  field.setText(text);
  // setText ends the field's own edit; one still being typed stays uncommitted.
  if (typing) field.setModified(true);
}
