/*
 * Assembles the curve editor pane in one of two variants, chosen by the `tone` flag, which
 * switches control names, actions, droppers, defaults keys and file handling together. The popup,
 * check boxes and slider rows connect themselves to the controller, while the curve view works on
 * the matching core view of CurveControls. The pane itself handles just the three buttons: Reset
 * sends an action, and Load and Save ask for a path and pass it to the curve file functions.
 */
#include "ui/settingspanel/curve_pane.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settingspanel/curve_controls.h"
#include "app/settingspanel/curve_file_actions.h"
#include "app/settingspanel/panel_control_table.h"
#include "platform/foundation/user_defaults.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/curve_view_widget.h"
#include "ui/settingspanel/slider_field_row.h"

namespace {

struct DropperButton {
  CurveDropper dropper;
  const char* title;
};

// Builds a filter string for Qt, in which ";;" separates the choices. An extension acv, for
// example, adds the pattern "*.acv" within the brackets.
QString open_filter(bool tone) {
  QStringList patterns;
  for (const std::string& extension : curve_file_extensions(tone)) {
    patterns << QString("*.%1").arg(QString::fromStdString(extension));
  }
  QString filter = QString("Curve files (%1)").arg(patterns.join(' '));
  // Any other file goes to the Leaf reader, as its panel offers.
  if (tone) filter += ";;All files (*)";
  return filter;
}

}  // namespace

CurvePane::CurvePane(QVSettingsController& controller, bool tone, QWidget* parent)
    : QWidget(parent), curves_(CurveControls::of(controller)), tone_(tone) {
  CurveControls& curves = *curves_;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new ControlPopup(controller, tone ? kToneCurveChannelPopup : kCurveChannelPopup,
                                     tone ? kDoToneCurveChannelChange : kDoCurveChannelChange,
                                     this));
  // The view keeps a reference to this core view, so the flag settles for good which set of curves
  // it edits.
  auto* view = new QVCurveViewWidget(tone ? curves.toneCurveView() : curves.curveView(), this);
  view->setObjectName(tone ? "toneCurveView" : "curveView");
  layout->addWidget(view, 0, Qt::AlignHCenter);
  auto* readouts = new QHBoxLayout;
  auto* input = new QLineEdit(this);
  auto* output = new QLineEdit(this);
  input->setObjectName("inputText");
  output->setObjectName("outputText");
  // The fields are for display only. Refusing focus keeps the keyboard with the curve view, which
  // handles arrow, delete and Tab keys.
  for (QLineEdit* field : {input, output}) {
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    readouts->addWidget(field);
  }
  // From here on the view fills both fields itself, after painting and after mouse and key input.
  view->setReadoutFields(input, output);
  layout->addLayout(readouts);
  layout->addWidget(new SliderFieldRow(
      controller, tone ? PanelControlId::ToneCurveGammaText : PanelControlId::CurveGammaText,
      this));

  auto* droppers = new QHBoxLayout;
  // Each title stands for a different dropper in the two variants; the button name and action are
  // both derived from that dropper, so they cannot get out of step.
  const DropperButton buttons[] = {
      {tone ? CurveDropper::ToneBlack : CurveDropper::CurveBlack, "Black"},
      {tone ? CurveDropper::ToneGray : CurveDropper::CurveGray, "Gray"},
      {tone ? CurveDropper::ToneWhite : CurveDropper::CurveWhite, "White"},
      {tone ? CurveDropper::TonePoint : CurveDropper::CurvePoint, "Point"},
  };
  for (const DropperButton& button : buttons) {
    droppers->addWidget(new ControlCheckBox(controller, curve_dropper_button(button.dropper),
                                            curve_dropper_action(button.dropper), button.title,
                                            this));
  }
  layout->addLayout(droppers);

  auto* options = new QGridLayout;
  options->addWidget(
      new ControlCheckBox(controller, tone ? kDrawAllToneCurvesBox : kDrawAllCurvesBox,
                          tone ? kDoDrawAllToneCurvesChange : kDoDrawAllCurvesChange,
                          "Show All Channels", this),
      0, 0);
  // Without this box, cell (0, 1) stays empty; the buttons keep their places in row 1 either way.
  if (tone) {
    options->addWidget(
        new ControlCheckBox(controller, kUseEmbeddedToneCurveBox, kDoToneCurveUseEmbeddedChange,
                            "Use Embedded Curve", this),
        0, 1);
  }
  auto* reset = new QPushButton("Reset", this);
  // The same constant serves as the object name and as the action sent on a click.
  reset->setObjectName(tone ? kResetAllToneCurves : kResetAllCurves);
  connect(reset, &QPushButton::clicked, this, [this] {
    curves_->controller().sendAction(tone_ ? kResetAllToneCurves : kResetAllCurves,
                                     ControlSender::control());
  });
  auto* load = new QPushButton("Load...", this);
  connect(load, &QPushButton::clicked, this, [this] { openCurvesFile(); });
  auto* save = new QPushButton("Save...", this);
  connect(save, &QPushButton::clicked, this, [this] { saveCurvesFile(); });
  options->addWidget(reset, 1, 0);
  options->addWidget(load, 1, 1);
  options->addWidget(save, 1, 2);
  layout->addLayout(options);

  // The tint sliders belong to the tone variant alone and follow the buttons.
  if (tone) {
    for (PanelControlId tint : {PanelControlId::TintHighlightsText,
                                PanelControlId::TintMidtonesText, PanelControlId::TintShadowsText})
      layout->addWidget(new SliderFieldRow(controller, tint, this));
  }
  layout->addStretch(1);
}

// Starts the dialog in the folder stored under the variant's own key, so the two panes can
// remember different places. This method reads the key but does not write it.
void CurvePane::openCurvesFile() {
  foundation::UserDefaults& defaults = curves_->controller().userDefaults();
  const auto folder = defaults.string_for_key(tone_ ? kLastToneCurvesDirKey : kLastCurvesDirKey);
  const QString path = QFileDialog::getOpenFileName(
      this, "Open", QString::fromStdString(folder.value_or("")), open_filter(tone_));
  // Cancelling the dialog gives an empty path, and the curves stay as they are.
  if (!path.isEmpty()) load_curves_file(*curves_, path.toStdString(), tone_);
}

void CurvePane::saveCurvesFile() {
  foundation::UserDefaults& defaults = curves_->controller().userDefaults();
  const auto folder = defaults.string_for_key(tone_ ? kLastToneCurvesDirKey : kLastCurvesDirKey);
  // Joining folder and file name makes the dialog open in that folder with the name already filled
  // in: /home/curves would give /home/curves/ followed by the proposed name.
  const QString proposed = QString::fromStdString(
      (std::filesystem::path(folder.value_or("")) / kCurvesFileProposedName).string());
  const QString path = QFileDialog::getSaveFileName(this, "Save", proposed, "Curves files (*.acv)");
  // As with loading, an empty path means the user cancelled, and no file is written.
  if (!path.isEmpty()) save_curves_file(*curves_, path.toStdString(), tone_);
}
