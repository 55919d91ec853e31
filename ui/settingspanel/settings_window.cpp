/*
 * Builds the settings window: the settings popup and preview box on top, the panes as tabs below,
 * and a button that sends the current image to the batch. User input goes to the controller, and
 * the binding rebuilds the settings popup when its control is reported. Keys arrive by three ways:
 * the application-wide filter takes help and jump keys before the panel's controls, keyPressEvent
 * gets what the controls leave over, and takeImageWindowKey lets a caller offer keys from
 * elsewhere. Window commands are looked up in the parent's window, so a panel without a parent
 * runs none.
 */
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
#include "ui/imagewindow/window_commands.h"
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
#include "ui/settingspanel/slider_field_row.h"
#include "ui/settingspanel/tone_pane.h"
#include "ui/settingspanel/white_balance_pane.h"

namespace {

// Both keys count because Shift turns the slash into a question mark on some keyboard layouts.
// Ctrl must be down; further modifiers do not matter.
bool isHelpKey(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Slash || key.key() == Qt::Key_Question) &&
         (key.modifiers() & Qt::ControlModifier);
}

// The preview's jump and page keys belong to the image window even where a control would take
// them (a slider, a popup); a text field keeps them for its cursor.
bool isJumpOrPageKey(const QKeyEvent& key) {
  return key.key() == Qt::Key_Home || key.key() == Qt::Key_End || key.key() == Qt::Key_PageUp ||
         key.key() == Qt::Key_PageDown;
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
  // activated is sent for the user's choice, also when the same entry is chosen again, and not for
  // setCurrentIndex. The index goes to the controller as it is, so the popup must keep the order
  // of settingsPopupEntries.
  connect(settingsPopup_, &QComboBox::activated, this,
          [this](int index) { controller_->doSettingsChange(index); });
  connect(enablePreview_, &QCheckBox::clicked, this,
          [this](bool on) { controller_->doEnablePreviewChange(on); });

  // The title is more than a label: paneSelected and the help lookup receive it as the pane's
  // name, so a changed title has to be changed there too.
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
  // Installed on the application because a key press goes to the focused child first, and the
  // panel itself would see only what that child leaves.
  qApp->installEventFilter(this);
}

// The panes and the sheet follow the controller's controls: they go while the controller surely
// lives.
QVSettingsWindow::~QVSettingsWindow() {
  // Taking the tabs down can change the current tab, and the handler would then read tabs_ and
  // report a pane in the middle of destruction.
  disconnect(tabs_, nullptr, this, nullptr);
  // Left to QWidget's destructor, the children would go only after the members, when controller_
  // has already given up its share of the controller.
  delete tabs_;
  delete sharpeningWarning_;
}

void QVSettingsWindow::addPane(QWidget* pane, const QString& title) { tabs_->addTab(pane, title); }

void QVSettingsWindow::rebuildSettingsPopup() {
  // Clearing and refilling move the current index; blocked, these moves send no signals as if a
  // choice had been made.
  const QSignalBlocker block(settingsPopup_);
  settingsPopup_->clear();
  for (const SettingsPopupEntry& entry : controller_->settingsPopupEntries())
    addComboEntry(settingsPopup_, QString::fromStdString(entry.title), QVariant(), entry.enabled,
                  entry.separator);
  settingsPopup_->setCurrentIndex(controller_->settingsPopupIndex());
}

void QVSettingsWindow::showHelpForSelectedItem() {
  std::string field;
  // The panel's own focus, also while another window has the keyboard.
  if (const QWidget* focus = focusWidget(); dynamic_cast<const QLineEdit*>(focus))
    field = focus->objectName().toStdString();
  const auto anchor =
      helpAnchorNameForSelectedItem(field, tabs_->tabText(tabs_->currentIndex()).toStdString());
  // An item without an anchor of its own opens the introduction.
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
  // The filter sees key presses of the whole application. Objects that are not widgets, and
  // widgets in other windows such as a popup's open list, keep their keys.
  if (!widget || widget->window() != this) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (isHelpKey(*key)) {
    showHelpForSelectedItem();
    return true;
  }
  // The key is taken from the control only if an enabled command ran for it. With a slider
  // focused, Page Down runs the image window's command if there is one, and otherwise still moves
  // the slider.
  return isJumpOrPageKey(*key) && !editsText(QApplication::focusWidget()) &&
         triggerWindowCommand(*key);
}

bool QVSettingsWindow::takeImageWindowKey(const QKeyEvent& key) {
  // A hidden panel takes no key, not even the help key. True tells the caller that the key has
  // been used.
  if (!isVisible()) return false;
  if (isHelpKey(key)) {
    showHelpForSelectedItem();
    return true;
  }
  return stepEditedField(*controller_, key);
}

void QVSettingsWindow::enterEvent(QEnterEvent* event) {
  // Entering with the pointer gives the panel the keyboard only when an image window is the active
  // one. With another window active, or none, the cast gives null and the focus stays where it is.
  if (dynamic_cast<QVImageWindowController*>(QApplication::activeWindow())) activateWindow();
  QWidget::enterEvent(event);
}

bool QVSettingsWindow::triggerWindowCommand(const QKeyEvent& key) {
  const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
  if (!window) return false;
  for (QAction* command : windowCommandsFor(*window, QKeySequence(key.keyCombination()))) {
    // trigger does nothing on a disabled action, so without this test a disabled command would use
    // up the key and hide an enabled one after it. The first enabled command wins, and the others
    // with the same key do not run.
    if (command->isEnabled()) {
      command->trigger();
      return true;
    }
  }
  return false;
}

void QVSettingsWindow::keyPressEvent(QKeyEvent* event) {
  // A key that runs no command goes on to QWidget's own handling.
  if (!triggerWindowCommand(*event)) QWidget::keyPressEvent(event);
}
