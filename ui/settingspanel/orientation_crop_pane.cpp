/*
 * Lays out the rotation, flip, straighten and crop controls and keeps the parts the pane owns in
 * step with the panel's state. Most rows are ready-made widgets that get the controller and a
 * control name. The size text, the two ratio sides, the x between them and the clear button are
 * handled here instead: typing and clicks go out as stored labels and actions, and changes come
 * back by control name through follow().
 */
#include "ui/settingspanel/orientation_crop_pane.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settingspanel/orientation_crop_controls.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"
#include "ui/settingspanel/typed_value_field.h"

// The widgets are made in the initializer list because binding_, the last member, can lead to
// follow(), which uses them without a null check.
OrientationCropPane::OrientationCropPane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      sizeText_(new QLabel(this)),
      side1_(new QLineEdit(this)),
      sideSeparator_(new QLabel("x", this)),
      side2_(new QLineEdit(this)),
      clear_(new QPushButton("Clear Crop", this)),
      binding_(controller.controls(), [this](const std::string& control) { follow(control); }) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new ControlCheckBox(controller, kUseCustomOrientationBox,
                                        kDoUseCustomOrientationChange, "Custom Orientation", this));
  auto* rotation = new QFormLayout;
  rotation->addRow("Rotation",
                   new ControlPopup(controller, kRotationPopup, kDoRotationChange, this));
  layout->addLayout(rotation);
  layout->addWidget(new SliderFieldRow(controller, PanelControlId::RotationAdjustmentText, this));
  auto* flips = new QHBoxLayout;
  flips->addWidget(new ControlCheckBox(controller, kFlipHorizontalBox, kDoHorizontalFlipChange,
                                       "Flip Horizontal", this));
  flips->addWidget(new ControlCheckBox(controller, kFlipVerticalBox, kDoVerticalFlipChange,
                                       "Flip Vertical", this));
  layout->addLayout(flips);
  auto* tools = new QHBoxLayout;
  tools->addWidget(new ControlCheckBox(controller, kStraightenButton,
                                       kDoStraightenCursorButtonClick, "Straighten Tool", this));
  tools->addWidget(
      new ControlCheckBox(controller, kCropButton, kDoCropCursorButtonClick, "Crop Tool", this));
  layout->addLayout(tools);

  layout->addWidget(
      new ControlCheckBox(controller, kApplyCropBox, kDoApplyCropChange, "Crop", this));
  auto* crop = new QFormLayout;
  crop->addRow("Aspect Ratio",
               new ControlPopup(controller, kConstrainCropPopup, kDoConstrainCropChange, this));
  auto* sides = new QHBoxLayout;
  for (QLineEdit* side : {side1_, side2_}) side->setFixedWidth(64);
  side1_->setObjectName(kCustomCropText1);
  side2_->setObjectName(kCustomCropText2);
  sideSeparator_->setObjectName(kCustomCropTextX);
  sides->addWidget(side1_);
  sides->addWidget(sideSeparator_);
  sides->addWidget(side2_);
  // Keeps the fixed-width sides together at the left.
  sides->addStretch(1);
  crop->addRow("", sides);
  sizeText_->setObjectName(kCroppedImageSizeText);
  crop->addRow("Size", sizeText_);
  layout->addLayout(crop);
  clear_->setObjectName(kClearCropButton);
  layout->addWidget(clear_);
  layout->addStretch(1);

  connect(clear_, &QPushButton::clicked, this,
          [this] { controller_.sendAction(kDoClearCrop, ControlSender::control()); });
  // Links one ratio side to its label and action. textEdited fires for typing, not for setText, so
  // text set in code is not sent back. Typing 16 stores and sends twice, first with 1 and then
  // with 16.
  const auto typed = [this](QLineEdit* side, const char* label, const char* action) {
    connect(side, &QLineEdit::textEdited, this, [this, label, action](const QString& text) {
      // Stored first, so the action's handler can read the new text.
      controller_.controls().setLabel(label, text.toStdString());
      controller_.sendAction(action, ControlSender::field());
    });
    commitTypedValueWhenFinished(*side, controller_);
  };
  typed(side1_, kCustomCropText1, kCustomCropVal1Changed);
  typed(side2_, kCustomCropText2, kCustomCropVal2Changed);
  // Runs follow() once for each control it knows, to give the widgets their first texts,
  // visibility and enabled state.
  for (const char* control : {kCroppedImageSizeText, kCustomCropText1, kCustomCropText2,
                              kCustomCropTextX, kClearCropButton})
    follow(control);
}

// Refreshes what belongs to the named control; a name it does not know changes nothing.
void OrientationCropPane::follow(const std::string& control) {
  PanelControls& controls = controller_.controls();
  const auto showText = [&](QLineEdit* side, const char* label) {
    showPanelText(*side, QString::fromStdString(controls.label(label)));
  };
  if (control == kCroppedImageSizeText) {
    sizeText_->setText(QString::fromStdString(controls.label(kCroppedImageSizeText)));
  } else if (control == kCustomCropText1) {
    showText(side1_, kCustomCropText1);
  } else if (control == kCustomCropText2) {
    showText(side2_, kCustomCropText2);
  } else if (control == kCustomCropTextX) {
    // This one name stands for the visibility of both sides and the x. Without an
    // OrientationCropControls for the controller they are hidden, just as when customRatioShown()
    // is false.
    const auto core = OrientationCropControls::of(controller_);
    const bool shown = core && core->customRatioShown();
    for (QWidget* widget : {static_cast<QWidget*>(side1_), static_cast<QWidget*>(sideSeparator_),
                            static_cast<QWidget*>(side2_)})
      widget->setVisible(shown);
  } else if (control == kClearCropButton) {
    clear_->setEnabled(controls.boxEnabled(kClearCropButton));
  }
}
