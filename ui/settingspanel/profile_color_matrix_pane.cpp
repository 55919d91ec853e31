#include "ui/settingspanel/profile_color_matrix_pane.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settingspanel/profile_dng_camera_profile.h"
#include "app/settingspanel/settings_controller.h"
#include "platform/foundation/user_defaults.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"

namespace {

struct LevelWidgets {
  const char* title;
  const char* popup;
  const char* popupAction;
  const char* field;
  int ticks;
};

constexpr int kWholeSteps = 1;
constexpr int kHundredths = 100;

constexpr LevelWidgets kLevels[] = {
    {"Baseline Exposure", "colorMatrixBaselineExposurePopup",
     "doColorMatrixBaselineExposurePopupChange", "colorMatrixBaselineExposureText", kHundredths},
    {"Black Level", "colorMatrixFlarePopup", "doColorMatrixFlarePopupChange",
     "colorMatrixFlareText", kWholeSteps},
    {"Black Limit", "colorMatrixBlackLimitPopup", "doColorMatrixBlackLimitPopupChange",
     "colorMatrixBlackLimitText", kWholeSteps},
    {"White Level", "colorMatrixWhiteLevelPopup", "doColorMatrixWhiteLevelPopupChange",
     "colorMatrixWhiteLevelText", kWholeSteps},
    {"White Limit", "colorMatrixWhiteLimitPopup", "doColorMatrixWhiteLimitPopupChange",
     "colorMatrixWhiteLimitText", kWholeSteps},
};

}  // namespace

ColorMatrixPane::ColorMatrixPane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  auto* layout = new QVBoxLayout(this);
  auto* load = new QPushButton("Load DNG Camera Profile...", this);
  load->setObjectName("loadDNGCameraProfileButton");
  connect(load, &QPushButton::clicked, this, [this] {
    const auto folder = controller_.userDefaults().string_for_key("lastDNGCameraProfileDir2");
    const QString path = QFileDialog::getOpenFileName(
        this, "Open", folder ? QString::fromStdString(*folder) : QString(),
        "DNG Camera Profiles (*.dcp *.dng)");
    if (!path.isEmpty()) loadDNGCameraProfileAtPath(controller_, path.toStdString());
  });
  layout->addWidget(load);
  layout->addWidget(
      new SliderFieldRow(controller, "colorMatrixSaturationText", "Saturation", kWholeSteps, this));
  layout->addWidget(new SliderFieldRow(controller, "colorMatrixHueText", "Hue", kWholeSteps, this));
  for (const LevelWidgets& level : kLevels) {
    auto* form = new QFormLayout;
    form->addRow(level.title, new ControlPopup(controller, level.popup, level.popupAction, this));
    layout->addLayout(form);
    layout->addWidget(new SliderFieldRow(controller, level.field, "", level.ticks, this));
  }
  layout->addStretch(1);
}
