/*
 * Lays out the controls for black-and-white conversion and toning and keeps two stacks of pages in
 * step with the controller. A user's input is stored in the controller or its wells and then
 * announced with sendAction; changes come back by control name through a ControlBinding, on which
 * each widget redraws itself. The pane itself reacts to two names, the tab views, and uses their
 * selected tag directly as a page index. The order in which the constructor adds pages is
 * therefore part of its logic.
 */
#include "ui/settingspanel/black_and_white_pane.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/settingspanel/black_and_white_controls.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"

namespace {

// A button showing a well's colour; a colour picked in the colour panel goes to the well and
// its action reduces it to a hue.
class ColorWellButton : public QPushButton {
 public:
  ColorWellButton(QVSettingsController& controller, const ToningWell& well, QWidget* parent)
      : QPushButton(parent),
        controller_(controller),
        well_(well),
        binding_(controller.controls(), [this](const std::string& control) {
          // The binding reports the name of whichever control changed, so the button picks out its
          // own well.
          if (control == well_.well) follow();
        }) {
    setObjectName(well_.well);
    setFixedSize(48, 20);
    follow();
    connect(this, &QPushButton::clicked, this, [this] {
      // The wells are looked up again on each click and each follow(); when the controller has
      // none, the button does nothing.
      const auto wells = ToningWells::of(controller_);
      if (!wells) return;
      const WellColor now = wells->color(well_.well);
      const QColor picked =
          QColorDialog::getColor(QColor::fromRgbF(now.red, now.green, now.blue), this);
      // A cancelled dialog returns an invalid colour; the well then keeps its colour and no action
      // is sent.
      if (!picked.isValid()) return;
      const QColor rgb = picked.toRgb();
      wells->setColor(well_.well, {static_cast<float>(rgb.redF()), static_cast<float>(rgb.greenF()),
                                   static_cast<float>(rgb.blueF())});
      // Sent after setColor, because the action works from the colour the well holds by then.
      controller_.sendAction(well_.action, ControlSender::control());
    });
  }

 private:
  void follow() {
    const auto wells = ToningWells::of(controller_);
    if (!wells) return;
    const WellColor color = wells->color(well_.well);
    // name() writes the colour as #rrggbb, so a well at red 1, green 0, blue 0 gives
    // "background-color: #ff0000".
    setStyleSheet(QString("background-color: %1")
                      .arg(QColor::fromRgbF(color.red, color.green, color.blue).name()));
    setEnabled(wells->enabled());
  }

  // Both references must outlive the button. The binding comes last so that it is destroyed first
  // and stops the notifications before the other members go.
  QVSettingsController& controller_;
  const ToningWell& well_;
  ControlBinding binding_;
};

}  // namespace

BlackAndWhitePane::BlackAndWhitePane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      methodPages_(new QStackedWidget(this)),
      toningPages_(new QStackedWidget(this)),
      binding_(controller.controls(), [this](const std::string& control) { follow(control); }) {
  auto* layout = new QVBoxLayout(this);
  using Id = PanelControlId;
  const auto addRows = [&](QBoxLayout* into, std::initializer_list<Id> rows) {
    for (Id row : rows) into->addWidget(new SliderFieldRow(controller, row, into->parentWidget()));
  };
  // A page's index is its place in the calls for that stack. The layout is returned so that
  // further rows can be added below the given ones; an empty list makes a blank page.
  const auto page = [&](QStackedWidget* pages, std::initializer_list<Id> rows) {
    auto* widget = new QWidget(pages);
    auto* pageLayout = new QVBoxLayout(widget);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    addRows(pageLayout, rows);
    pages->addWidget(widget);
    return pageLayout;
  };
  const auto popupRow = [&](QBoxLayout* into, QWidget* owner, const char* popup, const char* action,
                            const char* title) {
    auto* form = new QFormLayout;
    form->addRow(title, new ControlPopup(controller, popup, action, owner));
    into->addLayout(form);
  };
  const auto wellRow = [&](QBoxLayout* into, size_t well, const char* title) {
    auto* form = new QFormLayout;
    form->addRow(title, new ColorWellButton(controller, kToningWells[well], into->parentWidget()));
    into->addLayout(form);
  };

  layout->addWidget(
      new ControlCheckBox(controller, kBWEnabledBox, kDoBWEnabledChange, "Black and White", this));
  popupRow(layout, this, kBWPopup, kDoBWTypeChange, "Method");
  // Method page 0: the channel mixer, whose box and preset popup are children of the page and so
  // hide with it.
  QBoxLayout* mixer =
      page(methodPages_, {Id::BwRedText, Id::BwGreenText, Id::BwBlueText, Id::BwConstantText});
  mixer->addWidget(new ControlCheckBox(controller, kBWPreserveLuminosityBox,
                                       kDoBWPreserveLuminosityChange, "Preserve Luminosity",
                                       mixer->parentWidget()));
  popupRow(mixer, mixer->parentWidget(), kBWPresetPopup, kDoBWPresetChange, "Preset");
  // Page 1 has the hue and chroma rows; page 2, added next, stays blank for a method without
  // settings.
  page(methodPages_, {Id::BwHueText, Id::BwChromaText});
  page(methodPages_, {});
  methodPages_->setObjectName(kBWTabView);
  layout->addWidget(methodPages_);

  layout->addWidget(
      new ControlCheckBox(controller, kToningEnabledBox, kDoToningEnabledChange, "Toning", this));
  popupRow(layout, this, kToningTypePopup, kDoToningTypeChange, "Type");
  // Created empty because the colour well has to stand above the sliders.
  QBoxLayout* monotone = page(toningPages_, {});
  wellRow(monotone, 0, "Color");
  addRows(monotone, {Id::MonotoneHueText, Id::MonotoneSaturationText});
  QBoxLayout* split = page(toningPages_, {});
  wellRow(split, 1, "Shadows");
  addRows(split, {Id::SplitToneHueText1, Id::SplitToneSaturationText1, Id::SplitToneBalanceText1,
                  Id::SplitToneBalanceText});
  wellRow(split, 2, "Highlights");
  addRows(split, {Id::SplitToneHueText2, Id::SplitToneSaturationText2, Id::SplitToneBalanceText2});
  page(toningPages_,
       {Id::WarmCoolToneShadowsText, Id::WarmCoolToneMidtonesText, Id::WarmCoolToneHighlightsText});
  toningPages_->setObjectName(kToningTabView);
  layout->addWidget(toningPages_);
  layout->addStretch(1);
  // Rows keep their height on pages shorter than the stack.
  for (QStackedWidget* pages : {methodPages_, toningPages_}) {
    // The cast holds because page() gives each page a QVBoxLayout. The stretch has to follow the
    // last row, so it is added once all the pages are filled.
    for (int index = 0; index < pages->count(); ++index)
      static_cast<QBoxLayout*>(pages->widget(index)->layout())->addStretch(1);
  }
  // The binding reports later changes only, so the first pages are chosen here.
  follow(kBWTabView);
  follow(kToningTabView);
}

void BlackAndWhitePane::follow(const std::string& control) {
  QStackedWidget* pages = control == kBWTabView       ? methodPages_
                          : control == kToningTabView ? toningPages_
                                                      : nullptr;
  if (!pages) return;
  const std::optional<int32_t> tab = controller_.controls().popup(control).selectedTag;
  // Without a selected tag the first page shows; tag 1 of the method view, for example, shows hue
  // and chroma.
  pages->setCurrentIndex(tab.value_or(0));
}
