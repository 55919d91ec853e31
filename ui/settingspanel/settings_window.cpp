#include "ui/settingspanel/settings_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/settingspanel/help_anchors.h"
#include "app/settingspanel/settings_controller.h"
#include "ui/imagewindow/image_window.h"
#include "ui/settingspanel/black_and_white_pane.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/curve_pane.h"
#include "ui/settingspanel/help_viewer.h"
#include "ui/settingspanel/presets_pane.h"
#include "ui/settingspanel/lens_profile_pane.h"
#include "ui/settingspanel/orientation_crop_pane.h"
#include "ui/settingspanel/profile_pane.h"
#include "ui/settingspanel/sharpening_pane.h"
#include "ui/settingspanel/sharpening_warning_sheet.h"
#include "ui/settingspanel/tone_pane.h"
#include "ui/settingspanel/white_balance_pane.h"

namespace {

// The action is the window's own or its menus', not one of another window it keeps above it.
bool ownedBy(const QAction& action, const QWidget& window) {
  for (const QObject* owner = action.parent(); owner; owner = owner->parent()) {
    if (owner == &window) return true;
    const auto* widget = dynamic_cast<const QWidget*>(owner);
    if (widget && widget->isWindow() && !dynamic_cast<const QMenu*>(widget)) return false;
  }
  return false;
}

}  // namespace

QVSettingsWindow::QVSettingsWindow(std::shared_ptr<QVSettingsController> controller,
                                   QWidget* parent)
    : QWidget(parent, Qt::Tool),
      controller_(std::move(controller)),
      settingsPopup_(new QComboBox(this)),
      enablePreview_(new QCheckBox("Enable Preview", this)),
      tabs_(new QTabWidget(this)),
      binding_(controller_->controls(), [this](const std::string& control) {
        if (control == kSettingsPopupControl) rebuildSettingsPopup();
      }) {
  setWindowTitle("Settings");
  settingsPopup_->setObjectName(kSettingsPopupControl);
  enablePreview_->setObjectName("enablePreviewCheckbox");
  // The panel is as wide as all its tabs: none hides behind scroll arrows.
  tabs_->setUsesScrollButtons(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(settingsPopup_);
  layout->addWidget(enablePreview_);
  layout->addWidget(tabs_, 1);
  auto* toBatch = new QPushButton("Send to Batch", this);
  toBatch->setObjectName("sendToBatchButton");
  layout->addWidget(toBatch);
  connect(toBatch, &QPushButton::clicked, this, [this] { controller_->sendCurrentImageToBatch(); });
  enablePreview_->setChecked(controller_->previewEnabled());
  rebuildSettingsPopup();
  connect(settingsPopup_, &QComboBox::activated, this,
          [this](int index) { controller_->doSettingsChange(index); });
  connect(enablePreview_, &QCheckBox::clicked, this,
          [this](bool on) { controller_->doEnablePreviewChange(on); });

  addPane(new TonePane(*controller_, this), "Exp");
  addPane(new CurvePane(*controller_, true, this), "Tone");
  addPane(new WhiteBalancePane(*controller_, this), "WB");
  addPane(new CurvePane(*controller_, false, this), "Curves");
  addPane(new SharpeningPane(*controller_, this), QVSettingsController::kDetailPane);
  addPane(new ProfilePane(*controller_, this), "Profile");
  addPane(new LensProfilePane(*controller_, this), "Lens");
  addPane(new BlackAndWhitePane(*controller_, this), "Mono");
  addPane(new OrientationCropPane(*controller_, this), "Out");
  presets_ = new PresetsPane(*controller_, this);
  addPane(presets_, "Presets");
  sharpeningWarning_ = new SharpeningWarningSheet(*controller_, this);
  // The panes are told apart by their titles.
  connect(tabs_, &QTabWidget::currentChanged, this,
          [this](int index) { controller_->paneSelected(tabs_->tabText(index).toStdString()); });
  qApp->installEventFilter(this);
}

// The panes and the sheet follow the controller's controls: they go while the controller surely
// lives.
QVSettingsWindow::~QVSettingsWindow() {
  disconnect(tabs_, nullptr, this, nullptr);
  delete tabs_;
  delete sharpeningWarning_;
}

void QVSettingsWindow::addPane(QWidget* pane, const QString& title) { tabs_->addTab(pane, title); }

void QVSettingsWindow::rebuildSettingsPopup() {
  const QSignalBlocker block(settingsPopup_);
  settingsPopup_->clear();
  for (const SettingsPopupEntry& entry : controller_->settingsPopupEntries())
    addComboEntry(settingsPopup_, QString::fromStdString(entry.title), QVariant(), entry.enabled,
                  entry.separator);
  settingsPopup_->setCurrentIndex(controller_->settingsPopupIndex());
}

void QVSettingsWindow::showHelpForSelectedItem() {
  std::string field;
  if (const QWidget* focus = QApplication::focusWidget();
      focus && focus->window() == this && dynamic_cast<const QLineEdit*>(focus))
    field = focus->objectName().toStdString();
  const auto anchor =
      helpAnchorNameForSelectedItem(field, tabs_->tabText(tabs_->currentIndex()).toStdString());
  showHelpAnchor(anchor.value_or(kHelpIntroAnchor));
}

void QVSettingsWindow::showHelpAnchor(const std::string& anchor) {
  // Made when first asked for, once the menus it lists are all built.
  if (!help_) help_ = new HelpViewer(menuShortcutsOf(parentWidget() ? parentWidget()->window() : nullptr), this);
  help_->showAnchor(anchor);
}

bool QVSettingsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* widget = dynamic_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool helpKey = key->key() == Qt::Key_Slash || key->key() == Qt::Key_Question;
  if (!helpKey || !(key->modifiers() & Qt::ControlModifier)) return false;
  showHelpForSelectedItem();
  return true;
}

void QVSettingsWindow::enterEvent(QEnterEvent* event) {
  if (dynamic_cast<QVImageWindowController*>(QApplication::activeWindow())) activateWindow();
  QWidget::enterEvent(event);
}

void QVSettingsWindow::keyPressEvent(QKeyEvent* event) {
  const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
  const QKeySequence pressed(event->keyCombination());
  if (window) {
    for (QAction* action : window->findChildren<QAction*>()) {
      if (ownedBy(*action, *window) && action->isEnabled() &&
          action->shortcuts().contains(pressed)) {
        action->trigger();
        return;
      }
    }
  }
  QWidget::keyPressEvent(event);
}
