/*
 * Shows the lens profile in use and lets the user switch it, load one from disk and choose which
 * parts apply. The check boxes, the popup and the labels are tied to the controller's state by
 * control name. The pane's own handler deals with the load entry, where it opens a file dialog and
 * passes the result to the core. Manual corrections follow at the bottom as a nested pane.
 */
#include "ui/settingspanel/lens_profile_pane.h"

#include <optional>
#include <string>

#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/settingspanel/lens_profile_controls.h"
#include "app/settingspanel/settings_controller.h"
#include "ui/settingspanel/control_binding.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/lens_correction_pane.h"

namespace {

// A text of the panel's state.
class ControlLabel : public QLabel {
 public:
  ControlLabel(QVSettingsController& controller, std::string label, QWidget* parent)
      : QLabel(parent),
        controller_(controller),
        label_(std::move(label)),
        binding_(controller.controls(), [this](const std::string& control) {
          if (control == label_) follow();
        }) {
    setObjectName(QString::fromStdString(label_));
    // The binding reports changes, so the first text is fetched here.
    follow();
  }

 private:
  void follow() { setText(QString::fromStdString(controller_.controls().label(label_))); }

  QVSettingsController& controller_;
  std::string label_;
  // Declared last, so label_ is ready before a change can be reported, and the binding is
  // destroyed before the label_ its callback reads.
  ControlBinding binding_;
};

}  // namespace

LensProfilePane::LensProfilePane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new ControlCheckBox(controller, kEnableLensProfileBox,
                                        "doLensProfileEnabledChange", "Lens Profile Corrections",
                                        this));
  auto* popup = new ControlPopup(controller, kLensProfilePopup, kLensProfileTypeAction, this);
  // The popup's action leaves the load entry alone; the open panel is the window's part.
  connect(popup, &QComboBox::activated, this, [this, popup](int index) {
    // activated also fires when the current entry is picked again, so the load entry opens the
    // dialog each time it is chosen.
    if (popup->itemData(index).toInt() == kLensTagLoadFile) chooseLensProfileFile();
  });
  auto* form = new QFormLayout;
  form->addRow("Profile", popup);
  form->addRow("Camera", new ControlLabel(controller, kLensCameraText, this));
  form->addRow("Lens", new ControlLabel(controller, kLensLensText, this));
  form->addRow("Name", new ControlLabel(controller, kLensNameText, this));
  layout->addLayout(form);
  layout->addWidget(new ControlCheckBox(controller, kLensCameraSettingsBox,
                                        "doLensProfileUseCameraSettingsChange",
                                        "Use Camera Settings", this));
  layout->addWidget(new ControlCheckBox(controller, kApplyLensTCABox,
                                        "doLensProfileApplyTCAChange", "Chromatic Aberration",
                                        this));
  layout->addWidget(new ControlCheckBox(controller, kApplyLensDistortionBox,
                                        "doLensProfileApplyDistortionChange", "Distortion", this));
  layout->addWidget(new ControlCheckBox(controller, kApplyLensVignettingBox,
                                        "doLensProfileApplyVignettingChange", "Vignetting", this));
  layout->addWidget(new LensCorrectionPane(controller, this));
  // Takes up spare height, so the controls stay together at the top.
  layout->addStretch(1);
}

void LensProfilePane::chooseLensProfileFile() {
  const QString path = QFileDialog::getOpenFileName(
      this, "Open", QString::fromStdString(lensProfileStartFolder(controller_)),
      "Lens Profiles (*.lcp)");
  // A cancelled dialog gives an empty path, which goes on as nullopt: the core is told of a cancel
  // as well as of a choice.
  lensProfileFileChosen(controller_, path.isEmpty()
                                         ? std::nullopt
                                         : std::optional<std::filesystem::path>(path.toStdString()));
}
