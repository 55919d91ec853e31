/*
 * Lays out the white balance controls and keeps the page tabs and the two user preset buttons in
 * step with the panel's controls. Sliders, popups and check boxes work through the controller on
 * their own, so follow deals with just the tabs and the buttons. Tab changes are recorded in the
 * controls as a popup tag, while the preset buttons send actions. Storing a preset runs a modal
 * sheet between two actions, one before it opens and one when it is confirmed.
 */
#include "ui/settingspanel/white_balance_pane.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/tool_buttons.h"
#include "app/settingspanel/white_balance_controls.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"

// binding_ is initialised last, after the tabs and buttons that its callback uses.
WhiteBalancePane::WhiteBalancePane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      modePopup_(new ControlPopup(controller, kWhiteBalancePopup, "doWhiteBalanceChange", this)),
      pages_(new QTabWidget(this)),
      preset1_(new QPushButton("User Preset 1", this)),
      preset2_(new QPushButton("User Preset 2", this)),
      binding_(controller.controls(), [this](const std::string& control) { follow(control); }) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow("White Balance", modePopup_);
  layout->addLayout(form);

  // Each page gets its layout here, which the row helper relies on. The order of the calls fixes
  // the tab indexes, and these double as the tags of kWBTabView: RGB is 0, Temperature 1 and DNG
  // 2. Reordering the pages changes what a recorded tag shows.
  const auto page = [&](const QString& title) {
    auto* widget = new QWidget(pages_);
    widget->setLayout(new QVBoxLayout);
    pages_->addTab(widget, title);
    return widget;
  };
  using Id = PanelControlId;
  const auto row = [&](QWidget* into, Id field) {
    into->layout()->addWidget(new SliderFieldRow(controller, field, into));
  };
  QWidget* multipliers = page("RGB");
  row(multipliers, Id::WbRedBalanceText);
  row(multipliers, Id::WbGreenBalanceText);
  row(multipliers, Id::WbBlueBalanceText);
  multipliers->layout()->addWidget(new ControlCheckBox(controller, kWBPreserveLuminosityBox,
                                                       "doWBPreserveLuminosityChange",
                                                       "Preserve Luminosity", multipliers));
  QWidget* temperature = page("Temperature");
  row(temperature, Id::WbColorTempText);
  row(temperature, Id::WbColorCorrectionText);
  QWidget* dng = page("DNG");
  row(dng, Id::WbTempDNGText);
  row(dng, Id::WbTintDNGText);
  pages_->setObjectName(kWBTabView);
  layout->addWidget(pages_);

  auto* dropper = new QFormLayout;
  dropper->addRow(new ControlCheckBox(controller, kWhiteBalanceButton, kDoWhiteBalanceDropper,
                                      "White Balance Dropper", this));
  dropper->addRow("Dropper Size", new ControlPopup(controller, kWBDropperSizePopup,
                                                   "doWhiteBalanceDropperSizeChange", this));
  layout->addLayout(dropper);
  auto* presets = new QHBoxLayout;
  preset1_->setObjectName(kWBPreset1Button);
  preset2_->setObjectName(kWBPreset2Button);
  auto* store = new QPushButton("Store Preset...", this);
  store->setObjectName("storeWBPresetButton");
  presets->addWidget(preset1_);
  presets->addWidget(preset2_);
  presets->addWidget(store);
  layout->addLayout(presets);
  layout->addStretch(1);

  // Connected after the pages are added, because adding the first tab to an empty QTabWidget emits
  // currentChanged and would overwrite the recorded tag with 0. The index is recorded without
  // sending an action.
  connect(pages_, &QTabWidget::currentChanged, this,
          [this](int index) { controller_.controls().selectPopupTag(kWBTabView, index); });
  connect(preset1_, &QPushButton::clicked, this, [this] {
    controller_.sendAction("doWhiteBalanceUserPreset1", ControlSender::control());
  });
  connect(preset2_, &QPushButton::clicked, this, [this] {
    controller_.sendAction("doWhiteBalanceUserPreset2", ControlSender::control());
  });
  connect(store, &QPushButton::clicked, this, [this] { runStoreSheet(); });

  // The widgets start out with Qt's defaults, so follow is run by hand for each of the three
  // controls it handles.
  follow(kWBTabView);
  follow(kWBPreset1Button);
  follow(kWBPreset2Button);
}

bool WhiteBalancePane::runStoreSheet() {
  // Sent before the sheet's popup and check box are made, and so also when the user goes on to
  // cancel.
  controller_.sendAction("doStoreWhiteBalancePreset", ControlSender::control());
  // The sheet lives on the stack and exec() blocks until it closes; its controls are its children
  // and go with it on return.
  QDialog sheet(this);
  sheet.setObjectName("storeWBPresetPanel");
  sheet.setWindowTitle("Store White Balance Preset");
  auto* layout = new QVBoxLayout(&sheet);
  auto* form = new QFormLayout;
  // The sheet's controls only record the choice; its Save button acts on it.
  form->addRow("Store As", new ControlPopup(controller_, kStoreWBPresetPopup, "", &sheet));
  layout->addLayout(form);
  layout->addWidget(new ControlCheckBox(controller_, kStoreWBPresetResetBox, "",
                                        "Remove the stored preset", &sheet));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &sheet);
  connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
  layout->addWidget(buttons);
  // Cancel, or closing the sheet, returns without sending the save action. The choices made in the
  // sheet's controls are not undone here.
  if (sheet.exec() != QDialog::Accepted) return false;
  controller_.sendAction("doSaveWBPreset", ControlSender::control());
  return true;
}

void WhiteBalancePane::follow(const std::string& control) {
  const PanelControls& controls = controller_.controls();
  if (control == kWBTabView) {
    // Blocks currentChanged, so showing the panel's page doesn't record it a second time.
    const QSignalBlocker block(pages_);
    // With no tag recorded the first page, RGB, is shown.
    pages_->setCurrentIndex(controls.popup(kWBTabView).selectedTag.value_or(0));
  } else if (control == kWBPreset1Button || control == kWBPreset2Button) {
    // For these two names the box state means whether the button can be pressed, not whether it is
    // checked. A change to kWBPreset2Button, for example, picks 2 and so enables or disables
    // preset2_.
    userPresetButton(control == kWBPreset1Button ? 1 : 2)->setEnabled(controls.boxState(control));
  }
}
