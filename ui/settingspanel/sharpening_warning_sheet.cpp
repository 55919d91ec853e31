/*
 * Shows the sharpening warning as a window-modal dialog whose visibility is led by the panel's
 * controls. follow opens or hides it when the panel reports a change, while OK and a rejected
 * dialog both go to dismiss, which reports back to the controller.
 */
#include "ui/settingspanel/sharpening_warning_sheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/sharpening_warning.h"

SharpeningWarningSheet::SharpeningWarningSheet(QVSettingsController& controller, QWidget* parent)
    : QDialog(parent),
      controller_(controller),
      dontShowAgain_(new QCheckBox("Don't show this message again", this)),
      binding_(controller.controls(), [this](const std::string& control) { follow(control); }) {
  setObjectName(kSharpeningWarningPanel);
  setWindowTitle("Sharpening Preview");
  setWindowModality(Qt::WindowModal);
  dontShowAgain_->setObjectName(kSharpeningWarningDontShowAgainBox);
  auto* text = new QLabel(
      "Sharpening, clarity and the edge mask show only in the part of the preview drawn at 100% "
      "or more. Zoom in to judge them.",
      this);
  text->setWordWrap(true);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(dontShowAgain_);
  layout->addWidget(ok, 0, Qt::AlignRight);
  // OK is not tied to accept(): it tells the controller, and the sheet hides when follow hears
  // that the panel's state has changed.
  connect(ok, &QPushButton::clicked, this, [this] { dismiss(); });
  connect(this, &QDialog::rejected, this, [this] { dismiss(); });
}

void SharpeningWarningSheet::follow(const std::string& control) {
  if (control != kSharpeningWarningPanel) return;
  if (controller_.controls().visible(kSharpeningWarningPanel)) {
    open();
  } else {
    hide();
  }
}

void SharpeningWarningSheet::dismiss() {
  // Does nothing once the panel no longer shows the warning, so one dismissal isn't sent twice.
  if (!controller_.controls().visible(kSharpeningWarningPanel)) return;
  // The box's state is recorded before the action goes out, so the action's handler can read it.
  controller_.controls().setBoxState(kSharpeningWarningDontShowAgainBox,
                                     dontShowAgain_->isChecked());
  controller_.sendAction(kDismissSharpeningWarningSheet, ControlSender::control());
}
