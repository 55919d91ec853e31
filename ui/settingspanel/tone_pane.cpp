#include "ui/settingspanel/tone_pane.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"

namespace {

// Exposure moves in hundredths of a stop; the other tone sliders in whole steps.
constexpr int kExposureTicksPerStop = 100;

}  // namespace

TonePane::TonePane(QVSettingsController& controller, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  const auto row = [&](const char* field, const char* title, int ticks = kWholeSteps) {
    layout->addWidget(new SliderFieldRow(controller, field, title, ticks, this));
  };
  const auto popup = [&](const char* popupName, const char* action, const char* title) {
    auto* form = new QFormLayout;
    form->addRow(title, new ControlPopup(controller, popupName, action, this));
    layout->addLayout(form);
  };
  popup("exposureTypePopup", "doExposureTypeChange", "Exposure Type");
  row("exposureText", "Exposure", kExposureTicksPerStop);
  layout->addWidget(new ControlCheckBox(controller, "invertNegativeCheckbox",
                                        "doInvertNegativeChange", "Invert Negative", this));
  row("highlightRecoveryText", "Highlight Recovery");
  popup("highlightCorrectionPopup", "doHighlightCorrectionChange", "Highlight Correction");
  row("shadowFineTuneText", "Shadow Fine Tune");
  popup("shadowCorrectionPopup", "doShadowCorrectionChange", "Shadow Correction");
  popup("brightnessTypePopup", "doBrightnessTypeChange", "Brightness Type");
  row("brightnessHighlightsText", "Bright. Highlights");
  row("brightnessMidtonesText", "Bright. Midtones");
  row("brightnessShadowsText", "Bright. Shadows");
  row("shadowsText", "Shadows");
  row("highlightsText", "Highlights");
  popup("contrastTypePopup", "doContrastTypeChange", "Contrast Type");
  row("contrastText", "Contrast");
  row("fillLightText", "Fill Light");
  row("hueText", "Hue");
  popup("saturationTypePopup", "doSaturationTypeChange", "Saturation Type");
  row("saturationText", "Saturation");
  row("vibranceText", "Vibrance");
  layout->addStretch(1);
}
