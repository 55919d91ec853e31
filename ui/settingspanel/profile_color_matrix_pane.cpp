/*
 * Lays out the page for editing a 3 by 3 colour matrix and runs its cells. A cell keeps no value
 * of its own: typing or an arrow click writes the value into the controller's controls under the
 * cell's field name, then sends the cell's action. The way back is the binding, which hands a
 * control's name to follow, and follow rewrites the text from the controls. The write comes before
 * the action, so that whatever handles the action can read the new value.
 */
#include "ui/settingspanel/profile_color_matrix_pane.h"

#include <utility>

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/profile_color_matrix.h"
#include "app/settingspanel/settings_controller.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"
#include "ui/settingspanel/typed_value_field.h"

namespace {

constexpr int kMatrixSize = 3;
constexpr double kStepperStep = 0.01;

// Each level's default-or-custom popup, then its field.
constexpr std::pair<PanelControlId, PanelControlId> kLevels[] = {
    {PanelControlId::ColorMatrixBaselineExposurePopup,
     PanelControlId::ColorMatrixBaselineExposureText},
    {PanelControlId::ColorMatrixFlarePopup, PanelControlId::ColorMatrixFlareText},
    {PanelControlId::ColorMatrixBlackLimitPopup, PanelControlId::ColorMatrixBlackLimitText},
    {PanelControlId::ColorMatrixWhiteLevelPopup, PanelControlId::ColorMatrixWhiteLevelText},
    {PanelControlId::ColorMatrixWhiteLimitPopup, PanelControlId::ColorMatrixWhiteLimitText},
};

}  // namespace

ColorMatrixPane::ColorMatrixPane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  for (int row = 0; row < kMatrixSize; ++row) {
    for (int column = 0; column < kMatrixSize; ++column)
      grid->addWidget(new MatrixCell(controller, row, column, this), row, column);
  }
  layout->addLayout(grid);
  layout->addWidget(
      new SliderFieldRow(controller, PanelControlId::ColorMatrixSaturationText, this));
  layout->addWidget(new SliderFieldRow(controller, PanelControlId::ColorMatrixHueText, this));
  // A level takes two rows: the popup beside its title, then the slider row of the field paired
  // with it in kLevels.
  for (const auto& [popup, field] : kLevels) {
    auto* form = new QFormLayout;
    form->addRow(panelControl(popup).title, new ControlPopup(controller, popup, this));
    layout->addLayout(form);
    layout->addWidget(new SliderFieldRow(controller, field, this));
  }
  auto* done = new QPushButton("Done", this);
  done->setObjectName("colorMatrixDoneButton");
  // Sends the same action as the button that opens this page and does not turn the page itself:
  // ProfilePane does that when inputTabView changes.
  connect(done, &QPushButton::clicked, this,
          [this] { controller_.sendAction("doColorMatrixToggle", ControlSender::control()); });
  layout->addWidget(done);
  layout->addStretch(1);
}

// binding_ is the last member, so field_ and text_ are set before follow can be called through it,
// and it is destroyed before field_.
MatrixCell::MatrixCell(QVSettingsController& controller, int row, int column, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      field_(matrixField(row, column)),
      action_(matrixAction(row, column)),
      text_(new QLineEdit(this)),
      binding_(controller.controls(), [this](const std::string& control) { follow(control); }) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  text_->setObjectName(QString::fromStdString(field_));
  text_->setFixedWidth(72);
  layout->addWidget(text_);
  // textEdited comes from the user's typing and not from setText, so a text set by the program
  // does not send the action again.
  connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) {
    controller_.controls().setText(field_, text.toStdString());
    controller_.sendAction(action_, ControlSender::field());
  });
  commitTypedValueWhenFinished(*text_, controller_);
  // The stepper's two arrows.
  for (const auto& [arrow, step] : {std::pair{Qt::UpArrow, kStepperStep},
                                    std::pair{Qt::DownArrow, -kStepperStep}}) {
    auto* button = new QToolButton(this);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // The slider is read afresh at each click, so an arrow held down adds up: from 0.50 the up
    // arrow asks for 0.51, then 0.52. The step needs an init-capture because C++17 lambdas cannot
    // capture a structured binding by name.
    connect(button, &QToolButton::clicked, this, [this, step = step] {
      PanelControls& controls = controller_.controls();
      controls.setSlider(field_, controls.pair(field_).slider + step);
      controller_.sendAction(action_, ControlSender::control());
    });
    layout->addWidget(button);
  }
  // Fills the field at once, without waiting for a change to be reported.
  follow(field_);
}

void MatrixCell::follow(const std::string& control) {
  if (control != field_) return;
  showPanelText(*text_, QString::fromStdString(controller_.controls().pair(field_).text));
}
