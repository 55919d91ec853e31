/*
 * Ties a slider and a text field to one named pair in the panel's controls. Input from either goes
 * to the controller, and follow writes the resulting state back into both widgets with the
 * slider's signals blocked, so an update doesn't return as a new action. The slider counts in
 * whole ticks, with ticksPerUnit_ converting to and from the pair's value. Arrow keys typed in the
 * field go to the panel's stepping before the line edit sees them.
 */
#include "ui/settingspanel/slider_field_row.h"

#include <cmath>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/typed_fields.h"
#include "ui/settingspanel/typed_value_field.h"

QVSettingsSlider::QVSettingsSlider(QVSettingsController& controller, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), controller_(controller) {}

void QVSettingsSlider::mousePressEvent(QMouseEvent* event) {
  // The controller hears of the press before the base class can move the slider, so a value
  // changed by the press itself already belongs to the drag.
  controller_.sliderMousePressed();
  QSlider::mousePressEvent(event);
}

void QVSettingsSlider::mouseReleaseEvent(QMouseEvent* event) {
  // Here the base class goes first, so its last change of value arrives before the controller is
  // told the drag is over.
  QSlider::mouseReleaseEvent(event);
  controller_.sliderMouseReleased();
}

namespace {

std::optional<ArrowKey> arrow_key(int key) {
  switch (key) {
    case Qt::Key_Up:
      return ArrowKey::Up;
    case Qt::Key_Down:
      return ArrowKey::Down;
    case Qt::Key_Left:
      return ArrowKey::Left;
    case Qt::Key_Right:
      return ArrowKey::Right;
    default:
      return std::nullopt;
  }
}

}  // namespace

SliderFieldRow::SliderFieldRow(QVSettingsController& controller, PanelControlId pair,
                               QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      field_(panelControl(pair).name),
      action_(panelControl(pair).action),
      ticksPerUnit_(panelControl(pair).ticksPerUnit),
      slider_(new QVSettingsSlider(controller, this)),
      text_(new QLineEdit(this)),
      binding_(controller.controls(), [this](const std::string& control) { follow(control); }) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(panelControl(pair).title, this);
  title->setMinimumWidth(120);
  layout->addWidget(title);
  slider_->setMinimumWidth(160);
  layout->addWidget(slider_, 1);
  text_->setFixedWidth(64);
  layout->addWidget(text_);
  // The slider's name comes from the field's: a field named "amountText" gets a slider named
  // "amountSlider".
  slider_->setObjectName(QString::fromStdString(field_).replace("Text", "Slider"));
  text_->setObjectName(QString::fromStdString(field_));
  const SliderFieldState& state = controller.controls().pair(field_);
  // QSlider holds whole numbers, so the limits are scaled and rounded: at 10 ticks per unit, a
  // range of 0 to 2.5 becomes 0 to 25. Setting the range can move the slider's value, which is why
  // valueChanged is connected further down, after the first follow.
  slider_->setRange(static_cast<int>(std::lround(state.minimum * ticksPerUnit_)),
                    static_cast<int>(std::lround(state.maximum * ticksPerUnit_)));
  follow(field_);
  text_->installEventFilter(this);
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    // Ticks go back to units as a double, so 25 ticks at 10 per unit give 2.5. The value is stored
    // before the action is sent, so the action finds it in place.
    controller_.controls().setSlider(field_, static_cast<double>(value) / ticksPerUnit_);
    controller_.sendAction(action_, ControlSender::control());
  });
  connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The field typed in is the one the arrow keys then step.
    controller_.controls().focusField(field_);
    if (const auto clamped = controlTextDidChange(controller_, field_, text.toStdString()))
      showClampedRange(*text_, clamped->minimum, clamped->maximum);
  });
  commitTypedValueWhenFinished(*text_, controller_);
}

void SliderFieldRow::follow(const std::string& control) {
  PanelControls& controls = controller_.controls();
  if (control == kFocusControl) {
    // A field that already has the keyboard is left alone; taking the focus runs eventFilter,
    // which calls focusField again.
    if (controls.focusedField() == field_ && !text_->hasFocus()) text_->setFocus();
    return;
  }
  if (control != field_) return;
  const SliderFieldState& state = controls.pair(field_);
  // Without the blocker, setValue would emit valueChanged and send the panel's own value back as
  // an action, rounded to a tick.
  const QSignalBlocker sliderBlock(slider_);
  slider_->setValue(static_cast<int>(std::lround(state.slider * ticksPerUnit_)));
  showPanelText(*text_, QString::fromStdString(state.text));
  slider_->setEnabled(state.enabled);
  text_->setEnabled(state.enabled);
}

bool SliderFieldRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_ && event->type() == QEvent::FocusIn)
    controller_.controls().focusField(field_);
  if (watched == text_ && event->type() == QEvent::KeyPress) {
    // A key that stepped the value stops here, so the line edit doesn't also move its cursor.
    // Other keys go on to the field.
    if (stepEditedField(controller_, *static_cast<QKeyEvent*>(event))) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool stepEditedField(QVSettingsController& controller, const QKeyEvent& key) {
  const auto arrow = arrow_key(key.key());
  // The tests run left to right: a key that isn't an arrow, or one held with Ctrl, returns false
  // before arrowKeyPressed is called.
  return arrow && !(key.modifiers() & Qt::ControlModifier) &&
         arrowKeyPressed(controller, *arrow, key.modifiers() & Qt::ShiftModifier);
}
