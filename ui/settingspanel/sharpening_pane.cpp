#include "ui/settingspanel/sharpening_pane.h"

#include <QFormLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/sharpening_controls.h"
#include "settings/settings_codes.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/noise_reduction_pane.h"
#include "ui/settingspanel/slider_field_row.h"

namespace {

// Radii move in hundredths; the other sliders in whole steps.
constexpr int kRadiusTicks = 100;

}  // namespace

SharpeningPane::SharpeningPane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      methodPages_(new QStackedWidget(this)),
      binding_(controller.controls(), [this](const std::string& control) {
        if (control == kSharpenPopup) showMethodPage();
      }) {
  auto* layout = new QVBoxLayout(this);
  const auto popupRow = [&](QBoxLayout* into, QWidget* owner, const char* popup, const char* action,
                            const char* title) {
    auto* form = new QFormLayout;
    form->addRow(title, new ControlPopup(controller, popup, action, owner));
    into->addLayout(form);
  };
  layout->addWidget(new ControlCheckBox(controller, kSharpenEnabledBox, kDoSharpenEnabledChange,
                                        "Sharpening", this));
  popupRow(layout, this, kSharpenPopup, kDoSharpenTypeChange, "Method");
  // One page per method, in the popup's order.
  const std::vector<std::vector<SliderRowSpec>> pages = {
      {{"sharpenHSWidthText", "Smooth", kWholeSteps},
       {"sharpenHSStrengthText", "Strength", kWholeSteps}},
      {{"sharpenUSMRadiusText", "Radius", kRadiusTicks},
       {"sharpenUSMAmountText", "Amount", kWholeSteps},
       {"sharpenUSMThresholdText", "Threshold", kWholeSteps}},
      {{"sharpenDoGRadius1Text", "Noise Radius", kRadiusTicks},
       {"sharpenDoGRadius2Text", "Sharpen Radius", kRadiusTicks},
       {"sharpenDoGAmountText", "Amount", kWholeSteps}},
      {{"sharpenRLDeconvolutionRadiusText", "Radius", kRadiusTicks},
       {"sharpenRLDeconvolutionIterationsText", "Iterations", kWholeSteps}},
      {{"sharpenHighPassRadiusText", "Radius", kRadiusTicks},
       {"sharpenHighPassAmountText", "Amount", kWholeSteps}},
      {{"sharpenRevealRadiusText", "Radius", kRadiusTicks},
       {"sharpenRevealEdgeDetailText", "Edge Detail", kWholeSteps},
       {"sharpenRevealMicroDetailText", "Micro Detail", kWholeSteps}},
  };
  for (size_t index = 0; index < pages.size(); ++index) {
    auto* page = new QWidget(methodPages_);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    for (const SliderRowSpec& row : pages[index])
      pageLayout->addWidget(new SliderFieldRow(controller, row.field, row.title, row.ticks, page));
    const auto type = static_cast<int32_t>(index) + kSharpenHybrid;
    if (type == kSharpenHighPass)
      popupRow(pageLayout, page, kSharpenHighPassTypePopup, "doSharpenHighPassTypeChange", "Blend");
    if (type == kSharpenReveal)
      popupRow(pageLayout, page, kSharpenRevealTypePopup, "doSharpenRevealTypeChange", "Blend");
    pageLayout->addStretch(1);
    methodPages_->addWidget(page);
  }
  methodPages_->setObjectName("sharpenTabView");
  layout->addWidget(methodPages_);
  popupRow(layout, this, kEdgeMaskTypePopup, "doEdgeMaskTypeChange", "Edge Mask");
  layout->addWidget(
      new SliderFieldRow(controller, "edgeMaskAmountText", "Edge Mask Amount", kWholeSteps, this));
  popupRow(layout, this, kClarityTypePopup, "doClarityTypeChange", "Clarity Type");
  layout->addWidget(
      new SliderFieldRow(controller, "clarityAmountText", "Clarity", kWholeSteps, this));
  layout->addWidget(new ControlCheckBox(controller, kSharpenMonoPreviewBox,
                                        kDoSharpeningMonoPreviewChange,
                                        "Preview Sharpening in Monochrome", this));
  layout->addWidget(new NoiseReductionPane(controller, this));
  layout->addStretch(1);
  showMethodPage();
}

void SharpeningPane::showMethodPage() {
  const std::optional<int32_t> type = controller_.controls().popup(kSharpenPopup).selectedTag;
  methodPages_->setCurrentIndex(sharpen_tab_index(type.value_or(kSharpenNone)));
}
