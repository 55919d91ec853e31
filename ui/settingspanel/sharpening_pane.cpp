/*
 * Builds a column of sharpening, edge mask, clarity and noise reduction controls, with the
 * parameters of each sharpening method on a stacked page of their own. The rows and popups are
 * given the controller and act through it themselves; the pane's own work is choosing the page.
 * Its binding listens for the method popup and showMethodPage turns the selected tag into a page
 * index.
 */
#include "ui/settingspanel/sharpening_pane.h"

#include <QFormLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/sharpening_controls.h"
#include "settings/settings_codes.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/noise_reduction_pane.h"
#include "ui/settingspanel/slider_field_row.h"

SharpeningPane::SharpeningPane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      methodPages_(new QStackedWidget(this)),
      binding_(controller.controls(), [this](const std::string& control) {
        if (control == kSharpenPopup) showMethodPage();
      }) {
  auto* layout = new QVBoxLayout(this);
  using Id = PanelControlId;
  // Puts one popup in a form of its own, titled from the control table. The owner is passed
  // separately because some popups belong to a method page and others to the pane.
  const auto popupRow = [&](QBoxLayout* into, QWidget* owner, Id popup) {
    auto* form = new QFormLayout;
    form->addRow(panelControl(popup).title, new ControlPopup(controller, popup, owner));
    into->addLayout(form);
  };
  layout->addWidget(new ControlCheckBox(controller, kSharpenEnabledBox, kDoSharpenEnabledChange,
                                        "Sharpening", this));
  popupRow(layout, this, Id::SharpenPopup);
  // One page per method, in the popup's order.
  const std::vector<std::vector<Id>> pages = {
      {Id::SharpenHSWidthText, Id::SharpenHSStrengthText},
      {Id::SharpenUSMRadiusText, Id::SharpenUSMAmountText, Id::SharpenUSMThresholdText},
      {Id::SharpenDoGRadius1Text, Id::SharpenDoGRadius2Text, Id::SharpenDoGAmountText},
      {Id::SharpenRLDeconvolutionRadiusText, Id::SharpenRLDeconvolutionIterationsText},
      {Id::SharpenHighPassRadiusText, Id::SharpenHighPassAmountText},
      {Id::SharpenRevealRadiusText, Id::SharpenRevealEdgeDetailText,
       Id::SharpenRevealMicroDetailText},
  };
  for (size_t index = 0; index < pages.size(); ++index) {
    auto* page = new QWidget(methodPages_);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    for (Id row : pages[index]) pageLayout->addWidget(new SliderFieldRow(controller, row, page));
    // The method's code is worked out from the page's position, so the list above must run in the
    // order of the codes, starting at kSharpenHybrid. Index 4, the high pass rows, gives
    // kSharpenHybrid + 4, which has to equal kSharpenHighPass for its type popup to land on that
    // page. A method inserted in the middle shifts the codes of the pages after it.
    const auto type = static_cast<int32_t>(index) + kSharpenHybrid;
    if (type == kSharpenHighPass) popupRow(pageLayout, page, Id::SharpenHighPassTypePopup);
    if (type == kSharpenReveal) popupRow(pageLayout, page, Id::SharpenRevealTypePopup);
    // The pages share one height, so the stretch keeps the rows of a short page at its top.
    pageLayout->addStretch(1);
    methodPages_->addWidget(page);
  }
  methodPages_->setObjectName("sharpenTabView");
  layout->addWidget(methodPages_);
  popupRow(layout, this, Id::EdgeMaskTypePopup);
  layout->addWidget(new SliderFieldRow(controller, Id::EdgeMaskAmountText, this));
  popupRow(layout, this, Id::ClarityTypePopup);
  layout->addWidget(new SliderFieldRow(controller, Id::ClarityAmountText, this));
  layout->addWidget(new ControlCheckBox(controller, kSharpenMonoPreviewBox,
                                        kDoSharpeningMonoPreviewChange,
                                        "Preview Sharpening in Monochrome", this));
  layout->addWidget(new NoiseReductionPane(controller, this));
  layout->addStretch(1);
  // Picks the page for the method already selected when the pane is built.
  showMethodPage();
}

void SharpeningPane::showMethodPage() {
  const std::optional<int32_t> type = controller_.controls().popup(kSharpenPopup).selectedTag;
  // With no tag selected the method counts as kSharpenNone, and sharpen_tab_index decides the page
  // for that too.
  methodPages_->setCurrentIndex(sharpen_tab_index(type.value_or(kSharpenNone)));
}
