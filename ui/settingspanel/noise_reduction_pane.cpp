/*
 * Builds the noise-reduction controls and keeps the four strength names in step with the panel's
 * state. The names' texts come from the controller and may change while the pane is open, so the
 * pane listens for their controls and refreshes the one reported. The two threshold sliders have
 * no text field and so get a small class here that carries values both ways between slider and
 * controls.
 */
#include "ui/settingspanel/noise_reduction_pane.h"

#include <cmath>
#include <string>

#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/settingspanel/noise_reduction_controls.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"

namespace {

// A slider of the panel without a text field.
class PanelSlider : public QVSettingsSlider {
 public:
  PanelSlider(QVSettingsController& controller, std::string slider, std::string action,
              QWidget* parent)
      : QVSettingsSlider(controller, parent),
        controller_(controller),
        slider_(std::move(slider)),
        binding_(controller.controls(), [this](const std::string& control) {
          if (control == slider_) follow();
        }) {
    setObjectName(QString::fromStdString(slider_));
    const SliderFieldState& state = controller.controls().pair(slider_);
    // The range is set once, before valueChanged is connected, so clamping the start value sends
    // no action. Fractions of the limits are cut off.
    setRange(static_cast<int>(state.minimum), static_cast<int>(state.maximum));
    follow();
    // The value is stored before the action goes out, so whoever handles the action finds the new
    // one.
    connect(this, &QSlider::valueChanged, this, [this, action = std::move(action)](int value) {
      controller_.controls().setSlider(slider_, value);
      controller_.sendAction(action, ControlSender::control());
    });
  }

 private:
  void follow() {
    const SliderFieldState& state = controller_.controls().pair(slider_);
    // Without the block, setValue would run the valueChanged handler and write the rounded number
    // back: a stored 2.6 shows as 3 but stays 2.6.
    const QSignalBlocker block(this);
    setValue(static_cast<int>(std::lround(state.slider)));
    setEnabled(state.enabled);
  }

  QVSettingsController& controller_;
  std::string slider_;
  ControlBinding binding_;
};

}  // namespace

NoiseReductionPane::NoiseReductionPane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      binding_(controller.controls(), [this](const std::string& control) {
        // The index found is used for names_ as well, so there may be no more label names than the
        // four entries of names_.
        for (size_t i = 0; i < kNRNameLabels.size(); ++i) {
          if (control == kNRNameLabels[i]) showName(i);
        }
      }) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(
      new ControlCheckBox(controller, kNREnabledBox, kDoNREnabledChange, "Noise Reduction", this));
  auto* form = new QFormLayout;
  form->addRow("Version", new ControlPopup(controller, kNoiseReductionVersionPopup,
                                           kDoNoiseReductionVersionChange, this));
  layout->addLayout(form);
  // The four strengths under the names of the chosen version's generation.
  constexpr PanelControlId fields[] = {PanelControlId::NrEarlyStageText,
                                       PanelControlId::NrChromalogicText,
                                       PanelControlId::NrRedGreenText, PanelControlId::NrBlueText};
  // names_, fields and kNRNameLabels run in parallel: row 0 sets the first name above the
  // NrEarlyStageText slider. The label must be stored in names_ before showName(i), which
  // dereferences it.
  for (size_t i = 0; i < names_.size(); ++i) {
    names_[i] = new QLabel(this);
    names_[i]->setObjectName(kNRNameLabels[i]);
    showName(i);
    layout->addWidget(names_[i]);
    layout->addWidget(new SliderFieldRow(controller, fields[i], this));
  }
  auto* thresholds = new QFormLayout;
  thresholds->addRow("Hot Pixels", new PanelSlider(controller, kNRHotThresholdSlider,
                                                   kDoNRHotThresholdChange, this));
  thresholds->addRow("Dead Pixels", new PanelSlider(controller, kNRDeadThresholdSlider,
                                                    kDoNRDeadThresholdChange, this));
  layout->addLayout(thresholds);
  layout->addWidget(new ControlCheckBox(controller, kNRPatternFilterBox, kDoNRPatternFilterChange,
                                        "Pattern Noise Filter", this));
  auto* raw = new QFormLayout;
  raw->addRow("RAW Processing",
              new ControlPopup(controller, kDemosaicTypePopup, kDoDemosaicTypeChange, this));
  layout->addLayout(raw);
}

void NoiseReductionPane::showName(size_t index) {
  names_[index]->setText(
      QString::fromStdString(controller_.controls().label(kNRNameLabels[index])));
}
