#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "ui/settingspanel/control_binding.h"

class QCheckBox;
class QComboBox;
class QTabWidget;
class HelpViewer;
class PresetsPane;
class QVSettingsController;

// The settings panel's window: the settings popup, the preview box, one tab per pane and the
// button that sends the current image to the batch window. It floats beside the window it is
// given as parent, whose commands its keys reach when the panel has no use for them. Undo and
// redo are the Edit menu's (SettingsUndoCommands), whose keys work here too.
class QVSettingsWindow : public QWidget {
 public:
  QVSettingsWindow(std::shared_ptr<QVSettingsController> controller, QWidget* parent);
  ~QVSettingsWindow() override;

  QVSettingsController& controller() { return *controller_; }
  void addPane(QWidget* pane, const QString& title);
  QComboBox* settingsPopup() const { return settingsPopup_; }
  QCheckBox* enablePreviewCheckbox() const { return enablePreview_; }
  QTabWidget* panes() const { return tabs_; }
  PresetsPane& presetsPane() const { return *presets_; }
  // Opens the help book at the focused field's page, else the shown pane's, else the intro.
  void showHelpForSelectedItem();
  // Opens the help book at `anchor`.
  void showHelpAnchor(const std::string& anchor);
  // The help window once opened, else null.
  HelpViewer* helpViewer() const { return help_; }
  // A key the image window has no use for, while the panel shows: Ctrl+/ and Ctrl+? open help
  // at the panel's focused field, the arrow keys step the field being edited. False when the
  // panel has no use for it either.
  bool takeImageWindowKey(const QKeyEvent& key);

 protected:
  // Ctrl+? and Ctrl+/ anywhere in the panel open help; the jump and page keys go to the image
  // window's commands before any control but a text field.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A key nothing in the panel took is offered to the parent window's commands.
  void keyPressEvent(QKeyEvent* event) override;
  // The pointer coming in from an image window brings the keyboard with it.
  void enterEvent(QEnterEvent* event) override;

 private:
  void rebuildSettingsPopup();
  // Runs the enabled command of the parent window bound to the key; false when there is none.
  bool triggerWindowCommand(const QKeyEvent& key);

  std::shared_ptr<QVSettingsController> controller_;
  QComboBox* settingsPopup_;
  QCheckBox* enablePreview_;
  QTabWidget* tabs_;
  PresetsPane* presets_ = nullptr;
  HelpViewer* help_ = nullptr;
  QWidget* sharpeningWarning_ = nullptr;
  ControlBinding binding_;
};
