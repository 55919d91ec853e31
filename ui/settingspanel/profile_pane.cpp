/*
 * Shows the profile group as a stack of three pages and leaves it to the panel's controls which
 * one is up. The buttons send toggle actions; the page turns when the binding reports inputTabView
 * and follow maps its selected tag to a stack position. The raw camera label and button are shown
 * or hidden through the same follow. Choosing the load entry of the input popup opens a file
 * dialog, and the chosen path is loaded through the controller.
 */
#include "ui/settingspanel/profile_pane.h"

#include <string>
#include <tuple>

#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/settingspanel/profile_custom_primaries.h"
#include "app/settingspanel/profile_dng_camera_profile.h"
#include "app/settingspanel/profile_popups.h"
#include "app/settingspanel/settings_controller.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/custom_primaries_page.h"
#include "ui/settingspanel/profile_color_matrix_pane.h"

namespace {

// Stack positions of the pages; the tone-curve page has a tab of its own.
int stackIndex(int32_t page) {
  // The numbers must match the order in which the constructor adds the pages: profiles 0, colour
  // matrix 1, custom primaries 2. A tag without a case of its own, the tone-curve page's among
  // them, shows the profiles page.
  switch (page) {
    case kColorMatrixPage:
      return 1;
    case kCustomPrimariesPage:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

ProfilePane::ProfilePane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      pages_(new QStackedWidget(this)),
      binding_(controller.controls(), [this](const std::string& control) { follow(control); }) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages_);
  pages_->setObjectName("profilePages");
  pages_->addWidget(makeProfilesPage());
  auto* matrix = new ColorMatrixPane(controller, this);
  matrix->setObjectName("colorMatrixPage");
  pages_->addWidget(matrix);
  auto* primaries = new CustomPrimariesPage(controller, this);
  primaries->setObjectName("customPrimariesPage");
  pages_->addWidget(primaries);
  // Brings the new widgets in line with the controls as they stand. These calls come last because
  // QStackedWidget ignores an index it has no page for, and because the label and button must
  // exist before follow can find them by name.
  follow(kInputTabView);
  follow(kRawCameraAdvancedText);
  follow(kRawCameraAdvancedButton);
}

QWidget* ProfilePane::makeProfilesPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  auto* input = new ControlPopup(controller_, kInputProfilePopup, kInputProfileAction, page);
  form->addRow("Input Profile", input);
  form->addRow("Working Profile", new ControlPopup(controller_, kWorkingProfilePopup,
                                                   kWorkingProfileAction, page));
  layout->addLayout(form);
  // The popup has already returned to the profile in use; a chosen file may replace it.
  connect(input, &QComboBox::activated, this, [this, input](int index) {
    // The tag is read at the index the signal carries, not at the current index, since the popup
    // no longer stands on the chosen item.
    if (input->itemData(index).toInt() == kInputTagLoadDngProfile) chooseDNGCameraProfileFile();
  });
  // The colour matrix is the raw camera's advanced control, shown with the advanced options.
  auto* advanced = new QLabel("Raw Camera Advanced", page);
  // The object name is the control's name, which is how follow finds the label.
  advanced->setObjectName(kRawCameraAdvancedText);
  layout->addWidget(advanced);
  for (const auto& [title, name, action] :
       {std::tuple{"Color Matrix...", kRawCameraAdvancedButton, "doColorMatrixToggle"},
        std::tuple{"Custom Primaries...", "customProfileButton", "doCustomProfileToggle"}}) {
    auto* button = new QPushButton(title, page);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this,
            [this, action = std::string(action)] {
              controller_.sendAction(action, ControlSender::control());
            });
    layout->addWidget(button);
  }
  layout->addStretch(1);
  return page;
}

void ProfilePane::chooseDNGCameraProfileFile() {
  const QString path = QFileDialog::getOpenFileName(
      this, "Open", QString::fromStdString(dngCameraProfileStartFolder(controller_)),
      "DNG Camera Profiles (*.dcp *.dng)");
  // An empty path means that the dialog was cancelled; nothing is loaded then.
  if (!path.isEmpty()) loadDNGCameraProfileAtPath(controller_, path.toStdString());
}

void ProfilePane::follow(const std::string& control) {
  if (control == kRawCameraAdvancedText || control == kRawCameraAdvancedButton) {
    // The search goes down through the pages, so it reaches widgets that are not direct children.
    // A name not found is passed over.
    if (auto* widget = findChild<QWidget*>(QString::fromStdString(control)))
      widget->setHidden(!controller_.controls().visible(control));
    return;
  }
  if (control != kInputTabView) return;
  // selectedTag may be empty; the input profile page's tag then stands in for it.
  const auto page = controller_.controls().popup(kInputTabView).selectedTag;
  pages_->setCurrentIndex(stackIndex(page.value_or(kInputProfilePage)));
}
